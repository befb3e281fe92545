// The settings file over QSettings, on real temporary folders, alone and
// under the whole station.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "station/Station.h"
#include "platform/StationError.h"
#include "store/KorvRegini.h"
#include "store/qt/QSettingsIniFile.h"
#include "tests/store/TempFolder.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

std::string messageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const StationError& e) {
    return e.what();
  }
  return "";
}

class QtIni : public ::testing::Test {
 protected:
  TempFolder tmp;
  QSettingsIniFactory factory;
  std::string file = tmp / "velmora.ini";
};

TEST_F(QtIni, WritesAreSavedAtFlushAsPlainIniLines) {
  auto ini = factory.open(file);
  EXPECT_FALSE(ini->read("Comm", "PortIndex"));
  ini->write("Comm", "PortIndex", "-1");
  ini->write("MeterList", "AssignSelected1", "00000001");
  EXPECT_EQ(ini->read("Comm", "PortIndex"), "-1");
  EXPECT_FALSE(fs::exists(file));
  ini->flush();
  const std::string text = readText(file);
  EXPECT_NE(text.find("[Comm]\nPortIndex=-1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[MeterList]\nAssignSelected1=00000001\n"), std::string::npos) << text;
  EXPECT_EQ(factory.open(file)->read("MeterList", "AssignSelected1"), "00000001");
}

TEST_F(QtIni, ValuesReadAsAWindowsIniReaderReadsThem) {
  writeText(file,
            "[comm]\n"
            "portindex = 2 \n"
            "List=a,b\n"
            "Quoted=\"q, r\"\n"
            "Even=\n"
            "Hex=$1F\n"
            "; a comment\n");
  auto ini = factory.open(file);
  EXPECT_EQ(ini->read("Comm", "PortIndex"), "2");  // case and blanks do not matter
  EXPECT_EQ(ini->read("COMM", "list"), "a,b");     // one text, not a list
  EXPECT_EQ(ini->read("Comm", "Quoted"), "q, r");
  EXPECT_EQ(ini->read("Comm", "Even"), "");  // present and empty: the store counts it as missing
  EXPECT_EQ(ini->read("Comm", "Hex"), "$1F");
  EXPECT_FALSE(ini->read("Comm", "Absent"));
}

TEST_F(QtIni, AKeyStoredInAnotherCaseIsWrittenWhereItIs) {
  writeText(file, "[comm]\nportindex=2\n");
  auto ini = factory.open(file);
  ini->write("Comm", "PortIndex", "0");
  ini->flush();
  EXPECT_EQ(readText(file), "[comm]\nportindex=0\n");
}

TEST_F(QtIni, ANewKeyJoinsItsSectionWhateverTheCaseOfItsHeader) {
  writeText(file, "[comm]\nportindex=2\n");
  auto ini = factory.open(file);
  ini->write("Comm", "Time", "1");
  ini->flush();
  // One header for the section, as a Windows INI reader sees it.
  EXPECT_EQ(readText(file), "[comm]\nTime=1\nportindex=2\n");
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "1");
}

TEST_F(QtIni, TextsKeepCommasSemicolonsAndChineseThroughASave) {
  auto ini = factory.open(file);
  ini->write("MeterList", "AssignSelected1", "1,2;3 表号");
  ini->flush();
  EXPECT_EQ(factory.open(file)->read("MeterList", "AssignSelected1"), "1,2;3 表号");
}

TEST_F(QtIni, ASaveReplacesTheFileWholeAndLeavesNothingElse) {
  writeText(file, "[Comm]\nTime=5\n");
  const ino_t before = inodeOf(file);
  auto ini = factory.open(file);
  ini->write("Comm", "Time", "6");
  ini->flush();
  EXPECT_NE(inodeOf(file), before);  // renamed over the old file, not rewritten in place
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"velmora.ini"});
}

TEST_F(QtIni, AFolderIsNotASettingsFile) {
  fs::create_directories(file);
  const std::string text = messageOf([&] { factory.open(file); });
  EXPECT_NE(text.find(file), std::string::npos) << text;
}

