// The settings read at start-up and written at shut-down, on the whole
// station with the in-memory INI layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "protocols/dlt645/Dlt645Controls.h"
#include "station/Station.h"
#include "platform/StationError.h"
#include "store/IniFile.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Key of the one file in the in-memory disk map that these tests seed and inspect. The expected
// box texts further down spell the same path out literally, so the two have to change together.
const char* const kFile = "/station/velmora.ini";

// Whole content of the file after a start without one. It is compared by equality, so a new stored
// key has to be added here as well. The values are what start-up writes, not what the controls end
// up showing: PortIndex is -1 here although the first port gets selected, and only the shut-down
// writes 0.
MemoryIniFactory::Sections freshFile() {
  MemoryIniFactory::Sections s;
  s["Comm"] = {
      {"PortIndex", "-1"},
      {"PortName", ""},
      {"Baudrate", "1"},
      {"rgpNewBaudMODBUS", "3"},
      {"Even", "1"},
      {"ckOpenCloseCommportWhenRead", "1"},
      {"ckOpenCommportOnlyWhenTelecomm", "0"},
      {"ckAssignSelectedMeterList", "0"},
      {"ckLogErrorMeterRead", "0"},
      {"ckLogOKMeterRead", "0"},
      {"ckClearMemoWhenLog1000", "0"},
      {"ckCheckCommportListEverySecond", "0"},
      {"ckFastLine", "0"},
      {"TurnaroundMs", "3"},
      {"Time", "1"},
      {"rgLBTestMode", "0"},
  };
  s["Yj"] = {{"Len", "1"}, {"Fa", "0"}, {"Jk", "0"}, {"Mtype", "1"}};
  s["Di01"] = {{"DuDi01", "2"}, {"NodePassword645", "00000000"}};
  const char* numbers[] = {"00000001", "00000002", "00000003", "00000004", "00000005", "00000006", "00000007",
                           "00000008", "00000009", "00000010", "00000011", "00000012", "00000013", "00000014",
                           "00000015", "00000016", "00000017", "00000018", "00000019", "00000020", "00000021",
                           "00000022", "00000023", "00000024", "00000025"};
  // The keys count from 1 and the array from 0: n = 25 gives AssignSelected25 the value
  // numbers[24], 00000025, with its check mark off.
  for (int n = 1; n <= 25; ++n) {
    s["MeterList"]["AssignSelected" + std::to_string(n)] = numbers[n - 1];
    s["MeterList"]["CheckedSelected" + std::to_string(n)] = "0";
  }
  return s;
}

// Covers both ends of a first start: the file that is created and the state of the controls, the
// timer and the port. Nothing may be asked or reported on the way, so no dialog box is allowed.
TEST(StartupSettings, AFreshStartCreatesEveryKeyWithItsValue) {
  Station st;
  int xyClicks = 0;
  // Has to be set before show(), because the stored index is applied during show() and a later
  // handler would miss the click.
  st.f().pageControls<Dlt645Controls>().rgpXy.onClick = [&](Control* sender) {
    EXPECT_EQ(sender, &st.f().pageControls<Dlt645Controls>().rgpXy);
    ++xyClicks;
  };
  st.show();

  // Equality of the nested maps catches surplus keys as well as missing ones.
  EXPECT_EQ(st.ini.disk[kFile], freshFile());
  EXPECT_TRUE(st.dialogs.boxes.empty());

  TFrmMain& f = st.f();
  // The stored index is -1, yet the first port is selected. For the port, -1 means no choice made
  // so far, unlike the radio groups, where -1 leaves nothing selected.
  EXPECT_EQ(f.cbCommPort.itemIndex(), 0);
  EXPECT_EQ(f.cbCommPort.text(), "COM1");
  EXPECT_EQ(f.rgpBaud.itemIndex(), 1);
  EXPECT_EQ(f.find("rgpNewBaudMODBUS")->itemIndex(), 3);
  EXPECT_TRUE(f.cbxEven.checked());
  // Ticked but greyed out: the value still takes effect, as parityReplace below shows.
  EXPECT_FALSE(f.cbxEven.enabled());
  EXPECT_TRUE(f.ckOpenCloseCommportWhenRead.checked());
  EXPECT_FALSE(f.ckOpenCommportOnlyWhenTelecomm.checked());
  EXPECT_EQ(f.setTime.value(), 1);
  EXPECT_EQ(f.rgLBTestMode.itemIndex(), 0);
  EXPECT_EQ(f.rgpLen.itemIndex(), 1);
  EXPECT_EQ(f.rgpFa.itemIndex(), 0);
  EXPECT_EQ(f.rgpJK.itemIndex(), 0);
  EXPECT_EQ(f.rgpType.itemIndex(), 1);
  EXPECT_EQ(f.pageControls<Dlt645Controls>().rgpXy.itemIndex(), 2);
  EXPECT_EQ(xyClicks, 1);  // design index 1, stored 2
  ASSERT_EQ(f.cklbMeterList.items().size(), 25u);
  EXPECT_EQ(f.cklbMeterList.items()[0], "00000001");
  EXPECT_EQ(f.cklbMeterList.items()[24], "00000025");
  // The time-outs expected in these tests follow seconds x 1000 - 200: 1 gives 800 here, 5 gives
  // 4800 and 9 gives 8800.
  EXPECT_EQ(f.DelayTimer1.interval(), 800);
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "打开串口COM1成功");
  EXPECT_TRUE(st.port.connected());
  // Baud index 1 stands for 2400; the other tests pin index 0 to 1200 and index 3 to 9600.
  EXPECT_EQ(st.port.settings().baudRate, 2400);
  EXPECT_TRUE(st.port.settings().parityReplace);
}

