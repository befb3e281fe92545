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

// Directory iteration has no fixed order, so the names are sorted before a test compares them with
// a literal list. Every entry is listed, so a temporary or lock file left by a save shows up as an
// extra name.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Comparing the number before and after a save tells a file replaced by rename from one rewritten
// in place or not touched, which comparing contents cannot do.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// Runs fn and gives the text of the StationError it throws. No error gives an empty string, so a
// caller that looks for a phrase in the result also fails when nothing was thrown. Other
// exceptions pass through to the test runner.
std::string messageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const StationError& e) {
    return e.what();
  }
  return "";
}

// Gives each test its own folder, a factory and the path of a settings file that does not exist
// yet; a test that needs one writes it first. tmp must stay declared ahead of file, whose
// initializer uses it.
class QtIni : public ::testing::Test {
 protected:
  TempFolder tmp;
  QSettingsIniFactory factory;
  std::string file = tmp / "velmora.ini";
};

// A new settings file is the operator's alone; a file that exists keeps its mode.
TEST_F(QtIni, ANewFileIsTheOwnersAloneAnOldOneKeepsItsMode) {
  // With a mask of 022 a plainly created file would come out as 0644, so the 0600 expected below
  // cannot be the mask's doing. The mask belongs to the whole process and is put back before the
  // last checks.
  const mode_t saved = ::umask(022);
  auto modeOf = [](const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  };
  {
    auto ini = factory.open(file);
    ini->write("Comm", "PortIndex", "1");
    ini->flush();
  }
  EXPECT_EQ(modeOf(file), 0600u);
  ::chmod(file.c_str(), 0640);
  {
    // 0640 is neither the mode of a new settings file nor what the mask would give, so finding it
    // after this save means it was taken over from the old file. A save puts a new file in place
    // of the old one, so the mode does not survive by itself.
    auto ini = factory.open(file);
    ini->write("Comm", "PortIndex", "2");
    ini->flush();
  }
  ::umask(saved);
  EXPECT_EQ(modeOf(file), 0640u);
  EXPECT_NE(readText(file).find("PortIndex=2"), std::string::npos);
}

TEST_F(QtIni, WritesAreSavedAtFlushAsPlainIniLines) {
  auto ini = factory.open(file);
  // A missing key gives no value at all, which is different from a key that is present with an
  // empty text.
  EXPECT_FALSE(ini->read("Comm", "PortIndex"));
  ini->write("Comm", "PortIndex", "-1");
  ini->write("MeterList", "AssignSelected1", "00000001");
  // A write is visible to reads of the same object at once, while the disk sees nothing until
  // flush: the file does not even exist yet.
  EXPECT_EQ(ini->read("Comm", "PortIndex"), "-1");
  EXPECT_FALSE(fs::exists(file));
  ini->flush();
  const std::string text = readText(file);
  // The newlines in the searched text pin the layout: the key directly under its header, no blanks
  // around the equals sign and no quotes around the value.
  EXPECT_NE(text.find("[Comm]\nPortIndex=-1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[MeterList]\nAssignSelected1=00000001\n"), std::string::npos) << text;
  EXPECT_EQ(factory.open(file)->read("MeterList", "AssignSelected1"), "00000001");
}

TEST_F(QtIni, ValuesReadAsAWindowsIniReaderReadsThem) {
  // One file with the forms an INI reader must take: names in another case, blanks around the
  // value, a comma, quotes, an empty value, a dollar sign and a comment line.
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
  // The value comes back as the text it is; nothing at this level turns it into a number.
  EXPECT_EQ(ini->read("Comm", "Hex"), "$1F");
  EXPECT_FALSE(ini->read("Comm", "Absent"));
}

TEST_F(QtIni, AKeyStoredInAnotherCaseIsWrittenWhereItIs) {
  writeText(file, "[comm]\nportindex=2\n");
  auto ini = factory.open(file);
  // The key is matched without regard to case and keeps the spelling of the file. Otherwise the
  // save would hold both portindex=2 and PortIndex=0, and a reader that ignores case could pick
  // the old one.
  ini->write("Comm", "PortIndex", "0");
  ini->flush();
  EXPECT_EQ(readText(file), "[comm]\nportindex=0\n");
}

