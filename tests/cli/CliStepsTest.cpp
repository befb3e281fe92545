// The headless runner's steps on virtual time: what is refused, what is a
// usage error, what each show prints, and how boxes come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "model/FrmMain.h"
#include "station/Station.h"
#include "programs/cli/CliSteps.h"
#include "platform/StationError.h"
#include "tests/support/Doubles.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/VirtualLoop.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::cli;
using namespace velmora::test;

namespace {

// A whole station on test doubles. The member order is a rule: dialogs prints into out, port runs
// on loop, platform is built from the doubles above it and station from platform. Members are
// destroyed in reverse, so the station goes before the doubles it was built on.
struct CliStation {
  explicit CliStation(bool yes = false) : dialogs(out, yes) {}
  VirtualLoop loop;
  ScriptedPort port{loop};
  std::ostringstream out, err;
  PrintingDialogs dialogs;
  FixedClock clock;
  MemoryFileSystem files;
  MemoryIniFactory ini;
  MemoryRegistry registry;
  Platform platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"};
  std::unique_ptr<TFrmMain> station = makeStation(platform);
  // Bound to the object station owns, so it has to be declared after station and station must not
  // be reset.
  TFrmMain& f = *station;
  long long waited = 0;

  int run(const std::vector<std::string>& steps) {
    // A wait step calls this function instead of sleeping: it adds the milliseconds to waited and
    // moves the virtual loop on by the same amount. Timers that fall due in that time can run, and
    // the test takes no real time.
    return runSession(f, steps, [this](long long ms) { waited += ms; loop.runFor(ms); }, out, err);
  }
  // Reads out again from its beginning, so lines of earlier runs are included. Boxes and shown
  // values share this stream, which is why tests can check their order. A final line break gives
  // no empty last entry.
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(CliSession, ShowPrintsEachKindInItsForm) {
  CliStation st;
  st.port.ports = {"COM1", "COM3"};
  ASSERT_EQ(st.run({"show:cbxTest", "show:rgpBaud", "show:edtAddress", "show:lblCount", "show:lblTitle.bg",
                    "show:lblStatus.color", "show:rgpBaud.items", "show:cbxEven.enabled", "show:ListBox1.visible",
                    "show:btnOutput.hint", "show:cklbMeterList[1]", "show:rgpBaud[4]", "show:pclPage",
                    "show:cbCommPort.items", "show:StatusBar1", "show:Timer2.interval", "show:DelaySend"}),
            kExitOk)
      << st.err.str();
  // An index in brackets counts from 1, while the model counts from 0: cklbMeterList[1] is
  // itemChecked(0), and rgpBaud[4] is 9600, the last of four rates. The plain value of a radio
  // group is its index from 0. Items and status panels are joined by |, so an empty first panel
  // leaves a leading |.
  EXPECT_EQ(st.lines(), (Lines{"cbxTest=0", "rgpBaud=" + std::to_string(st.f.rgpBaud.itemIndex()),
                               "edtAddress=00000000", "lblCount=0/0", "lblTitle.bg=#A6CAF0", "lblStatus.color=#000000",
                               "rgpBaud.items=1200|2400|4800|9600", "cbxEven.enabled=0", "ListBox1.visible=0",
                               "btnOutput.hint=选择485则打开10000003或10000009，选择MBUS则打开10000001",
                               "cklbMeterList[1]=" + std::string(st.f.cklbMeterList.itemChecked(0) ? "1" : "0"),
                               "rgpBaud[4]=9600", "pclPage=" + std::to_string(st.f.tabOf(internalControls(st.f).tsLB)), "cbCommPort.items=COM1|COM3",
                               "StatusBar1=|版本: 2020.08.12", "Timer2.interval=1000", "DelaySend=0"}));
}

TEST(CliSession, GridRowsMemoLinesAndRunState) {
  CliStation st;
  ASSERT_EQ(st.run({"rgpType=2", "tab:tsLB", "show:gdTest", "show:Memo3", "show:@ActiveProtocol", "show:@AnswerOk",
                    "show:@LastMeterAddress", "show:@RecvBuf", "show:@SentFrame"}),
            kExitOk)
      << st.err.str();
  st.f.Memo3.setLines({"a", "b"});
  const Lines out = st.lines();
  // One line per visible row: the model's rows after the meter type chose them.
  const int rows = internalControls(st.f).gdTest.rowCount();
  // The grid gives one line per row; Memo3 and the five run-state values give one each, hence rows
  // + 6. This has to stop the test on failure, since the checks below index up to out[k + 5].
  ASSERT_GE(static_cast<int>(out.size()), rows + 6);
  for (int r = 0; r < rows; ++r) {
    // A row is printed with the grid's name in front and | between cells, so a row holding a and b
    // comes out as gdTest=a|b.
    std::string expected = "gdTest=";
    for (int c = 0; c < internalControls(st.f).gdTest.colCount(); ++c) expected += (c ? "|" : "") + internalControls(st.f).gdTest.cell(c, r);
    EXPECT_EQ(out[static_cast<std::size_t>(r)], expected);
  }
  const std::size_t k = static_cast<std::size_t>(rows);
  EXPECT_EQ(out[k], "Memo3=");
  EXPECT_EQ(out[k + 1], "@ActiveProtocol=" + std::to_string(st.f.pageEntry<InternalControls>().protocol));
  EXPECT_EQ(out[k + 2], "@AnswerOk=0");
  EXPECT_EQ(out[k + 3], "@LastMeterAddress=FFFFFFFF");
  EXPECT_EQ(out[k + 4], "@RecvBuf=");
  EXPECT_EQ(out[k + 5], "@SentFrame=");
}

TEST(CliSession, MemoLinesAreJoinedByBackslashN) {
  CliStation st;
  // The handler is replaced so that the click itself fills the memo during the run, between the
  // tab step and the show steps.
  st.f.btnClearTeleMemo.onClick = [&](Control*) { st.f.Memo3.setLines({"first", "second"}); };
  ASSERT_EQ(st.run({"tab:tsTeleMemo", "click:btnClearTeleMemo", "show:Memo3", "show:Memo3[2]"}), kExitOk) << st.err.str();
  // The expected text holds a backslash and the letter n, two characters and not a line break.
  // That keeps a memo of two lines on one output line, and lines() does not split it.
  EXPECT_EQ(st.lines(), (Lines{"Memo3=first\\nsecond", "Memo3[2]=second"}));
}

TEST(CliSession, ATabStepTakesAPageByItsIndexOrItsName) {
  // Serves only to give the number and names of the tabs. Each tab is then tried on a fresh
  // station, so no earlier page change can influence the result.
  CliStation probe;
  for (int tab = probe.f.tabCount() - 1; tab >= 0; --tab) {
    const std::string name = probe.f.page(tab)->name();
    CliStation st;
    // Going to tsLB between the two shows makes the second one meaningful: without it the page
    // chosen by name would still be shown, and an index step that did nothing would pass.
    ASSERT_EQ(st.run({"tab:" + name, "show:pclPage", "tab:tsLB", "tab:" + std::to_string(tab), "show:pclPage"}), kExitOk)
        << name << ": " << st.err.str();
    const std::string shown = "pclPage=" + std::to_string(tab);
    EXPECT_EQ(st.lines(), (Lines{shown, shown})) << name;
  }
}

TEST(CliSession, SettingRunsTheHandlerAnOperatorsChangeWouldRun) {
  CliStation st;
  int clicks = 0, changes = 0, closeUps = 0;
  // Adds 1 only if the sender is the check box itself, so a handler called with another sender
  // would leave the count at 0.
  st.f.ckLogOKMeterRead.onClick = [&](Control* sender) { clicks += sender == &st.f.ckLogOKMeterRead; };
  internalControls(st.f).edtValue.onChange = [&](Control*) { ++changes; };
  st.f.cbMachType.onClick = [&](Control*) { ++closeUps; };
  // Clicking cbxTest with setTime=3 is expected to give TestTime 3000 ms and DelayTimer1 200 ms
  // less. Changing setTime to 4 while the test runs gives TestTime 3800, not 4000, so the change
  // and the start must be kept as separate cases. The order of these steps matters for both
  // numbers.
  ASSERT_EQ(st.run({"setTime=3", "click:cbxTest", "show:TestTime.interval", "show:DelayTimer1.interval",
                    "show:TestTime.enabled", "setTime=4", "show:TestTime.interval", "ckLogOKMeterRead=1",
                    "ckLogOKMeterRead=1", "show:ckLogOKMeterRead", "edtValue=42", "show:edtValue", "cbMachType=2",
                    "cbMachType=2", "show:cbMachType", "cklbMeterList[2]=1", "show:cklbMeterList[2]",
                    "edtAddress=123456789", "show:edtAddress", "wait:1500"}),
            kExitOk)
      << st.err.str();
  // cbMachType is set by index but shown by its text, unlike a radio group, which shows its index.
  EXPECT_EQ(st.lines(), (Lines{"TestTime.interval=3000", "DelayTimer1.interval=2800", "TestTime.enabled=1",
                               "TestTime.interval=3800", "ckLogOKMeterRead=1", "edtValue=42", "cbMachType=集中器",
                               "cklbMeterList[2]=1", "edtAddress=12345678"}));
  // The same value again is no operator action; a drop-down closes up each time;
  // an edit box takes no more than its MaxLength, as typing does.
  EXPECT_EQ(clicks, 1);
  // The two characters of 42 arrive as one change, because the step sets the whole text at once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(closeUps, 2);
  EXPECT_EQ(st.waited, 1500);
}

TEST(CliSession, ControlsTheOperatorCannotReachAreRefused) {
  CliStation st;
  int outputs = 0;
  st.f.btnSetBaud.onClick = [&](Control*) { ++outputs; };
  // A refused step is a result and not an error: it prints its line on the output, the following
  // steps run, and the status stays kExitOk. Each refused setting is followed by a show to prove
  // that the control kept its value.
  ASSERT_EQ(st.run({"cbxEven=1", "show:cbxEven", "tab:ts645", "click:btnSetBaud", "rgpLen=1", "show:rgpLen",
                    "show:@ActiveProtocol"}),
            kExitOk)
      << st.err.str();
  EXPECT_EQ(st.lines(), (Lines{"refused: cbxEven", "cbxEven=" + std::string(st.f.cbxEven.checked() ? "1" : "0"),
                               "refused: btnSetBaud", "refused: rgpLen",
                               "rgpLen=" + std::to_string(st.f.rgpLen.itemIndex()),
                               "@ActiveProtocol=" + std::to_string(st.f.pageEntry<Dlt645Controls>().protocol)}));
  EXPECT_EQ(outputs, 0);

  // A disabled main panel takes its pages and their controls with it.
  CliStation st2;
  st2.f.PnlMain.setEnabled(false);
  int reads = 0;
  internalControls(st2.f).btnReadMeter.onClick = [&](Control*) { ++reads; };
  ASSERT_EQ(st2.run({"click:btnReadMeter", "tab:tsKLM", "show:pclPage", "edtAddress=1"}), kExitOk);
  // The tab step was refused, so the page expected is still the one shown at start-up, tsLB.
  const std::string lead = "pclPage=" + std::to_string(st2.f.tabOf(internalControls(st2.f).tsLB));
  EXPECT_EQ(st2.lines(), (Lines{"refused: btnReadMeter", "refused: tsKLM", lead, "refused: edtAddress"}));
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(internalControls(st2.f).edtAddress.text(), "00000000");
}

TEST(CliSession, EveryBoxIsOneLineAndConfirmationsFollowYes) {
  for (bool yes : {false, true}) {
    CliStation st(yes);
    // Starts as the opposite of the expected answer, so the test fails if the handler is not run
    // or does not store what confirm returned.
    bool answered = !yes;
    internalControls(st.f).btnReadVersion.onClick = [&](Control*) { answered = st.f.platform.dialogs.confirm("提示窗口", "确定吗？"); };
    // An error thrown out of a handler becomes a box titled Velmora and does not end the session:
    // show:lblCount still runs. The line break in its message is printed as backslash and n, to
    // keep the box on one line.
    internalControls(st.f).btnSetValue.onClick = [](Control*) { throw StationError("Access violation\nat 0"); };
    ASSERT_EQ(st.run({"click:btnReadVersion", "click:btnSetValue", "show:lblCount"}), kExitOk) << st.err.str();
    EXPECT_EQ(answered, yes);
    EXPECT_EQ(st.lines(), (Lines{"box: 提示窗口: 确定吗？", "box: Velmora: Access violation\\nat 0", "lblCount=0/0"}));
  }
}

TEST(CliSession, UsageErrorsExitWithTwoBeforeAnythingRuns) {
  // Tabs count from 0, so the tab count itself is the first index that does not exist.
  const std::string pastTheLastTab = "tab:" + std::to_string(CliStation().f.tabCount());
  // These can be refused from the text and the kinds of the controls alone: an unknown name, a
  // property the control lacks, a value of the wrong form, or item 0 where items count from 1. An
  // index beyond the present items is found only during the run and has its own tests.
  const std::vector<std::vector<std::string>> bad = {
      {"show:nosuch"},          {"show:edtS.colour"},  {"show:edtS.interval"}, {"show:@Nothing"},
      {"frobnicate"},           {pastTheLastTab},              {"tab:x"},              {"wait:-5"},
      {"cbxTest=2"},            {"rgpBaud=one"},       {"lblStatus=x"},        {"cklbMeterList[0]=1"},
      {"cklbMeterList[1]=yes"}, {"edtS[1]=1"},         {"click:DelayTimer1"},  {"=3"},
      {"show:lblStatus[1]"},    {"click:nosuch"},      {"tab:lblStatus"},      {"tab:tsNone"},
      {"tab:-1"},               {"tab:"}};
  for (const auto& steps : bad) {
    CliStation st;
    int clicks = 0;
    internalControls(st.f).btnO.onClick = [&](Control*) { ++clicks; };
    // A valid click stands in front of each bad step. If steps were parsed and run one at a time,
    // the click would be counted before the error was found; a count of 0 shows that the whole
    // list is checked first.
    std::vector<std::string> all = {"click:btnO"};
    all.insert(all.end(), steps.begin(), steps.end());
    EXPECT_EQ(st.run(all), kExitUsage) << steps.front();
    EXPECT_FALSE(st.err.str().empty()) << steps.front();
    // Nothing ran: no click, no start-up, no settings written.
    EXPECT_EQ(clicks, 0) << steps.front();
    EXPECT_EQ(st.ini.flushes, 0) << steps.front();
    EXPECT_TRUE(st.out.str().empty()) << steps.front();
  }
}

TEST(CliSession, ValueOutsideTheItemsStopsTheStepsButStillShutsDown) {
  CliStation st;
  // rgpBaud has four items, so 0 to 3 are valid and 4 is one too many. The form of the step is
  // right, so the first show has already printed when the error comes; the second show is not
  // reached.
  EXPECT_EQ(st.run({"show:cbxTest", "rgpBaud=4", "show:cbxTest"}), kExitUsage);
  EXPECT_EQ(st.lines(), (Lines{"cbxTest=0"}));
  EXPECT_NE(st.err.str().find("rgpBaud"), std::string::npos);
  EXPECT_TRUE(st.f.state.Closing);
}

TEST(CliSession, AnItemMissingAtRunTimePrintsNothingForItsStep) {
  // Memo3 and StatusBar1 are known names; the lines asked for are not there.
  for (const std::string step : {"show:Memo3[1]", "show:StatusBar1[3]", "show:cklbMeterList[26]"}) {
    CliStation st;
    EXPECT_EQ(st.run({"show:cbxTest", step, "show:cbxTest"}), kExitUsage) << step;
    EXPECT_EQ(st.lines(), (Lines{"cbxTest=0"})) << step;
    EXPECT_NE(st.err.str().find("has no item"), std::string::npos) << step << st.err.str();
  }
}

TEST(CliSession, AStopSignalSkipsTheRemainingStepsAndTheShutDownStillWritesTheSettings) {
  CliStation st;
  // Stands in for the number a signal handler would store. No real signal is raised; runSession
  // learns of it through its last argument, which run() does not pass, so this test calls
  // runSession directly.
  int signal = 0;
  // The signal comes during the wait.
  const int status = runSession(
      st.f, {"ckLogErrorMeterRead=1", "wait:5000", "show:ckLogErrorMeterRead", "click:btnReadMeter"},
      [&](long long ms) {
        // Of the 5000 ms only 2500 pass before the signal is set, so the stop is seen when the
        // wait step returns.
        st.loop.runFor(ms / 2);
        signal = SIGTERM;
      },
      st.out, st.err, [&] { return signal; });
  // 128 plus the signal number is the usual shell status for a process ended by a signal; with
  // SIGTERM as 15 that is 143.
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_TRUE(st.out.str().empty()) << st.out.str();
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_TRUE(st.f.state.Closing);
  // The setting was changed by the step before the signal, so finding it on the disk proves that
  // the shut-down saved the present state and not the one loaded at the start.
  EXPECT_EQ(st.ini.disk["/station/velmora.ini"]["Comm"]["ckLogErrorMeterRead"], "1");
}

TEST(CliCommandLine, OptionsAndSteps) {
  // Options and steps may be mixed. An option that takes a value uses up the next word, and what
  // remains becomes the steps in their given order.
  CommandLine cl = parseCommandLine({"--port", "/dev/ttyUSB0", "show:cbxTest", "--yes", "--home", "/tmp/h", "tab:ts645"});
  EXPECT_EQ(cl.port, "/dev/ttyUSB0");
  EXPECT_EQ(cl.home, "/tmp/h");
  EXPECT_TRUE(cl.yes);
  EXPECT_FALSE(cl.sim);
  EXPECT_EQ(cl.steps, (std::vector<std::string>{"show:cbxTest", "tab:ts645"}));

  // Sim as a port name has the same effect on the sim flag as the --sim option.
  EXPECT_TRUE(parseCommandLine({"--port", "Sim"}).sim);
  EXPECT_TRUE(parseCommandLine({"--sim"}).sim);
  EXPECT_THROW(parseCommandLine({"--port"}), UsageError);
  EXPECT_THROW(parseCommandLine({"--verbose"}), UsageError);
}

TEST(CliCommandLine, ThePortIsChosenBeforeTheFirstOpening) {
  CliStation st;
  st.port.ports = {"COM1", "COM2"};
  // The hook runs during start-up, ahead of the first opening, so the chosen port is the first one
  // tried. A choice made by a step would come after the default port had been tried. A name that
  // is not listed is added at the end of the items and selected.
  st.f.beforeFirstOpen = [&] { CliSteps::selectPort(st.f, "/dev/pts/7"); };
  // The scripted port knows only its listed names, so this opening fails.
  ASSERT_EQ(st.run({"show:cbCommPort", "show:cbCommPort.items", "show:@Port", "show:lblStatus"}), kExitPort);
  EXPECT_EQ(st.lines(), (Lines{"cbCommPort=/dev/pts/7", "cbCommPort.items=COM1|COM2|/dev/pts/7", "@Port=/dev/pts/7",
                               "lblStatus=打开串口/dev/pts/7失败"}));

  // A listed name is selected where it stands, index 1 here, and is not added a second time.
  CliStation listed;
  listed.port.ports = {"COM1", "COM2"};
  listed.f.beforeFirstOpen = [&] { CliSteps::selectPort(listed.f, "COM2"); };
  ASSERT_EQ(listed.run({"show:cbCommPort.index", "show:cbCommPort.items", "show:lblStatus"}), kExitOk);
  EXPECT_EQ(listed.lines(), (Lines{"cbCommPort.index=1", "cbCommPort.items=COM1|COM2", "lblStatus=打开串口COM2成功"}));
  ASSERT_FALSE(listed.port.log.empty());
  // The first call the port logged is an open, and the label names COM2, so COM1 was not opened on
  // the way.
  EXPECT_EQ(listed.port.log.front().what, "open");
}

TEST(CliSession, AFailedOpeningIsOnTheErrorStreamWithItsReasonAndTheStatusIsThree) {
  CliStation st;
  st.port.ports = {"COM1", "COM2"};
  st.port.failOpen = true;
  st.port.openFailReason = "设备不存在";
  st.port.openFailText = "No such file or directory";
  // The steps still run after the failed start-up; a later choice fails too.
  EXPECT_EQ(st.run({"show:lblStatus", "cbCommPort=1", "show:StatusBar1[1]"}), kExitPort);
  EXPECT_EQ(st.lines(), (Lines{"lblStatus=打开串口COM1失败", "StatusBar1[1]=打开串口COM2失败：设备不存在 (No such file or directory)"}));
  EXPECT_EQ(st.err.str(),
            "velmora-cli: 打开串口COM1失败：设备不存在 (No such file or directory)\n"
            "velmora-cli: 打开串口COM2失败：设备不存在 (No such file or directory)\n");

  // A port that opens leaves the status at 0; a usage error during the run
  // still says 2.
  CliStation ok;
  EXPECT_EQ(ok.run({"show:lblStatus"}), kExitOk);
  EXPECT_TRUE(ok.err.str().empty()) << ok.err.str();
  CliStation both;
  both.port.failOpen = true;
  // Both errors occur here: the port fails to open and index 9 is outside the four rates. The
  // usage error wins, so the status is 2 and not 3.
  EXPECT_EQ(both.run({"rgpBaud=9"}), kExitUsage);
}

TEST(CliSession, AReadOnlyBoxIsRefusedAsAtTheWindow) {
  CliStation st;
  ASSERT_EQ(st.run({"tab:tsKLM", "edtKLMbdz=1234", "show:edtKLMbdz"}), kExitOk) << st.err.str();
  EXPECT_EQ(st.lines(), (Lines{"refused: edtKLMbdz", "edtKLMbdz=0000"}));
}

// ---- What the runner tells of itself: --controls, --help, the README -------

namespace {

std::vector<std::vector<std::string>> listed(const TFrmMain& f, const std::string& page) {
  std::ostringstream out;
  listControls(f, page, out);
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    // Splits at tabs and keeps empty cells. The text after the last tab is added below the loop,
    // so a line ending in a tab still gets its empty last cell, as the row of edtAddress with no
    // caption needs.
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      cells.push_back(line.substr(from, tab - from));
    }
    cells.push_back(line.substr(from));
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace

TEST(CliControls, APageListsItselfAndEveryControlOnItWithKindCaptionAndItems) {
  CliStation st;
  const auto rows = listed(st.f, "tsLB");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), (std::vector<std::string>{"tsLB", "page", " 内部协议 "}));
  // Compares complete rows, so a row with one cell more or less does not count as found. A group
  // with items has a fourth cell that plain controls lack.
  const auto has = [&rows](const std::vector<std::string>& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  EXPECT_TRUE(has({"btnReadMeter", "button", "读表"}));
  EXPECT_TRUE(has({"edtAddress", "edit", ""}));
  EXPECT_TRUE(has({"ckBroadcast", "check box", "广播地址"}));
  // Only this page: the left panel and the other pages are not on it.
  for (const auto& row : rows) {
    EXPECT_NE(row[0], "rgpBaud");
    EXPECT_NE(row[0], "edtDs");
    EXPECT_NE(row[0], "rgLBTestMode");
  }
  // A group a step chooses from by index lists its items with their indexes.
  const auto mode = listed(st.f, "tsMode");
  EXPECT_NE(std::find(mode.begin(), mode.end(),
                      std::vector<std::string>{"rgLBTestMode", "radio group", "内部协议自动采集模式", "0=读表命令|1=自检命令"}),
            mode.end());
  // A page by its name is the page by its tab.
  const int tab645 = st.f.pageEntry<Dlt645Controls>().tab;
  EXPECT_EQ(listed(st.f, "ts645"), listed(st.f, std::to_string(tab645)));
  // Refused are the first index past the end, a negative index, an unknown name, and the name of a
  // control that is not a page.
  for (const std::string& bad : {std::to_string(st.f.tabCount()), std::string("-1"), std::string("tsNone"), std::string("lblStatus")}) {
    EXPECT_THROW(listed(st.f, bad), UsageError) << bad;
  }
}

TEST(CliControls, TheWholeListNamesEveryControlOnceUnderItsPlace) {
  CliStation st;
  std::map<std::string, int> seen;
  std::string place;
  std::map<std::string, std::string> placeOf;
  for (const auto& row : listed(st.f, "")) {
    // A row starting with # and a space is a heading, and its text is the place of the rows up to
    // the next heading.
    if (row[0].rfind("# ", 0) == 0) {
      place = row[0];
      continue;
    }
    ASSERT_GE(row.size(), 3u) << row[0];
    ++seen[row[0]];
    placeOf[row[0]] = place;
  }
  // Both checks are needed. Looking up a missing name inserts it with count 0, which fails here;
  // the size check after it catches names in the list that belong to no control.
  for (const Control* c : st.f.controls()) EXPECT_EQ(seen[c->name()], 1) << c->name();
  EXPECT_EQ(seen.size(), st.f.controls().size());
  EXPECT_EQ(placeOf["rgpBaud"], "# window");
  EXPECT_EQ(placeOf["Timer2"], "# window");
  EXPECT_EQ(placeOf["edtDs"], "# tab " + std::to_string(st.f.pageEntry<Dlt645Controls>().tab) + " ts645");
  EXPECT_EQ(placeOf["Memo3"], "# tab " + std::to_string(st.f.tabOf(st.f.tsTeleMemo)) + " tsTeleMemo");
}

TEST(CliCommandLine, ControlsTakesAnOptionalPageAndNoSteps) {
  EXPECT_EQ(parseCommandLine({"--controls"}).controls, "");
  EXPECT_EQ(parseCommandLine({"--controls", "ts188"}).controls, "ts188");
  const CommandLine both = parseCommandLine({"--controls", "--home", "/tmp/h"});
  // The word after --controls is a page only if it is not an option itself, so --home keeps its
  // meaning. controls is then an empty string, which differs from no value at all when the option
  // is not given.
  EXPECT_EQ(both.controls, "");
  EXPECT_EQ(both.home, "/tmp/h");
  EXPECT_FALSE(parseCommandLine({"show:cbxTest"}).controls);
  EXPECT_THROW(parseCommandLine({"--controls", "0", "show:cbxTest"}), UsageError);
}

namespace {

// Every name of the list appears in the text as a word of its own.
void expectNamed(const std::string& text, const std::vector<std::string>& names, const char* where) {
  for (const std::string& n : names) {
    bool found = false;
    // Goes on to later occurrences until one stands alone. For item in "items item" the hit at 0
    // fails because s follows, and the hit at 6 succeeds.
    for (auto at = text.find(n); at != std::string::npos && !found; at = text.find(n, at + 1)) {
      // The cast is needed because the texts may hold UTF-8 bytes, which can be negative as char,
      // and isalnum is undefined for those. An underscore counts as part of a word.
      const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
      const bool before = at == 0 || !word(text[at - 1]);
      const bool after = at + n.size() >= text.size() || !word(text[at + n.size()]);
      found = before && after;
    }
    EXPECT_TRUE(found) << where << " does not name " << n;
  }
}

std::vector<std::string> forms(const std::vector<HelpEntry>& entries) {
  std::vector<std::string> v;
  for (const HelpEntry& e : entries) v.push_back(e.form);
  return v;
}

// The section on the runner in the README or one of the guides in docs/,
// up to the next heading of its level or above.
std::string readmeRunnerSection() {
  std::vector<std::filesystem::path> files{VELMORA_SOURCE_DIR "/README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/docs")) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    // The added line break lets a heading on the very first line of a file match, since headings
    // are searched for with the break before them.
    const std::string text = "\n" + all.str();
    const std::vector<std::string> levels{"# ", "## ", "### "};
    for (std::size_t level = 1; level < levels.size(); ++level) {
      const auto from = text.find("\n" + levels[level] + "The headless runner");
      if (from == std::string::npos) continue;
      std::size_t to = text.size();
      // The section ends at the nearest heading of its own level or above, so a ### heading inside
      // a ## section stays in it. Searching from the next character skips the section's own
      // heading. If nothing is found, npos is the largest value and min keeps the end of the text.
      for (std::size_t up = 0; up <= level; ++up) to = std::min(to, text.find("\n" + levels[up], from + 1));
      std::string section = text.substr(from, to - from);
      // Read as one line: a phrase may break anywhere.
      std::replace(section.begin(), section.end(), '\n', ' ');
      return section;
    }
  }
  return {};
}

std::string fileText(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty text and no error, so a missing README shows up as
  // a failed search in the caller.
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The page folders protocols/NAME/ (those that declare a page entry), each
// with the text of its sources.
std::map<std::string, std::string> pageFolderSources() {
  std::map<std::string, std::string> folders;
  for (const auto& dir : std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/protocols")) {
    if (!dir.is_directory()) continue;
    std::string sources;
    bool declaresPage = false;
    for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = file.path().filename().string();
      // The name must be longer than the ending, so AbcPage.h counts and a file called just Page.h
      // does not. The length check also keeps the subtraction from wrapping round.
      if (name.size() > 6 && name.compare(name.size() - 6, 6, "Page.h") == 0) declaresPage = true;
      if (file.path().extension() == ".cpp" || file.path().extension() == ".h") sources += fileText(file.path());
    }
    if (declaresPage) folders[dir.path().filename().string()] = sources;
  }
  return folders;
}

}  // namespace

