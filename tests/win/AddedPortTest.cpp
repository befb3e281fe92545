// Run by added_port.sh, which adds a serial port to wine's registry (a pty
// behind it) and restarts the wine server: the station's port-list refresh
// then lists it from HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM and
// the name opens as a port. After the script removes the port again, the
// refresh drops it.
//   VELMORA_ADDED_PORT   the port's name (COM5)
//   VELMORA_PORT_STATE   "present" or "absent"
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/SerialLink.h"
#include "model/FrmMain.h"
#include "station/Station.h"
#include "store/Win32Registry.h"
#include "tests/support/Doubles.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualLoop.h"

using namespace velmora;
using namespace velmora::test;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class AddedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(port.empty()) << "VELMORA_ADDED_PORT is not set: run by added_port.sh";
    ASSERT_TRUE(state == "present" || state == "absent") << "VELMORA_PORT_STATE: " << state;
  }

  // The list after the start-up and one refresh of a second.
  std::vector<std::string> refreshedList() {
    station.FormShow();
    station.ckCheckCommportListEverySecond.setChecked(true);
    station.click(station.ckCheckCommportListEverySecond);
    loop.runFor(1000);
    return station.cbCommPort.items();
  }

  const std::string port = env("VELMORA_ADDED_PORT");
  const std::string state = env("VELMORA_PORT_STATE");
  VirtualLoop loop;
  ScriptedPort scripted{loop};
  RecordingDialogs dialogs;
  FixedClock clock;
  MemoryFileSystem files;
  MemoryIniFactory ini;
  Win32Registry registry;
  Platform platform{scripted, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"};
  std::unique_ptr<TFrmMain> owned = makeStation(platform);
  TFrmMain& station = *owned;
};

TEST_F(AddedPort, TheRefreshFollowsTheRegistry) {
  const std::vector<std::string> items = refreshedList();
  const auto count = std::count(items.begin(), items.end(), port);
  if (state == "present") {
    EXPECT_EQ(count, 1) << "not listed: " << port;
    EXPECT_TRUE(station.PnlMain.enabled());
    // The refresh selects and opens the first name.
    EXPECT_EQ(station.cbCommPort.itemIndex(), 0);
    EXPECT_EQ(scripted.port(), items.front());
  } else {
    EXPECT_EQ(count, 0) << "still listed: " << port;
  }
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(AddedPort, TheListedNameOpensAsAPortAndCarriesBytes) {
  if (state != "present") GTEST_SKIP() << "the port was removed";
  const std::wstring device = L"\\\\.\\" + std::wstring(port.begin(), port.end());
  HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  // The script finds these bytes on the pty's other side.
  const char frame[] = "VELMORA\x01\x02\xFE";
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, frame, sizeof frame - 1, &written, nullptr));
  EXPECT_EQ(written, sizeof frame - 1);
  CloseHandle(h);
}

}  // namespace