TEST_F(QtIni, ANewKeyJoinsItsSectionWhateverTheCaseOfItsHeader) {
  writeText(file, "[comm]\nportindex=2\n");
  auto ini = factory.open(file);
  // The whole file is compared below, so the place of the new key counts too: Time is saved ahead
  // of portindex, under the header as it was spelled.
  ini->write("Comm", "Time", "1");
  ini->flush();
  // One header for the section, as a Windows INI reader sees it.
  EXPECT_EQ(readText(file), "[comm]\nTime=1\nportindex=2\n");
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "1");
}

TEST_F(QtIni, TextsKeepCommasSemicolonsAndChineseThroughASave) {
  auto ini = factory.open(file);
  // Each part of this text has a special meaning to QSettings or needs encoding: an unquoted comma
  // separates list items, a semicolon starts a comment, and the Chinese characters lie outside
  // ASCII.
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
  // The save may use other files on its way, but none of them may remain in the folder.
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"velmora.ini"});
}

TEST_F(QtIni, AFolderIsNotASettingsFile) {
  // Puts a folder at the very path of the settings file, so the open must throw and name that
  // path.
  fs::create_directories(file);
  const std::string text = messageOf([&] { factory.open(file); });
  EXPECT_NE(text.find(file), std::string::npos) << text;
}

// Gives the text of the first problem of this kind, or an empty string when there is none, so a
// search for a phrase in it fails if the problem was not reported.
std::string problemText(const IniFile& ini, SettingsProblem::Kind kind) {
  for (const SettingsProblem& p : ini.problems()) {
    if (p.kind == kind) return p.text;
  }
  return "";
}

TEST_F(QtIni, LinesThatAreNotSettingsAreNamedAndTheRestIsRead) {
  writeText(file, "[Comm]\nthis is not a setting\nTime=5\n; a comment\n# no comment to QSettings\n[Yj\nLen=0\n");
  auto ini = factory.open(file);
  const std::string text = problemText(*ini, SettingsProblem::Kind::LinesNotSettings);
  EXPECT_NE(text.find(file), std::string::npos) << text;
  EXPECT_NE(text.find("not settings (lines 2, 5, 6)"), std::string::npos) << text;
  // All three lines are gathered in one problem, not one for each line.
  ASSERT_EQ(ini->problems().size(), 1u);
  EXPECT_EQ(ini->read("Comm", "Time"), "5");
  ini->write("Comm", "Time", "6");
  EXPECT_NO_THROW(ini->flush());
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "6");
  EXPECT_EQ(readText(file).find("not a setting"), std::string::npos);  // left out, as the text says
  // The save left the bad lines out, so the next open has nothing to report.
  EXPECT_TRUE(factory.open(file)->problems().empty());
}

TEST_F(QtIni, AFlushWithoutChangesLeavesTheFileAlone) {
  writeText(file, "[Comm]\n; the operator's note\nTime = 5\n");
  const ino_t before = inodeOf(file);
  auto ini = factory.open(file);
  // "Time = 5" reads as "5", so this write changes nothing and flush has nothing to save. A
  // needless save would replace the file, and the blanks or the operator's note could be lost with
  // it.
  ini->write("Comm", "Time", "5");  // what the file holds already
  EXPECT_NO_THROW(ini->flush());
  EXPECT_EQ(inodeOf(file), before);
  EXPECT_EQ(readText(file), "[Comm]\n; the operator's note\nTime = 5\n");
}

// A literal's bytes, NULs included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N counts the NUL that ends the literal, so it is taken off. "A\0B=2" has N = 6 and gives 5
  // bytes, while a string built from the bare pointer would stop after the A.
  return std::string(text, N - 1);
}

// Files as other editors write them: a byte-order mark, ANSI (GBK) values,
// bytes that are no text in either code, key names that are no text, NUL
// bytes. A line that is no text is kept byte for byte and named in the
// report with its bytes escaped.
struct ForeignFileCase {
  // Also the suffix of the test's name, so it may hold only letters and digits.
  const char* name;
  std::string content;
  std::string expectedValue;   // of [MeterList] AssignSelected1 as read
  // May span several lines: HeaderNotText expects the header together with the key below it.
  std::string savedLine;       // a line the file holds after a save, at a line start
  std::string reportedName;    // how the report names the kept line; empty: no report
  // Makes the test framework print the case's name instead of dumping the fields with their raw
  // bytes.
  friend void PrintTo(const ForeignFileCase& c, std::ostream* os) { *os << c.name; }
};

class QtIniForeignFile : public QtIni, public ::testing::WithParamInterface<ForeignFileCase> {};

