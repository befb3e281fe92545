// The daily history of address changes on a fixed clock and in-memory
// files: names and folders, numbering, rotation, restarts, failures, the
// date changing under a running station, and files that must not be lost.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/GbkText.h"
#include "platform/StdFileSystem.h"
#include "store/HistoryLog.h"
#include "tests/store/TempFolder.h"
#include "tests/support/Doubles.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const std::string kMonth = "/station/HistoryDaily/2026/12/";
const std::string kDay = "历史日志2026年12月20日";

// Pads the number to four digits, so 7 becomes "0007" and 1001 stays as it is. The inner min keeps
// the unsigned subtraction from wrapping when a number has more than four digits. The time is
// fixed text, so this matches only lines written while the clock stands at 2026-12-20 09:30:00.
std::string numbered(int n, const std::string& text) {
  std::string num = std::to_string(n);
  return std::string(4 - std::min<std::size_t>(4, num.size()), '0') + num + ",2026-12-20 09:30:00," + text;
}

// The number of a program that has ended.
long endedProgram() {
#ifdef _WIN32
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it must be a writable array and not a
  // pointer to a literal.
  wchar_t command[] = L"cmd.exe /c exit 0";
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  // The number counts as ended only after the wait. The handles are closed too, because an open
  // handle keeps the process object, and with it the number, in existence.
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(pi.dwProcessId);
#else
  const pid_t gone = ::fork();
  // _exit leaves the child at once, without running exit handlers or flushing the output buffers
  // copied from the test program, which would print its output twice.
  if (gone == 0) ::_exit(0);
  if (gone < 0) return -1;
  // Until it is waited for, an ended child remains as a zombie and its number still looks taken.
  int status = 0;
  ::waitpid(gone, &status, 0);
  return gone;
#endif
}

// Another program that runs while the test does: process 1 on Linux, a
// suspended child on Windows.
class RunningProgram {
 public:
#ifdef _WIN32
  RunningProgram() {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    wchar_t command[] = L"cmd.exe /c exit 0";
    // Started suspended, the child never reaches its "exit 0" and so stays alive until the
    // destructor ends it. If the start fails, pid keeps its -1, which the test checks for.
    if (CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                       nullptr, &si, &pi_)) {
      pid = static_cast<long>(pi_.dwProcessId);
    }
  }
  ~RunningProgram() {
    // The handle is still null when CreateProcessW failed; then there is nothing to end or close.
    if (!pi_.hProcess) return;
    TerminateProcess(pi_.hProcess, 0);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  long pid = -1;

 private:
  PROCESS_INFORMATION pi_{};
#else
  long pid = 1;
#endif
};

// A day file as an earlier run left it: lines 1..count, CRLF ends.
std::string dayFile(int count, const std::string& text = "00000001,00000002,1.5") {
  std::string content;
  for (int i = 1; i <= count; ++i) content += numbered(i, text) + "\r\n";
  return content;
}

// Splits at CRLF and drops the separators; empty content gives no lines. A tail without CRLF fails
// the test and is left out. A bare LF does not split, so it would show up inside a line. EXPECT is
// used because ASSERT cannot stand in a function that returns a value.
std::vector<std::string> linesOf(const std::string& content) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CRLF";
    if (end == std::string::npos) break;
    out.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// The clock and the files live as long as the test, while each start() replaces the log and its
// lines. Whatever a second start knows can therefore only come from the files.
class History : public ::testing::Test {
 protected:
  // A station start: a new log over the same files.
  HistoryLog& start() {
    // The new list of lines starts empty and must exist before the log that is given a reference
    // to it.
    memo = std::make_unique<VectorHistoryLines>();
    log = std::make_unique<HistoryLog>(files, clock, *memo);
    log->prepare("/station/");
    return *log;
  }
  std::string file(int seq, const std::string& folder = kMonth, const std::string& day = kDay) {
    return folder + day + "_" + std::to_string(seq) + ".txt";
  }
  // Members are destroyed in reverse order, so the log goes first, before the lines, files and
  // clock it was built on. Keep it last.
  FixedClock clock;
  MemoryFileSystem files;
  std::unique_ptr<VectorHistoryLines> memo;
  std::unique_ptr<HistoryLog> log;
};

}  // namespace

TEST_F(History, FirstLineOfTheDayCreatesFileZeroInTheMonthFolder) {
  HistoryLog& h = start();
  EXPECT_EQ(h.AppDir(), "/station/");
  EXPECT_EQ(h.HistoryDir(), kMonth);
  EXPECT_EQ(h.HistoryDay(), kDay);
  EXPECT_EQ(h.HistoryFileName(), kDay + "_0.txt");
  // The folder exists right after the start, before any line is written. The in-memory file system
  // keeps folder names without the trailing slash that HistoryDir() carries.
  EXPECT_TRUE(files.dirs.count("/station/HistoryDaily/2026/12"));

  h.AppendHistory("00000001,00000002,12.5");

  EXPECT_EQ(files.files.size(), 1u);
  ASSERT_TRUE(files.files.count(file(0)));
  // Spelled out in full instead of using numbered(), so that the helper's own format is checked
  // against the file once.
  EXPECT_EQ(files.files[file(0)], "0001,2026-12-20 09:30:00,00000001,00000002,12.5\r\n");
  EXPECT_EQ(memo->lines(), std::vector<std::string>{numbered(1, "00000001,00000002,12.5")});
}