TEST(CliHelp, NamesEveryOptionStepPropertyAndRunStateValue) {
  CliStation st;
  const std::string help = helpText(st.f);
  for (const std::string& form : forms(optionHelp())) EXPECT_NE(help.find(form), std::string::npos) << form;
  for (const std::string& form : forms(stepHelp())) EXPECT_NE(help.find(form), std::string::npos) << form;
  expectNamed(help, stepProperties(), "--help");
  expectNamed(help, runStateNames(st.f), "--help");
  EXPECT_EQ(help.find("@STATE"), std::string::npos);
  EXPECT_NE(help.find("3 the port could not be opened"), std::string::npos);
  // What the help lists is what the steps take.
  for (const std::string& p : stepProperties()) {
    // interval is a property of timers and is refused for an edit box, so it is tried on Timer2
    // and the rest on edtS.
    const std::string step = "show:" + std::string(p == "interval" ? "Timer2." : "edtS.") + p;
    EXPECT_NO_THROW(parseStep(st.f, step)) << step;
  }
  for (const std::string& n : runStateNames(st.f)) EXPECT_NO_THROW(parseStep(st.f, "show:@" + n)) << n;
}

TEST(CliHelp, TheReadmeSaysWhatTheHelpSays) {
  CliStation st;
  const std::string readme = readmeRunnerSection();
  ASSERT_FALSE(readme.empty());
  for (const std::string& form : forms(optionHelp())) {
    // The form must stand in backquotes exactly as the help has it. A form broken over two lines
    // still matches, because the section had its line breaks turned into spaces.
    EXPECT_NE(readme.find("`" + form + "`"), std::string::npos) << form;
  }
  for (const std::string& form : forms(stepHelp())) {
    EXPECT_NE(readme.find("`" + form + "`"), std::string::npos) << form;
  }
  expectNamed(readme, stepProperties(), "README");
  // The station's own values; a page's counters and values are its own, which
  // --help lists from the page table, so a new page needs no line here.
  expectNamed(readme, sharedRunStateNames(), "README");
  EXPECT_EQ(readme.find("@STATE"), std::string::npos);
  EXPECT_NE(readme.find("3 when the port could not be opened"), std::string::npos);
}