TEST_P(QtIniForeignFile, IsReadWithoutLossAndSavedWithoutReplacementCharacters) {
  const ForeignFileCase& c = GetParam();
  writeText(file, c.content);
  auto ini = factory.open(file);
  EXPECT_EQ(ini->read("Comm", "Time"), "5");
  EXPECT_EQ(ini->read("MeterList", "AssignSelected1"), c.expectedValue);
  const std::string report = problemText(*ini, SettingsProblem::Kind::LinesNotText);
  if (c.reportedName.empty()) {
    // The streamed text is evaluated only if the check fails, that is when there is a problem, so
    // front() is never called on an empty list.
    EXPECT_TRUE(ini->problems().empty()) << ini->problems().front().text;
  } else {
    // The colon before and the full stop after the name mean that the list holds just this entry;
    // a second line reported with it would break the match.
    EXPECT_NE(report.find(": " + c.reportedName + ". "), std::string::npos) << report;
    // A NUL must appear in the report as the two characters \0; a raw one would cut the text short
    // wherever it is handled as a C string.
    EXPECT_EQ(report.find('\0'), std::string::npos);
    EXPECT_NE(report.find("kept in the file byte for byte"), std::string::npos) << report;
  }
  ini->write("Comm", "Time", "6");
  EXPECT_NO_THROW(ini->flush());

  const std::string saved = readText(file);
  // Searching backwards from position 0 tests the start of the file only: the byte-order mark is
  // not written back.
  EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), std::string::npos);
  // The newline put in front lets a line at the very start of the file match as well, as
  // BeforeAnyHeader needs. With a newline on both sides of the searched text, a mere part of a
  // longer line does not count.
  EXPECT_NE(("\n" + saved).find("\n" + c.savedLine + "\n"), std::string::npos) << saved;
  // QSettings writes characters it cannot encode as %U escapes, which other INI readers would take
  // for literal text.
  EXPECT_EQ(saved.find("%U"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("velmora.kept"), std::string::npos) << saved;
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "6");

  // A second save of the same file: the bytes stay.
  auto again = factory.open(file);
  again->write("Comm", "Time", "7");
  EXPECT_NO_THROW(again->flush());
  EXPECT_NE(("\n" + readText(file)).find("\n" + c.savedLine + "\n"), std::string::npos);
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"velmora.ini"});
}

// The first three cases hold the same value in UTF-8 or GBK and must all be saved as UTF-8. In
// NeitherUtf8NorGbk the three bytes read as three replacement characters, yet the file keeps the
// bytes themselves. HeaderNotText has a second Time under the unreadable header: it must not be
// taken for [Comm] Time, which stays 5, and it has to stay below its own header in the save.
INSTANTIATE_TEST_SUITE_P(
    Editors, QtIniForeignFile,
    ::testing::Values(
        ForeignFileCase{"ByteOrderMark", "\xEF\xBB\xBF[Comm]\r\nTime=5\r\n[MeterList]\r\nAssignSelected1=表一\r\n",
                        "表一", "AssignSelected1=表一", ""},
        ForeignFileCase{"GbkValue", "[Comm]\nTime=5\n[MeterList]\nAssignSelected1=\xB1\xED\xD2\xBB\n", "表一",
                        "AssignSelected1=表一", ""},
        ForeignFileCase{"MarkAndGbk", "\xEF\xBB\xBF[Comm]\nTime=5\n[MeterList]\nAssignSelected1=\xB1\xED\xD2\xBB\n",
                        "表一", "AssignSelected1=表一", ""},
        ForeignFileCase{"NeitherUtf8NorGbk", "[Comm]\nTime=5\n[MeterList]\nAssignSelected1=\xFF\x80\xFF\n",
                        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "AssignSelected1=\xFF\x80\xFF",
                        "[MeterList] AssignSelected1"},
        ForeignFileCase{"KeyNameNotText", "[Comm]\nTime=5\n\xFF\x80=1\n[MeterList]\nAssignSelected1=7\n", "7",
                        "\xFF\x80=1", "[Comm] \\xFF\\x80"},
        ForeignFileCase{"NulInAKey", bytes("[Comm]\nTime=5\nA\0B=2\r\n[MeterList]\r\nAssignSelected1=7\r\n"), "7",
                        bytes("A\0B=2"),
                        "[Comm] A\\0B"},
        ForeignFileCase{"NulInATextValue", bytes("[MeterList]\nAssignSelected1=表\0一\n[Comm]\nTime=5\n"),
                        bytes("表\0一"), bytes("AssignSelected1=表\0一"),
                        "[MeterList] AssignSelected1"},
        ForeignFileCase{"BeforeAnyHeader", "\xFF\xFE junk\n[Comm]\nTime=5\n[MeterList]\nAssignSelected1=7\n", "7",
                        "\xFF\xFE junk", "line 1"},
        ForeignFileCase{"HeaderNotText", "[Comm]\nTime=5\n[\xFF\x80]\nTime=9\n[MeterList]\nAssignSelected1=3\n", "3",
                        "[\xFF\x80]\nTime=9", "line 3, [\\xFF\\x80] Time"}),
    [](const ::testing::TestParamInfo<ForeignFileCase>& i) { return std::string(i.param.name); });