TEST_F(History, LineThousandAndOneClosesTheFileAndTheNextStartsFileOne) {
  files.makeDirs(kMonth);
  files.files[file(0)] = dayFile(1000);
  HistoryLog& h = start();
  ASSERT_EQ(memo->lines().size(), 1000u);

  h.AppendHistory("00000003,00000004,2");
  // The line that passes 1000 still goes into the old file as number 1001. Only then are the lines
  // cleared and the file number raised, so the next line starts again at 0001.
  auto first = linesOf(files.files[file(0)]);
  ASSERT_EQ(first.size(), 1001u);
  EXPECT_EQ(first.back(), numbered(1001, "00000003,00000004,2"));
  EXPECT_TRUE(memo->lines().empty());
  EXPECT_EQ(h.HistorySeq(), 1);
  EXPECT_EQ(h.HistoryFileName(), kDay + "_1.txt");

  h.AppendHistory("00000005,00000006,3");
  EXPECT_EQ(linesOf(files.files[file(1)]), std::vector<std::string>{numbered(1, "00000005,00000006,3")});
  EXPECT_EQ(linesOf(files.files[file(0)]).size(), 1001u);
}

TEST_F(History, ThousandAppendsOfOneRunRotateOnlyAfterTheThousandAndFirst) {
  HistoryLog& h = start();
  for (int i = 0; i < 1000; ++i) h.AppendHistory("a,b,c");
  EXPECT_EQ(h.HistorySeq(), 0);
  EXPECT_EQ(memo->lines().size(), 1000u);
  h.AppendHistory("a,b,c");
  EXPECT_EQ(h.HistorySeq(), 1);
  EXPECT_EQ(linesOf(files.files[file(0)]).size(), 1001u);
  // Rotation changes only the name; file 1 comes into being with the next line.
  EXPECT_FALSE(files.files.count(file(1)));
}

// Each start() stands for one station start. The second one loads the single line in the file, so
// its own line gets number 2.
TEST_F(History, RestartOnTheSameDayContinuesTheNumbering) {
  start().AppendHistory("00000001,00000002,1");
  start().AppendHistory("00000002,00000003,2");
  EXPECT_EQ(linesOf(files.files[file(0)]),
            (std::vector<std::string>{numbered(1, "00000001,00000002,1"), numbered(2, "00000002,00000003,2")}));
}

// The day's files an earlier run left, the restart, one line appended: the
// line goes to the highest-numbered file with room, else to the next number.
struct RestartCase {
  const char* name;
  std::map<int, int> linesOfFile;  // file number -> lines in it
  int continued;                   // the file the new line goes to
  int lineNumber;                  // that line's number in it
  friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

// History already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class HistoryRestart : public History, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(HistoryRestart, ContinuesTheHighestFileWithRoomAndNeverPassesTheBound) {
  const RestartCase& c = GetParam();
  files.makeDirs(kMonth);
  // The text of each file carries the file's own number, so content that ended up in the wrong
  // file would be noticed.
  for (const auto& [seq, count] : c.linesOfFile) files.files[file(seq)] = dayFile(count, "earlier,run," + std::to_string(seq));
  const auto before = files.files;

  HistoryLog& h = start();
  EXPECT_EQ(h.HistoryFileName(), kDay + "_" + std::to_string(c.continued) + ".txt");
  h.AppendHistory("a,b,new");

  const auto lines = linesOf(files.files[file(c.continued)]);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lineNumber));
  EXPECT_EQ(lines.back(), numbered(c.lineNumber, "a,b,new"));
  // The loop runs over a copy, so looking up a path in the live map may add an entry without
  // disturbing it. A file that had vanished would come back as empty text and fail the comparison.
  for (const auto& [path, content] : before) {
    if (path != file(c.continued)) {
      EXPECT_EQ(files.files[path], content) << path;
    }
  }
  for (const auto& [path, content] : files.files) EXPECT_LE(linesOf(content).size(), 1001u) << path;
}