// One stored value, what start-up shows and what the file holds afterwards.
struct StoredCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  const char* section;
  const char* key;
  const char* stored;
  // Set where the stored text gives no usable value and the default replaces it in the file. A
  // number out of range is limited in the control only, and the file keeps it as typed.
  const char* storedAfter;  // nullptr: as stored
  // Runs after start-up and looks at the controls, and at the port where the value reaches it.
  std::function<void(Station&)> check;
};

// Empty on purpose: it only gives TEST_P its parameter type, and each case builds its own Station
// in the body.
class StoredValue : public ::testing::TestWithParam<StoredCase> {};

// Starts the station on a file that holds a single key, then looks at the file, the control and
// the dialogs. The last check makes every correction a silent one: a bad value is never reported
// to the operator.
TEST_P(StoredValue, IsAppliedByTheRulesOfItsControl) {
  const StoredCase& c = GetParam();
  Station st;
  // Two ports, so that index 1 is a valid choice and 7 is not.
  st.port.ports = {"COM1", "COM2"};
  st.ini.disk[kFile][c.section][c.key] = c.stored;
  st.show();
  EXPECT_EQ(st.ini.disk[kFile][c.section][c.key], c.storedAfter ? c.storedAfter : c.stored);
  c.check(st);
  EXPECT_TRUE(st.dialogs.boxes.empty());
}

