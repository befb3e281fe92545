// The serial-port map served from a device folder, as the registry key the
// port-list refresh reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/StationError.h"
#include "store/KorvRegini.h"
#include "store/SerialDeviceRegistry.h"
#include "tests/store/TempFolder.h"
#include "tests/support/Doubles.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks that device nodes and UART descriptions kept in temporary folders appear as values of one
// registry key. The fixture writes node files into one folder and type and device files into
// another, and the map turns a value name into a node path. Nodes are written after the map is
// constructed, so a lookup has to consult the folders when it is called. The last test puts the
// map under the settings store and sees a read and a refused write through that layer.
constexpr std::uint32_t kHklm = 0x80000002u;
const char* const kKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

class DeviceMap : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::string dev = tmp / "dev";
  std::string sys = tmp / "sys";
  // Must stay below dev and sys: members are initialised in declaration order, and the map is
  // built from both paths.
  SerialDeviceRegistry map{dev, sys};

  void node(const std::string& name) { writeText(dev + "/" + name, ""); }
  void uart(const std::string& name, const std::string& type) {
    // This file brings the port's device folder into being; the type file is separate, so a device
    // can exist without one.
    writeText(sys + "/" + name + "/device/uevent", "");
    if (!type.empty()) writeText(sys + "/" + name + "/type", type);
  }
  std::optional<std::string> read(const std::string& name) { return map.readValue(kHklm, kKey, name); }
};

TEST_F(DeviceMap, NamesTheThreeFamiliesByTheirDevices) {
  node("ttyS3");
  uart("ttyS3", "4\n");
  node("ttyUSB0");
  node("ttyACM10");
  // The number carries over and the family picks the node prefix: Serial3 becomes ttyS3, VCP10
  // becomes ttyACM10.
  EXPECT_EQ(read("\\Device\\Serial3"), dev + "/ttyS3");
  EXPECT_EQ(read("\\Device\\ProlificSerial0"), dev + "/ttyUSB0");
  EXPECT_EQ(read("\\Device\\VCP10"), dev + "/ttyACM10");
  EXPECT_TRUE(map.valueExists(kHklm, kKey, "\\Device\\VCP10"));
  EXPECT_FALSE(map.valueExists(kHklm, kKey, "\\Device\\VCP9"));
  EXPECT_FALSE(read("\\Device\\ProlificSerial1"));
}

TEST_F(DeviceMap, ASerialNodeCountsOnlyWithARealUartBehindIt) {
  node("ttyS0");  // no device at all
  node("ttyS1");
  uart("ttyS1", "0\n");  // a placeholder: UART type unknown
  node("ttyS2");
  uart("ttyS2", "");  // a device without a type: counted
  node("ttyS3");
  uart("ttyS3", "4\n");
  EXPECT_FALSE(read("\\Device\\Serial0"));
  EXPECT_FALSE(read("\\Device\\Serial1"));
  EXPECT_TRUE(read("\\Device\\Serial2"));
  EXPECT_TRUE(read("\\Device\\Serial3"));

  // ttyS0 is the node refused above and has not changed, so the different answer comes from the
  // second constructor argument alone.
  SerialDeviceRegistry nodesOnly(dev, "");
  EXPECT_TRUE(nodesOnly.readValue(kHklm, kKey, "\\Device\\Serial0"));
}

TEST_F(DeviceMap, OnlyNumbersZeroToTenWrittenWithoutLeadingZeros) {
  // Nodes 11 and 01 do exist, so their refusal below comes from the rule on names, not from a
  // missing file.
  for (const char* n : {"ttyUSB0", "ttyUSB10", "ttyUSB11", "ttyUSB01"}) node(n);
  // The last name's number exceeds 64 bits; it must be refused, neither wrapping to a valid number
  // nor throwing.
  for (const char* name : {"\\Device\\ProlificSerial11", "\\Device\\ProlificSerial01", "\\Device\\ProlificSerial",
                           "\\Device\\ProlificSerial-1", "\\Device\\ProlificSerial1x", "\\Device\\Other0",
                           "\\Device\\ProlificSerial99999999999999999999"}) {
    EXPECT_FALSE(read(name)) << name;
    EXPECT_FALSE(map.devicePathFor(name)) << name;
  }
  EXPECT_TRUE(read("\\Device\\ProlificSerial10"));
}

TEST_F(DeviceMap, KeysAndNamesIgnoreCaseAndOtherKeysHoldNothing) {
  node("ttyUSB0");
  EXPECT_TRUE(map.openKey(kHklm, "hardware\\devicemap\\serialcomm", false));
  // A trailing backslash still names the same key.
  EXPECT_TRUE(map.openKey(kHklm, "HARDWARE\\DEVICEMAP\\SERIALCOMM\\", true));
  EXPECT_TRUE(map.readValue(kHklm, "Hardware\\DeviceMap\\SerialComm", "\\device\\prolificserial0"));
  EXPECT_FALSE(map.openKey(kHklm, "SOFTWARE\\Velmora", true));
  // The path is right but the root differs, so both parts of the key have to match.
  EXPECT_FALSE(map.openKey(0x80000001u, kKey, true));
  EXPECT_FALSE(map.valueExists(0x80000001u, kKey, "\\Device\\ProlificSerial0"));
  EXPECT_FALSE(map.readValue(kHklm, "HARDWARE\\DEVICEMAP\\OTHER", "\\Device\\ProlificSerial0"));
}

TEST_F(DeviceMap, WritesGoNowhere) {
  EXPECT_THROW(map.writeValue(kHklm, kKey, "\\Device\\Serial0", "x"), StationError);
  // No node was written in this test, so the folder would exist only if the refused write had
  // created it.
  EXPECT_FALSE(std::filesystem::exists(dev));
}

TEST_F(DeviceMap, ReadThroughTheStoreInRegistryMode) {
  node("ttyACM2");
  MemoryIniFactory ini;
  RecordingDialogs dialogs;
  TKorvRegini store(ini, map, dialogs);
  // RegPath stops one level above the key; the section name SERIALCOMM passed to each call
  // supplies the last part.
  store.RegPath = "HARDWARE\\DEVICEMAP";
  store.Open();
  EXPECT_TRUE(store.ValueExists("SERIALCOMM", "\\Device\\VCP2"));
  EXPECT_EQ(store.ReadString("SERIALCOMM", "\\Device\\VCP2", ""), dev + "/ttyACM2");
  EXPECT_EQ(store.ReadString("SERIALCOMM", "\\Device\\VCP3", ""), "");
  EXPECT_TRUE(dialogs.boxes.empty());
  // The map's exception does not leave WriteString, which would fail the test; it ends as one
  // error box.
  store.WriteString("SERIALCOMM", "\\Device\\VCP3", "x");
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Error");
  store.Close();
}

}  // namespace
