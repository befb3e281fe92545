/*
 * Keeps a numbered, time-stamped log in files that are rewritten whole from the lines in memory.
 * prepare must run first: it sets the folder, day and sequence number and may load an earlier file
 * to continue. Each AppendHistory then adds a line, saves every line held, and starts a new file
 * once the current one is over the limit. ownedPath_ links these steps: only the path it names may
 * be overwritten, and other existing files are stepped over.
 */
#include "store/HistoryLog.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/GbkText.h"

namespace velmora {

namespace {

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string historyDayOf(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日", t.year, t.month, t.day);
  return std::string("历史日志") + buf;
}

// Pads to four digits, so 7 becomes "0007"; longer numbers are kept whole.
std::string lineNumber(std::size_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

// A final line end adds no empty line, so the count matches the lines written. Carriage returns
// are dropped because saving adds them again.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

HistoryLog::HistoryLog(FileSystem& files, Clock& clock, HistoryLines& logMemo)
    : files_(files), clock_(clock), logMemo_(logMemo) {}

// HistoryDir_ changes only when all three folders exist, so a failure leaves the previous folder
// in use.
bool HistoryLog::enterMonthFolder(const LocalDateTime& now) {
  const std::string root = AppDir_ + "HistoryDaily/";
  const std::string year = root + std::to_string(now.year) + "/";
  const std::string month = year + twoDigits(now.month) + "/";
  if (!files_.makeDirs(root) || !files_.makeDirs(year) || !files_.makeDirs(month)) return false;
  HistoryDir_ = month;
  return true;
}

void HistoryLog::setFileName() { HistoryFileName_ = HistoryDay_ + "_" + std::to_string(HistorySeq_) + ".txt"; }

// The name must be rebuilt after each step, since currentPath reads the name and not the number;
// otherwise the loop would test the same file forever.
void HistoryLog::skipToFreeNumber() {
  while (files_.exists(currentPath())) {
    ++HistorySeq_;
    setFileName();
  }
}

int HistoryLog::highestNumberOfDay() const {
  const std::string head = HistoryDay_ + "_";
  const std::string tail = ".txt";
  int highest = -1;
  for (const std::string& name : files_.listFiles(HistoryDir_)) {
    // The name must be longer than head and tail together, which guarantees at least one character
    // for the number.
    if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    // Six digits at most keeps std::stoi within int range.
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // "_01" is not the name this log gives file 1.
    if (digits.size() > 1 && digits[0] == '0') continue;
    highest = std::max(highest, std::stoi(digits));
  }
  return highest;
}

void HistoryLog::prepare(const std::string& appDir) {
  AppDir_ = appDir;
  const LocalDateTime now = clock_.now();
  // The month folder is still the right one when creating it fails.
  if (!enterMonthFolder(now)) {
    HistoryDir_ = AppDir_ + "HistoryDaily/" + std::to_string(now.year) + "/" + twoDigits(now.month) + "/";
  }
  HistoryDay_ = historyDayOf(now);
  // A save killed between its temporary file and the rename left the
  // temporary file; nothing else ever removes it.
  files_.removeStaleTemporaryFiles(HistoryDir_);

  // The day's highest-numbered file is continued while it has room; a full
  // one (or one that cannot be loaded) is kept and the next number begins.
  HistorySeq_ = std::max(0, highestNumberOfDay());
  setFileName();
  ownedPath_.clear();
  const std::string path = currentPath();
  if (!files_.exists(path)) return;
  std::string text;
  const auto raw = files_.readFile(path);
  // A file of exactly 1000 lines is still continued; its next append makes 1001 and triggers the
  // rotation.
  if (raw && gbkToUtf8(*raw, text) && splitLines(text).size() <= kMaxLinesBeforeRotation) {
    logMemo_.setLines(splitLines(text));
    ownedPath_ = path;
    return;
  }
  logMemo_.clearLines();
  ++HistorySeq_;
  setFileName();
}

void HistoryLog::AppendHistory(const std::string& text) {
  const LocalDateTime now = clock_.now();
  logMemo_.addLine(lineNumber(logMemo_.lines().size() + 1) + "," + formatTimeStamp(now) + "," + text);

  // A failure leaves the lines in logMemo for the next append to save.
  if (!enterMonthFolder(now)) return;
  // When the path is not the owned one, as after a rotation or a change of month folder, an
  // existing file there must not be overwritten.
  if (currentPath() != ownedPath_) skipToFreeNumber();

  std::string content;
  for (const std::string& line : logMemo_.lines()) content += line + "\r\n";
  const std::optional<std::string> gbk = utf8ToGbk(content);
  if (!gbk || !files_.writeFileAtomic(currentPath(), *gbk)) return;
  ownedPath_ = currentPath();

  if (logMemo_.lines().size() > kMaxLinesBeforeRotation) {
    HistoryDay_ = historyDayOf(now);
    // The file name begins with its day, so a match means the full file is from today and the
    // number goes up; on a new day numbering restarts at 0.
    if (HistoryFileName_.rfind(HistoryDay_, 0) == 0) {
      ++HistorySeq_;
    } else {
      HistorySeq_ = 0;
    }
    setFileName();
    logMemo_.clearLines();
    // With no owned path, the next append has to look for a free number before it writes.
    ownedPath_.clear();
  }
}

}  // namespace velmora