// The cases fall into three groups. Text that is no 32-bit number is replaced by the read default,
// as Time "abc" becomes 2 in both control and file. A number out of range is moved to the nearest
// limit in the control, as Time 42 shows 9 while the file keeps 42. Other numbers apply as they
// are, including hexadecimal ones written as $5 or 0x0. The port index is the exception: beyond
// the list it selects nothing rather than the last entry.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredValue,
    ::testing::Values(
        StoredCase{"TimeNotANumber", "Comm", "Time", "abc", "2", [](Station& st) { EXPECT_EQ(st.f().setTime.value(), 2); }},
        StoredCase{"TimeHuge", "Comm", "Time", "99999999999999999999", "2",
                   [](Station& st) { EXPECT_EQ(st.f().setTime.value(), 2); }},
        StoredCase{"TimeZero", "Comm", "Time", "0", nullptr, [](Station& st) { EXPECT_EQ(st.f().setTime.value(), 1); }},
        StoredCase{"TimeAboveNine", "Comm", "Time", "42", nullptr,
                   [](Station& st) {
                     // 42 is cut to the upper limit 9, and the time-out follows the limited value:
                     // 9 x 1000 - 200 = 8800.
                     EXPECT_EQ(st.f().setTime.value(), 9);
                     EXPECT_EQ(st.f().DelayTimer1.interval(), 8800);
                   }},
        StoredCase{"TimeMostNegative", "Comm", "Time", "-2147483648", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().setTime.value(), 1); }},
        StoredCase{"TimeHex", "Comm", "Time", "$5", nullptr, [](Station& st) { EXPECT_EQ(st.f().setTime.value(), 5); }},
        StoredCase{"TurnaroundNotANumber", "Comm", "TurnaroundMs", "fast", "3",
                   [](Station& st) { EXPECT_EQ(st.f().setTurnaround.value(), 3); }},
        StoredCase{"TurnaroundNegative", "Comm", "TurnaroundMs", "-5", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().setTurnaround.value(), 0); }},
        StoredCase{"TurnaroundAboveASecond", "Comm", "TurnaroundMs", "5000", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().setTurnaround.value(), 1000); }},
        StoredCase{"FastLineOn", "Comm", "ckFastLine", "1", nullptr,
                   [](Station& st) { EXPECT_TRUE(st.f().ckFastLine.checked()); }},
        StoredCase{"BaudBeyondTheLast", "Comm", "Baudrate", "9", nullptr,
                   [](Station& st) {
                     // Index 9 is limited to the last entry, 3, and the port is set from the
                     // limited index, hence 9600.
                     EXPECT_EQ(st.f().rgpBaud.itemIndex(), 3);
                     EXPECT_EQ(st.port.settings().baudRate, 9600);
                   }},
        StoredCase{"Baud1200", "Comm", "Baudrate", "0x0", nullptr,
                   [](Station& st) {
                     // The text 0x0 is read as a hexadecimal zero, so it selects the first entry
                     // and stays in the file in that spelling.
                     EXPECT_EQ(st.f().rgpBaud.itemIndex(), 0);
                     EXPECT_EQ(st.port.settings().baudRate, 1200);
                     // Start-up's own time-out comes after the baud rate's.
                     EXPECT_EQ(st.f().DelayTimer1.interval(), 800);
                   }},
        StoredCase{"BaudBelowMinusOne", "Comm", "Baudrate", "-7", nullptr,
                   [](Station& st) {
                     // Anything below -1 becomes -1, nothing selected. The port then still runs at
                     // 2400, the same rate that index 1 gives.
                     EXPECT_EQ(st.f().rgpBaud.itemIndex(), -1);
                     EXPECT_EQ(st.port.settings().baudRate, 2400);
                   }},
        StoredCase{"BaudNothing", "Comm", "Baudrate", "-1", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().rgpBaud.itemIndex(), -1); }},
        StoredCase{"BaudGarbage", "Comm", "Baudrate", "\x01\xff;[x]", "1",
                   [](Station& st) { EXPECT_EQ(st.f().rgpBaud.itemIndex(), 1); }},
        StoredCase{"EvenEmptyCountsAsMissing", "Comm", "Even", "", "1",
                   [](Station& st) { EXPECT_TRUE(st.f().cbxEven.checked()); }},
        StoredCase{"EvenOff", "Comm", "Even", "0", nullptr,
                   [](Station& st) {
                     // The box and the port's parity setting have to agree; checking the box alone
                     // would not show that the value reached the port.
                     EXPECT_FALSE(st.f().cbxEven.checked());
                     EXPECT_FALSE(st.port.settings().parityReplace);
                   }},
        StoredCase{"BoxAnyNumberIsTrue", "Comm", "ckLogOKMeterRead", "-5", nullptr,
                   [](Station& st) { EXPECT_TRUE(st.f().ckLogOKMeterRead.checked()); }},
        StoredCase{"BoxBlankIsMissing", "Comm", "ckOpenCloseCommportWhenRead", "", "1",
                   [](Station& st) { EXPECT_TRUE(st.f().ckOpenCloseCommportWhenRead.checked()); }},
        StoredCase{"PortSecond", "Comm", "PortIndex", "1", nullptr,
                   [](Station& st) {
                     // The file has no port name in this case, so the index alone decides: 1 is
                     // the second of the two listed ports.
                     EXPECT_EQ(st.f().cbCommPort.text(), "COM2");
                     EXPECT_EQ(st.port.port(), "COM2");
                     EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "打开串口COM2成功");
                   }},
        StoredCase{"PortOutsideTheList", "Comm", "PortIndex", "7", nullptr,
                   [](Station& st) {
                     // With two ports listed, 7 points past the end. Nothing is selected, so the
                     // opening fails; that is told in the status label only, since the test body
                     // allows no dialog box.
                     EXPECT_EQ(st.f().cbCommPort.itemIndex(), -1);
                     EXPECT_EQ(st.f().cbCommPort.text(), "");
                     EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "打开串口失败");
                     EXPECT_FALSE(st.port.connected());
                   }},
        StoredCase{"PortNegative", "Comm", "PortIndex", "-2", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().cbCommPort.itemIndex(), -1); }},
        StoredCase{"ModbusBaudEmpty", "Comm", "rgpNewBaudMODBUS", "", "3",
                   [](Station& st) { EXPECT_EQ(st.f().find("rgpNewBaudMODBUS")->itemIndex(), 3); }},
        StoredCase{"ModbusBaudHuge", "Comm", "rgpNewBaudMODBUS", "2147483647", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().find("rgpNewBaudMODBUS")->itemIndex(), 3); }},
        StoredCase{"TestModeSelfTest", "Comm", "rgLBTestMode", "1", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().rgLBTestMode.itemIndex(), 1); }},
        StoredCase{"TypeBeyondTheLast", "Yj", "Mtype", "12", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().rgpType.itemIndex(), 3); }},
        StoredCase{"LenNothing", "Yj", "Len", "-100", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().rgpLen.itemIndex(), -1); }},
        StoredCase{"XyNothing", "Di01", "DuDi01", "-3", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().pageControls<Dlt645Controls>().rgpXy.itemIndex(), -1); }},
        StoredCase{"MeterNumberLongText", "MeterList", "AssignSelected1", "12345678901234567890,;=[]", nullptr,
                   [](Station& st) { EXPECT_EQ(st.f().cklbMeterList.items()[0], "12345678901234567890,;=[]"); }}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// The keys count from 1 and the list from 0, so AssignSelected3 and CheckedSelected3 land in item