TEST_F(QtIni, LinesThatAreNotSettingsAreReportedOnceAndTheRestIsRead) {
  writeText(file, "[Comm]\nthis is not a setting\nTime=5\n[Yj\nLen=0\n");
  auto ini = factory.open(file);
  EXPECT_EQ(ini->read("Comm", "Time"), "5");
  ini->write("Comm", "Time", "6");
  const std::string text = messageOf([&] { ini->flush(); });
  EXPECT_NE(text.find(file), std::string::npos) << text;
  EXPECT_NE(text.find("not settings"), std::string::npos) << text;
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "6");  // saved all the same

  writeText(file, "[Comm]\ngarbage again\nTime=5\n");
  auto again = factory.open(file);
  again->write("Comm", "Time", "7");
  EXPECT_NO_THROW(again->flush());
}

// Files as other editors write them: a byte-order mark, ANSI (GBK) values,
// bytes that are no text in either code.
struct ForeignFileCase {
  const char* name;
  std::string content;
  std::string expectedValue;   // of [MeterList] AssignSelected1 as read
  std::string savedLine;       // that key's line in the file after a save
  bool reported;               // one box says what was kept
  friend void PrintTo(const ForeignFileCase& c, std::ostream* os) { *os << c.name; }
};

class QtIniForeignFile : public QtIni, public ::testing::WithParamInterface<ForeignFileCase> {};

TEST_P(QtIniForeignFile, IsReadWithoutLossAndSavedWithoutReplacementCharacters) {
  const ForeignFileCase& c = GetParam();
  writeText(file, c.content);
  auto ini = factory.open(file);
  EXPECT_EQ(ini->read("Comm", "Time"), "5");
  EXPECT_EQ(ini->read("MeterList", "AssignSelected1"), c.expectedValue);
  ini->write("Comm", "Time", "6");
  const std::string report = messageOf([&] { ini->flush(); });
  EXPECT_EQ(!report.empty(), c.reported) << report;
  if (c.reported) EXPECT_NE(report.find("AssignSelected1"), std::string::npos) << report;

  const std::string saved = readText(file);
  EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), std::string::npos);
  EXPECT_NE(saved.find("\n" + c.savedLine + "\n"), std::string::npos) << saved;
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "6");

  // A second save of the same file: the bytes stay, and nothing is said again.
  auto again = factory.open(file);
  again->write("Comm", "Time", "7");
  EXPECT_NO_THROW(again->flush());
  EXPECT_NE(readText(file).find("\n" + c.savedLine + "\n"), std::string::npos);
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"velmora.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Editors, QtIniForeignFile,
    ::testing::Values(
        ForeignFileCase{"ByteOrderMark", "\xEF\xBB\xBF[Comm]\r\nTime=5\r\n[MeterList]\r\nAssignSelected1=表一\r\n",
                        "表一", "AssignSelected1=表一", false},
        ForeignFileCase{"GbkValue", "[Comm]\nTime=5\n[MeterList]\nAssignSelected1=\xB1\xED\xD2\xBB\n", "表一",
                        "AssignSelected1=表一", false},
        ForeignFileCase{"MarkAndGbk", "\xEF\xBB\xBF[Comm]\nTime=5\n[MeterList]\nAssignSelected1=\xB1\xED\xD2\xBB\n",
                        "表一", "AssignSelected1=表一", false},
        ForeignFileCase{"NeitherUtf8NorGbk", "[Comm]\nTime=5\n[MeterList]\nAssignSelected1=\xFF\x80\xFF\n",
                        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "AssignSelected1=\xFF\x80\xFF", true}),
    [](const ::testing::TestParamInfo<ForeignFileCase>& i) { return std::string(i.param.name); });

TEST_F(QtIni, AValueTheStationWritesReplacesBytesThatWereNoText) {
  writeText(file, "[MeterList]\nAssignSelected1=\xFF\xFF\n");
  auto ini = factory.open(file);
  ini->write("MeterList", "AssignSelected1", "00000001");
  EXPECT_NO_THROW(ini->flush());
  EXPECT_EQ(readText(file).find("\xFF"), std::string::npos);
  EXPECT_EQ(factory.open(file)->read("MeterList", "AssignSelected1"), "00000001");
}

class QtIniPermissions : public QtIni {
 protected:
  void makeReadOnly(const std::string& folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (canCreateFileIn(folder)) GTEST_SKIP() << "this process writes into read-only folders";
  }
  ObeyFilePermissions obey;
};