TEST_F(QtIni, EachKindOfProblemIsTold) {
  writeText(file, "[Comm]\nTime=5\nnot a setting\n[MeterList]\nAssignSelected1=\xFF\x80\n");
  auto ini = factory.open(file);
  EXPECT_NE(problemText(*ini, SettingsProblem::Kind::LinesNotText).find("[MeterList] AssignSelected1"),
            std::string::npos);
  EXPECT_NE(problemText(*ini, SettingsProblem::Kind::LinesNotSettings).find("(line 3)"), std::string::npos);
  EXPECT_EQ(ini->problems().size(), 2u);
}

TEST_F(QtIni, AValueTheStationWritesReplacesBytesThatWereNoText) {
  writeText(file, "[MeterList]\nAssignSelected1=\xFF\xFF\n");
  auto ini = factory.open(file);
  // Bytes are kept only as long as nobody writes that key. Once the station sets it, the new value
  // takes their place and does not stand beside them.
  ini->write("MeterList", "AssignSelected1", "00000001");
  EXPECT_NO_THROW(ini->flush());
  EXPECT_EQ(readText(file).find("\xFF"), std::string::npos);
  EXPECT_EQ(factory.open(file)->read("MeterList", "AssignSelected1"), "00000001");
}

class QtIniPermissions : public QtIni {
 protected:
  // Creating or renaming a file needs write permission on its folder, whatever the mode of the
  // file. Read and search permission stay, so the settings can still be opened and read.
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
  // Known before anything is written.
  EXPECT_NE(problemText(*ini, SettingsProblem::Kind::CannotSave).find("cannot be written"), std::string::npos);
  EXPECT_EQ(ini->read("Comm", "Time"), "5");
  ini->write("Comm", "Time", "6");
  ini->write("Comm", "Baudrate", "3");
  ini->write("Comm", "Even", "1");
  // Even is written twice, and only its last value may be listed as lost. The expected list
  // follows the order of the first writes: Time, Baudrate, Even, which is not alphabetical.
  ini->write("Comm", "Even", "0");
  std::vector<std::string> lost;
  // The inner catch takes the list of lost changes, then rethrows the same exception so that
  // messageOf can still return its text.
  const std::string text = messageOf([&] {
    try {
      ini->flush();
    } catch (const SettingsNotSaved& e) {
      lost = e.changes();
      throw;
    }
  });
  EXPECT_NE(text.find(file), std::string::npos) << text;
  EXPECT_NE(text.find("cannot be written"), std::string::npos) << text;
  EXPECT_EQ(lost, (std::vector<std::string>{"[Comm] Time=6", "[Comm] Baudrate=3", "[Comm] Even=0"}));
  EXPECT_EQ(readText(file), old);
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"velmora.ini"});
}

TEST_F(QtIniPermissions, AFailedSaveIsReportedEvenWhenTheFileHasBadLines) {
  writeText(file, "[Comm]\nnot a setting\nTime=5\n");
  makeReadOnly(tmp.path());
  auto ini = factory.open(file);
  // The file has a line that is reported as a problem when it is opened; that must not stand in
  // for the error of the failed save.
  ini->write("Comm", "Time", "6");
  const std::string text = messageOf([&] { ini->flush(); });
  EXPECT_NE(text.find("cannot be written"), std::string::npos) << text;
  EXPECT_EQ(readText(file), "[Comm]\nnot a setting\nTime=5\n");
}

TEST_F(QtIniPermissions, AFileThatCannotBeReadIsAnErrorAtOpen) {
  writeText(file, "[Comm]\nTime=5\n");
  ::chmod(file.c_str(), 0);
  // Some users, root among them, can read a file whatever its mode, and then the open below would
  // rightly succeed.
  if (static_cast<bool>(std::ifstream(file))) GTEST_SKIP() << "this process reads unreadable files";
  const std::string text = messageOf([&] { factory.open(file); });
  EXPECT_NE(text.find(file), std::string::npos) << text;
  EXPECT_NE(text.find("cannot be read"), std::string::npos) << text;
}