// 2. The neighbours are checked too, because an index off by one would otherwise still find a
// changed number somewhere.
TEST(StartupSettings, MeterListKeysFillTheItemAndItsCheckMark) {
  Station st;
  st.ini.disk[kFile]["MeterList"]["AssignSelected3"] = "12345678";
  st.ini.disk[kFile]["MeterList"]["CheckedSelected3"] = "1";
  st.show();
  const Control& list = st.f().cklbMeterList;
  ASSERT_EQ(list.items().size(), 25u);
  EXPECT_EQ(list.items()[2], "12345678");
  EXPECT_TRUE(list.itemChecked(2));
  EXPECT_EQ(list.items()[1], "00000002");
  // Goes through all the items, so a mark that spills over to another one fails with that item's
  // index in the message.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(list.itemChecked(i), i == 2) << i;
}

// A stored index equal to the one the control already has causes no click. Code that relies on the
// click handler at start-up therefore runs only for a changed index. Both handlers are set before
// show() so that clicks made while reading are counted.
TEST(StartupSettings, ARadioClickRunsOnlyWhenTheStoredIndexDiffers) {
  Station st;
  int baudClicks = 0;
  int modbusClicks = 0;
  st.f().rgpBaud.onClick = [&](Control*) { ++baudClicks; };
  st.f().find("rgpNewBaudMODBUS")->onClick = [&](Control*) { ++modbusClicks; };
  st.ini.disk[kFile]["Comm"]["Baudrate"] = "1";          // the design index
  st.ini.disk[kFile]["Comm"]["rgpNewBaudMODBUS"] = "0";  // design index 3
  st.show();
  EXPECT_EQ(baudClicks, 0);
  EXPECT_EQ(modbusClicks, 1);
}

// An exception from one control's handler must not end the reading. The proof lies in keys that
// are read after the failing one: Time still arrives as 4, and Mtype, near the end of the order,
// is still created.
TEST(StartupSettings, AClickHandlerThatFailsIsShownAndReadingGoesOn) {
  Station st;
  st.f().find("rgpNewBaudMODBUS")->onClick = [](Control*) { throw StationError("handler failed"); };
  // Has to differ from the design index 3; with an equal index the handler would not run and
  // nothing would be thrown.
  st.ini.disk[kFile]["Comm"]["rgpNewBaudMODBUS"] = "0";
  st.ini.disk[kFile]["Comm"]["Time"] = "4";
  st.show();
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].text, "handler failed");
  EXPECT_EQ(st.f().setTime.value(), 4);
  // Uses count() because operator[] on the key would create it and make the check pass by itself.
  EXPECT_TRUE(st.ini.disk[kFile]["Yj"].count("Mtype"));
}

// Reading works and only saving fails, so start-up has to go on with the stored values and fill
// the rest with defaults. Two keys are stored beforehand so that both an unchanged file and the
// use of its values can be seen.
TEST(StartupSettings, AFileThatCannotBeWrittenIsReportedOnceAndStartupGoesOn) {
  Station st;
  st.ini.disk[kFile]["Comm"]["Time"] = "5";
  st.ini.disk[kFile]["Comm"]["Baudrate"] = "3";
  st.ini.failFlush = true;
  st.show();

  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].text,
            "Cannot write the settings file /station/velmora.ini Changes made in this run cannot be saved there.");
  // Every value read is in use: stored ones and defaults.
  EXPECT_EQ(st.f().setTime.value(), 5);
  // The stored 5 seconds are in use: 5 x 1000 - 200 = 4800.
  EXPECT_EQ(st.f().DelayTimer1.interval(), 4800);
  EXPECT_EQ(st.port.settings().baudRate, 9600);
  EXPECT_EQ(st.f().rgpType.itemIndex(), 1);
  EXPECT_EQ(st.f().cklbMeterList.items().size(), 25u);
  // The rest of start-up ran.
  EXPECT_TRUE(st.port.connected());
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "打开串口COM1成功");
  EXPECT_EQ(st.f().activePage(), tabNamed(st.f(), "tsLB"));
  // The file is as it was.
  EXPECT_EQ(st.ini.disk[kFile].size(), 1u);
  // Still only the two keys set above. The defaults that start-up wrote for the missing keys never
  // got past the failed flush.
  EXPECT_EQ(st.ini.disk[kFile]["Comm"].size(), 2u);

  // The operator was told: the same failure at exit shows no second box.
  st.f().setTime.setValue(7);
  st.f().FormClose();
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
  // The exit tried to save 7 and failed as well, since failFlush is still set, so the file keeps
  // the 5 stored before the start.
  EXPECT_EQ(st.ini.disk[kFile]["Comm"]["Time"], "5");
}

