#pragma once
// The daily history of address changes: HistoryDaily/<year>/<month>/
// "历史日志YYYY年MM月DD日_<n>.txt", numbered comma-separated lines, the
// current file's lines held in logMemo and rewritten whole at each append.
//
// Files are written in GBK with CRLF line ends, as the Windows tools of the
// line read them; file names are UTF-8. A file that holds lines this run
// did not load (an earlier run's file of the same number, a file that could
// not be read) is never overwritten: the log moves on to the next free
// number of the day.
#include <cstddef>
#include <string>

namespace velmora {

class Clock;
class Control;
class FileSystem;
struct LocalDateTime;

class HistoryLog {
 public:
  HistoryLog(FileSystem& files, Clock& clock, Control& logMemo);

  // Start-up: folders, the day's file name, the day's file 0 loaded.
  void prepare(const std::string& appDir);
  // Appends one numbered, time-stamped line carrying text and saves the file.
  void AppendHistory(const std::string& text);

  const std::string& AppDir() const { return AppDir_; }
  const std::string& HistoryDir() const { return HistoryDir_; }
  const std::string& HistoryDay() const { return HistoryDay_; }
  const std::string& HistoryFileName() const { return HistoryFileName_; }
  int HistorySeq() const { return HistorySeq_; }

  // A file more than this many lines long is closed and the next starts.
  static constexpr std::size_t kMaxLinesBeforeRotation = 1000;

 private:
  // Creates the year and month folders of today; false when that fails.
  bool enterMonthFolder(const LocalDateTime& now);
  void setFileName();
  std::string currentPath() const { return HistoryDir_ + HistoryFileName_; }
  // Moves HistorySeq on while the file of that number already exists.
  void skipToFreeNumber();

  FileSystem& files_;
  Clock& clock_;
  Control& logMemo_;
  std::string AppDir_, HistoryDir_, HistoryDay_, HistoryFileName_;
  int HistorySeq_ = 0;
  // The file whose whole content logMemo holds (loaded or written by this
  // run); any other existing file is someone else's and is kept.
  std::string ownedPath_;
};

}  // namespace velmora