TEST_F(QtIniPermissions, AReadOnlyFolderFailsTheSaveAndKeepsTheOldFile) {
  const std::string old = "[Comm]\nTime=5\n; the operator's note\n";
  writeText(file, old);
  makeReadOnly(tmp.path());
  auto ini = factory.open(file);
  EXPECT_EQ(ini->read("Comm", "Time"), "5");
  ini->write("Comm", "Time", "6");
  ini->write("Comm", "Baudrate", "3");
  const std::string text = messageOf([&] { ini->flush(); });
  EXPECT_NE(text.find(file), std::string::npos) << text;
  EXPECT_NE(text.find("cannot be written"), std::string::npos) << text;
  EXPECT_EQ(readText(file), old);
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"velmora.ini"});
}

TEST_F(QtIniPermissions, AFailedSaveIsReportedEvenWhenTheFileHasBadLines) {
  writeText(file, "[Comm]\nnot a setting\nTime=5\n");
  makeReadOnly(tmp.path());
  auto ini = factory.open(file);
  ini->write("Comm", "Time", "6");
  const std::string text = messageOf([&] { ini->flush(); });
  EXPECT_NE(text.find("cannot be written"), std::string::npos) << text;
  EXPECT_EQ(readText(file), "[Comm]\nnot a setting\nTime=5\n");
}

TEST_F(QtIniPermissions, AFileThatCannotBeReadIsAnErrorAtOpen) {
  writeText(file, "[Comm]\nTime=5\n");
  ::chmod(file.c_str(), 0);
  if (static_cast<bool>(std::ifstream(file))) GTEST_SKIP() << "this process reads unreadable files";
  const std::string text = messageOf([&] { factory.open(file); });
  EXPECT_NE(text.find(file), std::string::npos) << text;
  EXPECT_NE(text.find("cannot be read"), std::string::npos) << text;
}

// The whole station with its settings in a real folder.
struct QtStation : StationParts {
  explicit QtStation(const std::string& folder)
      : qtPlatform{port, loop, dialogs, clock, files, qtIni, registry, folder + "/", folder + "/velmora.ini"} {}
  QSettingsIniFactory qtIni;
  Platform qtPlatform;
  std::unique_ptr<TFrmMain> station = makeStation(qtPlatform);
  TFrmMain& f = *station;
};

TEST_F(QtIni, AFreshStartWritesTheWholeFile) {
  QtStation st(tmp.path());
  st.f.FormShow();
  EXPECT_TRUE(st.dialogs.boxes.empty());
  auto ini = factory.open(file);
  EXPECT_EQ(ini->read("Comm", "PortIndex"), "-1");
  EXPECT_EQ(ini->read("Comm", "rgpNewBaudMODBUS"), "3");
  EXPECT_EQ(ini->read("Comm", "Time"), "1");
  EXPECT_EQ(ini->read("Yj", "Mtype"), "1");
  EXPECT_EQ(ini->read("Di01", "DuDi01"), "2");
  EXPECT_EQ(ini->read("MeterList", "AssignSelected25"), "00000025");
  EXPECT_EQ(ini->read("MeterList", "CheckedSelected25"), "0");

  st.f.setTime.setValue(4);
  st.f.FormClose();
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "4");
}

TEST_F(QtIniPermissions, AReadOnlyFolderAtStartupGivesOneClearBoxAndTheStationRuns) {
  const std::string old = "[Comm]\nTime=5\nBaudrate=3\n";
  writeText(file, old);
  makeReadOnly(tmp.path());
  QtStation st(tmp.path());
  st.f.FormShow();

  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_NE(st.dialogs.boxes[0].text.find(file), std::string::npos) << st.dialogs.boxes[0].text;
  EXPECT_NE(st.dialogs.boxes[0].text.find("cannot be written"), std::string::npos);
  EXPECT_EQ(st.f.setTime.value(), 5);
  EXPECT_EQ(st.port.settings().baudRate, 9600);
  EXPECT_EQ(st.f.rgpType.itemIndex(), 1);
  EXPECT_TRUE(st.port.connected());
  EXPECT_EQ(internalControls(st.f).lblStatus.caption(), "打开串口COM1成功");
  EXPECT_EQ(readText(file), old);
}

}  // namespace