// A page documents its own counters and run-state values, in the README of
// its folder: a new page brings its documentation along and needs no line
// in the guides.
TEST(CliHelp, EveryPageDocumentsItsRunStateInItsOwnFolder) {
  CliStation st;
  const auto folders = pageFolderSources();
  ASSERT_FALSE(folders.empty());
  for (const auto& [folder, sources] : folders) {
    const std::string readme = fileText(std::filesystem::path(VELMORA_SOURCE_DIR "/protocols") / folder / "README.md");
    EXPECT_NE(readme.find("\n## Run state\n"), std::string::npos) << "protocols/" << folder << "/README.md";
  }
  int documented = 0;
  for (const ProtocolPage& page : st.f.pages) {
    std::vector<std::string> names;
    if (page.counts) names.push_back(page.countsName);
    for (const auto& value : page.runStateValues) names.push_back(value.name);
    for (const std::string& name : names) {
      // The page's folder is the one whose sources give the name.
      std::string folder;
      for (const auto& [candidate, sources] : folders) {
        // The name is searched for with its quotes, so a longer string that merely contains it
        // does not match. The loop does not stop at a hit: if two folders held the name, the later
        // one in alphabetical order would be used.
        if (sources.find('"' + name + '"') != std::string::npos) folder = candidate;
      }
      ASSERT_FALSE(folder.empty()) << "no page folder's sources name " << name;
      const std::string readme = fileText(std::filesystem::path(VELMORA_SOURCE_DIR "/protocols") / folder / "README.md");
      EXPECT_NE(readme.find("- `" + name + "`: "), std::string::npos) << "protocols/" << folder << "/README.md does not document " << name;
      ++documented;
    }
  }
  // Without this the test would pass with nothing checked if no page gave a counter or a value.
  EXPECT_GE(documented, 1);
}