// A file has room up to 1000 lines: with 1000 the new line becomes number 1001, with 1001 it opens
// the next file. With files 0 and 3 present, the line goes to file 3 as number 8, and the free
// numbers 1 and 2 are not filled.
INSTANTIATE_TEST_SUITE_P(
    History, HistoryRestart,
    ::testing::Values(RestartCase{"FileZeroWithRoom", {{0, 5}}, 0, 6},
                      RestartCase{"FileZeroFull", {{0, 1001}}, 1, 1},
                      RestartCase{"SecondFileWithRoom", {{0, 1001}, {1, 2}}, 1, 3},
                      RestartCase{"BothFull", {{0, 1001}, {1, 1001}}, 2, 1},
                      RestartCase{"GapBeforeTheHighest", {{0, 1001}, {3, 7}}, 3, 8},
                      RestartCase{"FileZeroLastLineBeforeTheBound", {{0, 1000}}, 0, 1001}),
    [](const ::testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

// The second and third start must pass over the full file 0 and find the file 1 begun by the
// first, instead of opening a new file each time.
TEST_F(History, RestartsAfterAFullFileShareTheNextFile) {
  files.makeDirs(kMonth);
  files.files[file(0)] = dayFile(1001);
  start().AppendHistory("a,b,1");
  start().AppendHistory("a,b,2");
  start().AppendHistory("a,b,3");
  EXPECT_EQ(linesOf(files.files[file(0)]).size(), 1001u);
  EXPECT_EQ(linesOf(files.files[file(1)]),
            (std::vector<std::string>{numbered(1, "a,b,1"), numbered(2, "a,b,2"), numbered(3, "a,b,3")}));
  EXPECT_FALSE(files.files.count(file(2)));
}

TEST(HistoryOnDisk, StartupRemovesTheTemporaryFileOfAKilledSave) {
  TempFolder tmp;
  StdFileSystem disk;
  FixedClock clock;
  const std::string month = tmp.path() + "/HistoryDaily/2026/12/";
  const std::string day0 = month + kDay + "_0.txt";
  ASSERT_TRUE(disk.makeDirs(month));
  ASSERT_TRUE(disk.writeFileAtomic(day0, dayFile(2)));
  // What a save killed before its rename leaves: the program is gone.
  const long gone = endedProgram();
  ASSERT_GT(gone, 0);
  // The name of a temporary file carries the number of the program that wrote it. That number
  // decides whether the start may remove the file.
  const std::string stale = day0 + ".tmp" + std::to_string(gone) + "_0";
  // A save of a program that still runs is in its own hands.
  RunningProgram running;
  ASSERT_GT(running.pid, 0);
  const std::string live = month + kDay + "_5.txt.tmp" + std::to_string(running.pid) + "_3";
  writeText(stale, dayFile(3));
  writeText(live, "x");

  VectorHistoryLines memo;
  HistoryLog log(disk, clock, memo);
  log.prepare(tmp.path() + "/");
  EXPECT_FALSE(disk.exists(stale));
  EXPECT_TRUE(disk.exists(live));
  // The leftover holds three lines and the day file two, so a count of 2 shows that the day file
  // was loaded and not the leftover.
  EXPECT_EQ(memo.lines().size(), 2u);
  log.AppendHistory("a,b,c");
  EXPECT_EQ(linesOf(*disk.readFile(day0)).size(), 3u);
}

// Writing and folder creation fail in turn, and neither loses a line. Each save writes all lines
// held in memory, so the third append brings the first two to disk with their numbers and order
// intact.
TEST_F(History, FailedSaveKeepsTheLineForTheNextAppend) {
  HistoryLog& h = start();
  files.failWrites = true;
  h.AppendHistory("00000001,00000002,1");
  EXPECT_FALSE(files.files.count(file(0)));
  files.failWrites = false;
  files.failMakeDirs = true;
  h.AppendHistory("00000002,00000003,2");
  EXPECT_FALSE(files.files.count(file(0)));
  files.failMakeDirs = false;
  h.AppendHistory("00000003,00000004,3");
  EXPECT_EQ(linesOf(files.files[file(0)]),
            (std::vector<std::string>{numbered(1, "00000001,00000002,1"), numbered(2, "00000002,00000003,2"),
                                      numbered(3, "00000003,00000004,3")}));
}

// The file name is fixed until rotation, but the folder is taken from the clock at each append. As
// a save writes all the lines held, January's file contains both, while December's keeps only the
// line saved before midnight.
TEST_F(History, AfterMidnightTheNameStaysAndTheFolderFollowsTheDate) {
  clock.time = {2026, 12, 31, 23, 59, 59};
  HistoryLog& h = start();
  h.AppendHistory("a,b,1");
  clock.time = {2027, 1, 1, 0, 0, 5};
  h.AppendHistory("a,b,2");

  const std::string day = "历史日志2026年12月31日";
  const std::string january = "/station/HistoryDaily/2027/01/";
  EXPECT_EQ(h.HistoryFileName(), day + "_0.txt");
  EXPECT_EQ(h.HistoryDir(), january);
  EXPECT_EQ(linesOf(files.files[file(0, kMonth, day)]),
            std::vector<std::string>{"0001,2026-12-31 23:59:59,a,b,1"});
  EXPECT_EQ(linesOf(files.files[file(0, january, day)]),
            (std::vector<std::string>{"0001,2026-12-31 23:59:59,a,b,1", "0002,2027-01-01 00:00:05,a,b,2"}));
}

TEST_F(History, RotationAfterMidnightStartsTheNewDaysFileZero) {
  clock.time = {2026, 11, 30, 23, 0, 0};
  const std::string november = "/station/HistoryDaily/2026/11/";
  const std::string day = "历史日志2026年11月30日";
  files.makeDirs(november);
  files.files[file(0, november, day)] = dayFile(1000);
  HistoryLog& h = start();
  clock.time = {2026, 12, 1, 0, 10, 0};
  h.AppendHistory("a,b,1001");
  EXPECT_EQ(linesOf(files.files[file(0, "/station/HistoryDaily/2026/12/", day)]).size(), 1001u);
  EXPECT_EQ(h.HistoryFileName(), "历史日志2026年12月01日_0.txt");
  h.AppendHistory("a,b,next");
  EXPECT_EQ(linesOf(files.files["/station/HistoryDaily/2026/12/历史日志2026年12月01日_0.txt"]),
            std::vector<std::string>{"0001,2026-12-01 00:10:00,a,b,next"});
}

// File 1 appears after the start, so the start could not take it into account. A start would
// continue a file with five lines, but a rotation must not: its memory holds none of those lines,
// and a save would replace them.
TEST_F(History, RotationOntoAnEarlierRunsFileMovesToTheNextFreeNumber) {
  files.makeDirs(kMonth);
  files.files[file(0)] = dayFile(1000);
  HistoryLog& h = start();
  // Another program's file of the next number, written while this run goes on.
  const std::string earlier = dayFile(5, "earlier,run,1");
  files.files[file(1)] = earlier;
  h.AppendHistory("a,b,1001");
  h.AppendHistory("a,b,new");
  EXPECT_EQ(files.files[file(1)], earlier);
  EXPECT_EQ(h.HistoryFileName(), kDay + "_2.txt");
  EXPECT_EQ(linesOf(files.files[file(2)]), std::vector<std::string>{numbered(1, "a,b,new")});
}

TEST_F(History, FileThatCouldNotBeLoadedIsKept) {
  struct Case {
    const char* name;
    std::string content;
    bool unreadable;
  };
  // 81H followed by a blank is no GBK character.
  for (const Case& c : {Case{"unreadable", dayFile(3), true}, Case{"not GBK", dayFile(2) + "\x81 x\r\n", false}}) {
    SCOPED_TRACE(c.name);
    // Assigns into the same object, so the log of the previous case, which still refers to it,
    // stays valid until start() replaces it.
    files = MemoryFileSystem{};
    files.makeDirs(kMonth);
    files.files[file(0)] = c.content;
    if (c.unreadable) files.unreadable.insert(file(0));
    HistoryLog& h = start();
    // One bad character rejects the whole file: the two good lines before it are not taken over
    // either.
    EXPECT_TRUE(memo->lines().empty());
    h.AppendHistory("a,b,1");
    // A save now would overwrite lines that were never loaded. So the file stays untouched byte
    // for byte, and the new line opens file 1.
    EXPECT_EQ(files.files[file(0)], c.content);
    EXPECT_EQ(linesOf(files.files[file(1)]), std::vector<std::string>{numbered(1, "a,b,1")});
  }
}

TEST_F(History, LinesAreWrittenAndReadBackAsGbk) {
  start().AppendHistory("中文,表号");
  // 中 D6D0, 文 CEC4, 表 B1ED, 号 BAC5 in GBK.
  EXPECT_EQ(files.files[file(0)], "0001,2026-12-20 09:30:00,\xD6\xD0\xCE\xC4,\xB1\xED\xBA\xC5\r\n");
  // The restart has only the GBK bytes to read, so equal text proves the conversion in both
  // directions.
  start();
  EXPECT_EQ(memo->lines(), std::vector<std::string>{numbered(1, "中文,表号")});
}

// Each character without a GBK form gives one question mark, whatever its length: the four bytes
// of the emoji become a single one. The literals are split because "b" is a hex digit and would
// otherwise be read as part of the escape before it.
TEST(HistoryText, CharactersWithoutGbkAndBrokenUtf8BecomeQuestionMarks) {
  EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji
  EXPECT_EQ(utf8ToGbk("a\xFF" "b"), "a?b");
  std::string back;
  EXPECT_TRUE(gbkToUtf8("\xD6\xD0", back));
  EXPECT_EQ(back, "中");
  EXPECT_FALSE(gbkToUtf8("\xD6", back));  // cut in the middle of a character
}