// The whole station with its settings in a real folder.
struct QtStation : StationParts {
  // Only the settings file is real; the other parts of the platform come from StationParts. The
  // data folder is passed with a trailing slash.
  explicit QtStation(const std::string& folder)
      : qtPlatform{port, loop, dialogs, clock, files, qtIni, registry, folder + "/", folder + "/velmora.ini"} {}
  // The members are built in the order declared: qtPlatform refers to qtIni, station is made from
  // qtPlatform, and f refers to what station holds. Another order would use a member before it is
  // built.
  QSettingsIniFactory qtIni;
  Platform qtPlatform;
  std::unique_ptr<TFrmMain> station = makeStation(qtPlatform);
  TFrmMain& f = *station;
};

TEST_F(QtIni, AFreshStartWritesTheWholeFile) {
  QtStation st(tmp.path());
  // There is no file yet, which is not a problem worth a box; showing the form already saves the
  // defaults read back below.
  st.f.FormShow();
  EXPECT_TRUE(st.dialogs.boxes.empty());
  auto ini = factory.open(file);
  EXPECT_EQ(ini->read("Comm", "PortIndex"), "-1");
  EXPECT_EQ(ini->read("Comm", "rgpNewBaudMODBUS"), "3");
  EXPECT_EQ(ini->read("Comm", "Time"), "1");
  EXPECT_EQ(ini->read("Yj", "Mtype"), "1");
  EXPECT_EQ(ini->read("Di01", "DuDi01"), "2");
  // The keys count from 1, and the default number is the same count padded to eight digits.
  EXPECT_EQ(ini->read("MeterList", "AssignSelected25"), "00000025");
  EXPECT_EQ(ini->read("MeterList", "CheckedSelected25"), "0");

  // A changed setting reaches the file when the form closes.
  st.f.setTime.setValue(4);
  st.f.FormClose();
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "4");
}

TEST_F(QtIniPermissions, AReadOnlyFolderAtStartupGivesOneClearBoxAndTheStationRuns) {
  // The file lacks most settings, so start-up has values of its own to write and fails to save
  // them. That failure and the read-only folder must still make one box together.
  const std::string old = "[Comm]\nTime=5\nBaudrate=3\n";
  writeText(file, old);
  makeReadOnly(tmp.path());
  QtStation st(tmp.path());
  st.f.FormShow();

  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_NE(st.dialogs.boxes[0].text.find(file), std::string::npos) << st.dialogs.boxes[0].text;
  EXPECT_NE(st.dialogs.boxes[0].text.find("cannot be written"), std::string::npos);
  EXPECT_NE(st.dialogs.boxes[0].text.find("changes made in this run cannot be saved"), std::string::npos);
  EXPECT_EQ(st.f.setTime.value(), 5);
  // The stored 3 selects 9600 baud, so the file's value reached the port although the folder is
  // read-only.
  EXPECT_EQ(st.port.settings().baudRate, 9600);
  EXPECT_EQ(st.f.rgpType.itemIndex(), 1);
  EXPECT_TRUE(st.port.connected());
  EXPECT_EQ(internalControls(st.f).lblStatus.caption(), "打开串口COM1成功");
  EXPECT_EQ(readText(file), old);

  // Told once: the exit's failed save adds no box.
  st.f.setTime.setValue(3);
  st.f.FormClose();
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(readText(file), old);
}

// A folder the operator named with --home that cannot be written: the
// settings in it are used, and the start-up says once that they will not
// be saved, even where start-up itself has nothing to write.
TEST_F(QtIniPermissions, ACompleteFileInAReadOnlyFolderIsReadAndToldOnceAtStartup) {
  {
    QtStation first(tmp.path());
    first.f.FormShow();
    // 6 differs from the default of 1, so finding it in the second station shows that the file was
    // read.
    first.f.setTime.setValue(6);
    first.f.FormClose();
  }
  const std::string complete = readText(file);
  makeReadOnly(tmp.path());
  QtStation st(tmp.path());
  st.f.FormShow();
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_NE(st.dialogs.boxes[0].text.find("cannot be saved"), std::string::npos) << st.dialogs.boxes[0].text;
  EXPECT_EQ(st.f.setTime.value(), 6);
  // Gives the exit a real change to save. The save fails, but the operator was told at start-up,
  // so the number of boxes stays at one.
  st.f.setTime.setValue(8);
  st.f.FormClose();
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(readText(file), complete);
}