// Differs from a failed write in that no stored value is available at all, so the station must run
// on defaults and leave the file alone until the end, the exit included.
TEST(StartupSettings, AFileThatCannotBeReadGivesTheDefaultsAndOneBox) {
  Station st;
  st.ini.failOpen = true;
  st.show();
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].text,
            "Cannot read the settings file /station/velmora.ini The station runs with the default settings; "
            "changes made in this run are not saved.");
  TFrmMain& f = st.f();
  // The value for a missing key, 1, and not the 2 that replaces unreadable text.
  EXPECT_EQ(f.setTime.value(), 1);
  EXPECT_EQ(f.rgpLen.itemIndex(), 1);
  EXPECT_TRUE(f.cbxEven.checked());
  EXPECT_TRUE(f.ckOpenCloseCommportWhenRead.checked());
  EXPECT_EQ(f.cklbMeterList.items().size(), 25u);
  EXPECT_TRUE(st.port.connected());
  // Nothing is written over a file the station could not read, and the
  // exit says nothing new.
  EXPECT_TRUE(st.ini.disk.empty());
  // The exit is the second place that could write the file or show a box. The checks after it use
  // disk.empty(), as disk[kFile] would itself add an entry.
  f.FormClose();
  EXPECT_TRUE(st.ini.disk.empty());
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
}

TEST(StartupSettings, NoSettingsFileNameIsReportedByTheStoreAndTheDefaultsApply) {
  Station st;
  // Set after the Station is built but before show(), so the test relies on the name not being
  // fixed any earlier than show().
  st.platform.settingsFile = "";
  st.show();
  // This box carries its own title and text, different from those for a file that cannot be read,
  // but the outcome is the same: defaults in use, nothing written, and no second box at exit.
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].title, "Error");
  EXPECT_EQ(st.dialogs.boxes[0].text, "INI file does not exist !!");
  EXPECT_EQ(st.f().setTime.value(), 1);
  EXPECT_TRUE(st.port.connected());
  EXPECT_TRUE(st.ini.disk.empty());
  st.f().FormClose();
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
}

// Every problem the INI layer finds in the file is told in one box at
// start-up, and none of them again at exit.
TEST(StartupSettings, TheFilesProblemsShareOneBoxAndAreNotRepeated) {
  // The two problems differ in kind, yet their texts are joined in the order given, one per line.
  Station st;
  st.ini.problems = {{SettingsProblem::Kind::LinesNotText, "lines kept"},
                     {SettingsProblem::Kind::LinesNotSettings, "lines dropped"}};
  st.show();
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].text, "lines kept\nlines dropped");
  st.f().FormClose();
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
}

// Every stored control away from its default, through shut-down and start-up.
TEST(SettingsRoundTrip, EveryStoredControlComesBack) {
  // Lives outside the block because the first Station, with its in-memory disk, is gone when the
  // block ends. Only this copy of the file passes to the second Station, so whatever comes back
  // must have come through the file.
  MemoryIniFactory::Sections saved;
  {
    Station st;
    // Both runs have to list the same three ports; otherwise COM3 would not be there to find
    // again.
    st.port.ports = {"COM1", "COM2", "COM3"};
    st.show();
    TFrmMain& f = st.f();
    f.cbCommPort.setItemIndex(2);
    f.rgpBaud.setItemIndex(3);
    f.cbxEven.setChecked(false);
    f.ckOpenCloseCommportWhenRead.setChecked(false);
    f.ckOpenCommportOnlyWhenTelecomm.setChecked(true);
    f.ckAssignSelectedMeterList.setChecked(true);
    f.ckLogErrorMeterRead.setChecked(true);
    f.ckLogOKMeterRead.setChecked(true);
    f.ckClearMemoWhenLog1000.setChecked(true);
    f.ckCheckCommportListEverySecond.setChecked(true);
    f.ckFastLine.setChecked(true);
    f.setTurnaround.setValue(12);
    f.rgLBTestMode.setItemIndex(1);
    f.find("rgpNewBaudMODBUS")->setItemIndex(0);
    f.setTime.setValue(7);
    f.rgpLen.setItemIndex(0);
    f.rgpFa.setItemIndex(1);
    f.rgpJK.setItemIndex(1);
    f.rgpType.setItemIndex(3);
    f.pageControls<Dlt645Controls>().rgpXy.setItemIndex(4);
    // First, middle and last item, so that a wrong limit or offset in the numbered keys shows up.
    for (int i : {0, 7, 24}) f.cklbMeterList.setItemChecked(i, true);
    // The changes reach the file only here, so the copy has to be taken after this call.
    f.FormClose();
    saved = st.ini.disk[kFile];
  }
  Station st;
  st.port.ports = {"COM1", "COM2", "COM3"};
  st.ini.disk[kFile] = saved;
  st.show();
  TFrmMain& f = st.f();
  EXPECT_EQ(f.cbCommPort.text(), "COM3");
  EXPECT_EQ(f.rgpBaud.itemIndex(), 3);
  // The restored index also has to reach the port: 3 means 9600.
  EXPECT_EQ(st.port.settings().baudRate, 9600);
  EXPECT_FALSE(f.cbxEven.checked());
  EXPECT_FALSE(f.ckOpenCloseCommportWhenRead.checked());
  EXPECT_TRUE(f.ckOpenCommportOnlyWhenTelecomm.checked());
  EXPECT_TRUE(f.ckAssignSelectedMeterList.checked());
  EXPECT_TRUE(f.ckLogErrorMeterRead.checked());
  EXPECT_TRUE(f.ckLogOKMeterRead.checked());
  EXPECT_TRUE(f.ckClearMemoWhenLog1000.checked());
  EXPECT_TRUE(f.ckCheckCommportListEverySecond.checked());
  // The ticked ckCheckCommportListEverySecond does more than show a mark: Timer2 has to be running
  // after start-up.
  EXPECT_TRUE(f.Timer2.isEnabled());
  EXPECT_TRUE(f.ckFastLine.checked());
  EXPECT_EQ(f.setTurnaround.value(), 12);
  EXPECT_EQ(f.rgLBTestMode.itemIndex(), 1);
  EXPECT_EQ(f.find("rgpNewBaudMODBUS")->itemIndex(), 0);
  EXPECT_EQ(f.setTime.value(), 7);
  EXPECT_EQ(f.rgpLen.itemIndex(), 0);
  EXPECT_EQ(f.rgpFa.itemIndex(), 1);
  EXPECT_EQ(f.rgpJK.itemIndex(), 1);
  EXPECT_EQ(f.rgpType.itemIndex(), 3);
  EXPECT_EQ(f.pageControls<Dlt645Controls>().rgpXy.itemIndex(), 4);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(f.cklbMeterList.itemChecked(i), i == 0 || i == 7 || i == 24) << i;
  // Only around transactions: start-up leaves the port closed.
  EXPECT_FALSE(st.port.connected());
  // No attempt to open was made, so neither the success nor the failure text may appear.
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "");
}