TEST_F(QtIniPermissions, AFolderThatBecomesReadOnlyTellsAtExitWhatWasNotSaved) {
  {
    QtStation first(tmp.path());
    first.f.FormShow();
    first.f.FormClose();
  }
  QtStation st(tmp.path());
  st.f.FormShow();
  EXPECT_TRUE(st.dialogs.boxes.empty());
  // The folder is closed only after a start without complaint, so the failure first shows at exit
  // and has to be told there.
  makeReadOnly(tmp.path());
  st.f.setTime.setValue(4);
  // Item indexes count from 0 and keys from 1, so item 2 is saved as CheckedSelected3.
  st.f.cklbMeterList.setItemChecked(2, true);
  st.f.FormClose();
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  const std::string& text = st.dialogs.boxes[0].text;
  EXPECT_NE(text.find("cannot be written"), std::string::npos) << text;
  // The full stop after the second change shows that the list ends there: only what differs from
  // the file is named, not every setting.
  EXPECT_NE(text.find("not saved: [Comm] Time=4, [MeterList] CheckedSelected3=1."), std::string::npos) << text;
}

// A file the station cannot read (no read permission, or a folder of that
// name): one box for the whole run, and nothing is written over it.
TEST_F(QtIniPermissions, AnUnreadableFileIsToldOnceForTheWholeRun) {
  for (const bool folder : {false, true}) {
    // A new folder for each round, so the file of the first round is not in the way of the
    // directory made in the second.
    TempFolder place;
    const std::string path = place / "velmora.ini";
    if (folder) {
      fs::create_directories(path);
    } else {
      writeText(path, "[Comm]\nTime=5\n");
      ::chmod(path.c_str(), 0);
      if (static_cast<bool>(std::ifstream(path))) GTEST_SKIP() << "this process reads unreadable files";
    }
    QtStation st(place.path());
    st.f.FormShow();
    ASSERT_EQ(st.dialogs.boxes.size(), 1u) << folder;
    EXPECT_NE(st.dialogs.boxes[0].text.find("cannot be read"), std::string::npos) << st.dialogs.boxes[0].text;
    EXPECT_NE(st.dialogs.boxes[0].text.find("changes made in this run are not saved"), std::string::npos);
    // The default, not the 5 in the file, which could not be read.
    EXPECT_EQ(st.f.setTime.value(), 1);
    st.f.setTime.setValue(4);
    st.f.FormClose();
    EXPECT_EQ(st.dialogs.boxes.size(), 1u) << folder;
    if (folder) {
      EXPECT_TRUE(fs::is_directory(path));
    } else {
      ::chmod(path.c_str(), 0644);
      // The file was made readable again just for this check. Neither the defaults of start-up nor
      // the 4 set before closing may have replaced its contents.
      EXPECT_EQ(readText(path), "[Comm]\nTime=5\n");
    }
  }
}

// Lines an editor left that are no text and lines that are no settings,
// through a whole run: one box names both kinds (a NUL shown as \0), the
// lines that are no text come out of the save byte for byte.
TEST_F(QtIni, ForeignLinesThroughARunAreToldOnceAndKept) {
  writeText(file, bytes("[Comm]\nTime=5\n\xFF\x80=1\nA\0B=2\nnot a setting\n"));
  QtStation st(tmp.path());
  st.f.FormShow();
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  const std::string text = st.dialogs.boxes[0].text;
  EXPECT_NE(text.find("[Comm] \\xFF\\x80, [Comm] A\\0B"), std::string::npos) << text;
  EXPECT_NE(text.find("not settings (line 5)"), std::string::npos) << text;
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(st.f.setTime.value(), 5);

  st.f.setTime.setValue(7);
  st.f.FormClose();
  EXPECT_EQ(st.dialogs.boxes.size(), 1u);
  const std::string saved = readText(file);
  EXPECT_NE(saved.find("\n\xFF\x80=1\n"), std::string::npos) << saved;
  // The searched text goes through bytes() because a plain literal would end at the NUL, and a
  // line cut off after the A would pass.
  EXPECT_NE(saved.find(bytes("\nA\0B=2\n")), std::string::npos) << saved;
  EXPECT_EQ(saved.find("%"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("not a setting"), std::string::npos);
  EXPECT_EQ(factory.open(file)->read("Comm", "Time"), "7");
}

}  // namespace