// The port chosen last time is found by its name, whatever the order of
// the ports listed at the next start; its index is still written.
struct PortChoiceCase {
  // Used as the test's name through the generator at the end of the table, so the same limits
  // apply: unique, and no punctuation.
  const char* name;
  std::vector<std::string> before;  // listed in the run that chose
  std::string chosen;
  std::vector<std::string> after;   // listed at the next start
  std::string expected;             // selected and opened then
  // GoogleTest finds this by argument-dependent lookup and prints the short name in failure
  // messages; without it the struct would be shown as raw bytes.
  friend void PrintTo(const PortChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class PortChoice : public ::testing::TestWithParam<PortChoiceCase> {};

// One run chooses a port and saves it, and a second run with another port list has to select and
// open the expected one. The first run also checks that both index and name were written, since
// the second may need either: the name comes first, and the index is the fallback.
TEST_P(PortChoice, IsFoundAgainAtTheNextStart) {
  const PortChoiceCase& c = GetParam();
  MemoryIniFactory::Sections saved;
  {
    Station st;
    st.port.ports = c.before;
    st.show();
    Control& list = st.f().cbCommPort;
    // As --port does: a port the system does not list is added to the list.
    if (std::find(list.items().begin(), list.items().end(), c.chosen) == list.items().end()) list.addItem(c.chosen);
    // Searched again after the possible addItem, because adding may invalidate earlier iterators
    // and an added port gets its index only then.
    const auto it = std::find(list.items().begin(), list.items().end(), c.chosen);
    list.setItemIndex(static_cast<int>(it - list.items().begin()));
    st.f().FormClose();
    // Taken inside the block, while the first Station still exists.
    saved = st.ini.disk[kFile];
    EXPECT_EQ(saved["Comm"]["PortIndex"], std::to_string(it - list.items().begin()));
    EXPECT_EQ(saved["Comm"]["PortName"], c.chosen);
  }
  Station st;
  st.port.ports = c.after;
  st.ini.disk[kFile] = saved;
  st.show();
  EXPECT_EQ(st.f().cbCommPort.text(), c.expected);
  // The text in the list and the port actually opened are checked separately, as a right selection
  // does not prove that the port was opened under that name.
  EXPECT_EQ(st.port.port(), c.expected);
  EXPECT_TRUE(st.port.connected());
  EXPECT_EQ(internalControls(st.f()).lblStatus.caption(), "打开串口" + c.expected + "成功");
}

// The lists are built so that name and index disagree. In MovedDown, COM3 is stored with index 0,
// where the next start lists COM1, so only the name can find it. In GoneIndexInTheList, COM7 had
// index 2, and that index now gives COM3. In SimulatedLineThenNone, SIM was added as index 2,
// which is past the end of the two ports left, so the first one is taken.
INSTANTIATE_TEST_SUITE_P(
    Lists, PortChoice,
    ::testing::Values(
        PortChoiceCase{"SameOrder", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, "/dev/ttyUSB1", {"/dev/ttyUSB0", "/dev/ttyUSB1"},
                       "/dev/ttyUSB1"},
        PortChoiceCase{"OtherOrder", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, "/dev/ttyUSB1", {"/dev/ttyUSB1", "/dev/ttyUSB0"},
                       "/dev/ttyUSB1"},
        PortChoiceCase{"MovedDown", {"COM3", "COM1"}, "COM3", {"COM1", "COM2", "COM3"}, "COM3"},
        // Gone: the index still chooses where it points into the new list.
        PortChoiceCase{"GoneIndexInTheList", {"COM1", "COM2", "COM7"}, "COM7", {"COM1", "COM2", "COM3"}, "COM3"},
        // The simulated line was chosen (added after the system's ports) and
        // is not offered now: the first port, not none.
        PortChoiceCase{"SimulatedLineThenNone", {"COM1", "COM2"}, "SIM", {"COM1", "COM2"}, "COM1"}),
    [](const ::testing::TestParamInfo<PortChoiceCase>& i) { return std::string(i.param.name); });

TEST(StartupSettings, APortIndexWithoutANameIsAppliedAsBefore) {
  // A file written by another tool, or before the name was stored.
  Station st;
  // With two ports, index 1 gives COM2, which cannot be confused with the first port chosen when
  // nothing is stored.
  st.port.ports = {"COM1", "COM2"};
  st.ini.disk[kFile]["Comm"]["PortIndex"] = "1";
  st.ini.disk[kFile]["Comm"]["PortName"] = "";
  st.show();
  EXPECT_EQ(st.f().cbCommPort.text(), "COM2");
}

// The stored -1 is read differently at the next start: the baud group stays without a selection,
// while for the port the first one listed is taken.
TEST(SettingsRoundTrip, NothingSelectedIsStoredAsMinusOne) {
  Station st;
  st.show();
  st.f().cbCommPort.setItemIndex(-1);
  st.f().rgpBaud.setItemIndex(-1);
  st.f().FormClose();
  EXPECT_EQ(st.ini.disk[kFile]["Comm"]["PortIndex"], "-1");
  EXPECT_EQ(st.ini.disk[kFile]["Comm"]["PortName"], "");
  EXPECT_EQ(st.ini.disk[kFile]["Comm"]["Baudrate"], "-1");
}

// Records the writes of every INI file it opens.
class RecordingIniFactory : public IniFileFactory {
 public:
  // Keeps only a reference, so the wrapped factory has to outlive this one.
  explicit RecordingIniFactory(IniFileFactory& inner) : inner_(inner) {}
  // Every file opened through this factory logs into the same list, so the writes of start-up and
  // shut-down stand in it one after the other until a test clears it.
  std::unique_ptr<IniFile> open(const std::string& path) override {
    return std::make_unique<Recorder>(inner_.open(path), writes);
  }
  // Holds the writes in call order, repeated ones included; the tests compare both order and
  // number.
  std::vector<std::string> writes;  // "Section/Key=value"

 private:
  class Recorder : public IniFile {
   public:
    Recorder(std::unique_ptr<IniFile> inner, std::vector<std::string>& log) : inner_(std::move(inner)), log_(log) {}
    // Reads are passed on without a record. The order of reading is seen only through the writes
    // that missing keys cause.
    std::optional<std::string> read(const std::string& s, const std::string& k) override { return inner_->read(s, k); }
    // Recorded before it is passed on, so the entry is there even if the inner write throws.
    void write(const std::string& s, const std::string& k, const std::string& v) override {
      log_.push_back(s + "/" + k + "=" + v);
      inner_->write(s, k, v);
    }
    void flush() override { inner_->flush(); }

   private:
    std::unique_ptr<IniFile> inner_;
    // Refers to the factory's list, so a Recorder must not outlive the factory that opened it.
    std::vector<std::string>& log_;
  };
  IniFileFactory& inner_;
};

struct RecordedStation : StationParts {
  // The order of the members from here on matters, as each is built from the one before: the
  // recorder wraps the base's ini, the platform takes the recorder, the station takes the
  // platform, and f refers to the station. Destruction runs the other way, so the station goes
  // while its platform still exists.
  RecordingIniFactory recorder{ini};
  // Takes the recorder in the place of the plain INI factory; the writes still end up in ini.disk,
  // where the tests can read and change them.
  Platform recorded{port, loop, dialogs, clock, files, recorder, registry, "/station/", kFile};
  std::unique_ptr<TFrmMain> station = makeStation(recorded);
  TFrmMain& f = *station;
};

// Without a file every key of the reading table is written when found
// missing and again by the write-back when its read gives the default.
TEST(StartupSettings, AFreshStartReadsTheKeysInTheirOrder) {
  RecordedStation st;
  st.f.FormShow();

  std::vector<std::string> expected;
  // Adds the writes expected for one missing key: one when it is found missing, and a second when
  // the value then read equals the read default. PortIndex gives two entries of -1. Time gives
  // one, because 1 is written but its read default is 2.
  auto missing = [&](const std::string& key, const std::string& written, bool writtenBack = true) {
    expected.push_back(key + "=" + written);
    if (writtenBack) expected.push_back(key + "=" + written);
  };
  missing("Comm/PortIndex", "-1");
  missing("Comm/PortName", "");
  missing("Comm/Baudrate", "1");
  // Written once only, so it goes straight into the list and not through missing(); the same holds
  // for rgLBTestMode below.
  expected.push_back("Comm/rgpNewBaudMODBUS=3");
  missing("Comm/Even", "1");
  missing("Comm/ckOpenCloseCommportWhenRead", "1");
  for (const char* box : {"ckOpenCommportOnlyWhenTelecomm", "ckAssignSelectedMeterList", "ckLogErrorMeterRead",
                          "ckLogOKMeterRead", "ckClearMemoWhenLog1000", "ckCheckCommportListEverySecond",
                          "ckFastLine"}) {
    missing(std::string("Comm/") + box, "0");
  }
  missing("Comm/TurnaroundMs", "3");
  // All the meter numbers come before the first check mark, hence two loops and not one. The
  // number is padded to eight digits: 7 becomes 00000007 and 25 becomes 00000025.
  for (int n = 1; n <= 25; ++n) {
    std::string number = std::to_string(n);
    missing("MeterList/AssignSelected" + number, std::string(8 - number.size(), '0') + number);
  }
  for (int n = 1; n <= 25; ++n) missing("MeterList/CheckedSelected" + std::to_string(n), "0");
  missing("Comm/Time", "1", /*writtenBack=*/false);  // read default 2
  expected.push_back("Comm/rgLBTestMode=0");
  missing("Yj/Len", "1");
  missing("Yj/Fa", "0");
  missing("Yj/Jk", "0");
  missing("Yj/Mtype", "1");
  missing("Di01/DuDi01", "2");
  missing("Di01/NodePassword645", "00000000");
  EXPECT_EQ(st.recorder.writes, expected);
}

// Shut-down has an order of its own, which is not that of reading: ckAssignSelectedMeterList comes
// after the other log and list boxes, and the check marks come last. Each key is written once,
// whether it changed or not.
TEST(ShutdownSettings, WritesInItsOrderAndNeverTheMeterNumbers) {
  RecordedStation st;
  st.f.FormShow();
  // Changes the file behind the running station's back. The text must still be there after the
  // exit, which shows that the meter numbers are not written back from the list.
  st.ini.disk[kFile]["MeterList"]["AssignSelected5"] = "edited while running";
  // Drops what start-up wrote, so that only the writes of FormClose are compared.
  st.recorder.writes.clear();
  st.f.FormClose();

  // PortIndex is 0 here, though start-up wrote -1, because the first port has been selected in the
  // meantime.
  std::vector<std::string> expected = {
      "Comm/PortIndex=0",
      "Comm/PortName=COM1",
      "Comm/Baudrate=1",
      "Comm/Even=1",
      "Comm/ckOpenCloseCommportWhenRead=1",
      "Comm/ckOpenCommportOnlyWhenTelecomm=0",
      "Comm/ckLogErrorMeterRead=0",
      "Comm/ckLogOKMeterRead=0",
      "Comm/ckClearMemoWhenLog1000=0",
      "Comm/ckCheckCommportListEverySecond=0",
      "Comm/ckAssignSelectedMeterList=0",
      "Comm/ckFastLine=0",
      "Comm/TurnaroundMs=3",
      "Comm/rgLBTestMode=0",
      "Comm/rgpNewBaudMODBUS=3",
      "Comm/Time=1",
      "Yj/Len=1",
      "Yj/Fa=0",
      "Yj/Jk=0",
      "Yj/Mtype=1",
      "Di01/DuDi01=2",
      "Di01/NodePassword645=00000000",
  };
  for (int n = 1; n <= 25; ++n) expected.push_back("MeterList/CheckedSelected" + std::to_string(n) + "=0");
  EXPECT_EQ(st.recorder.writes, expected);
  EXPECT_EQ(st.ini.disk[kFile]["MeterList"]["AssignSelected5"], "edited while running");
}

TEST(ShutdownSettings, AFileThatCannotBeWrittenIsReportedOnceWithWhatWasLost) {
  Station st;
  st.show();
  // Set only after show(), so start-up saves normally and the failure first appears at exit, where
  // the box has to name the lost values.
  st.ini.failFlush = true;
  st.f().setTime.setValue(6);
  st.f().ckLogOKMeterRead.setChecked(true);
  st.f().FormClose();
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  // Only values that differ from the file are listed. The port is among them although the test
  // never touches it: start-up stored index -1 and then selected the first port. The entries are
  // not in the order of writing but sorted by key, capitals first, so Time stands before
  // ckLogOKMeterRead.
  EXPECT_EQ(st.dialogs.boxes[0].text,
            "Cannot write the settings file /station/velmora.ini The changes of this run were not saved: "
            "[Comm] PortIndex=0, [Comm] PortName=COM1, [Comm] Time=6, [Comm] ckLogOKMeterRead=1.");
  // The file keeps the 1 from start-up; the 6 is the change that the box reports as lost.
  EXPECT_EQ(st.ini.disk[kFile]["Comm"]["Time"], "1");
  // The failed save must not cut the shut-down short: the port is closed all the same.
  EXPECT_FALSE(st.port.connected());
}

}  // namespace
