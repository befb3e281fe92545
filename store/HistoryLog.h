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
#include <vector>

namespace velmora {

class Clock;
class FileSystem;
struct LocalDateTime;

// Where the current file's lines are held and shown (the window's logMemo).
class HistoryLines {
 public:
  virtual ~HistoryLines() = default;
  virtual const std::vector<std::string>& lines() const = 0;
  virtual void setLines(std::vector<std::string> lines) = 0;
  virtual void addLine(const std::string& line) = 0;
  virtual void clearLines() = 0;
};

// Lines held in memory only.
class VectorHistoryLines : public HistoryLines {
 public:
  const std::vector<std::string>& lines() const override { return lines_; }
  void setLines(std::vector<std::string> lines) override { lines_ = std::move(lines); }
  void addLine(const std::string& line) override { lines_.push_back(line); }
  void clearLines() override { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class HistoryLog {
 public:
  HistoryLog(FileSystem& files, Clock& clock, HistoryLines& logMemo);

  // Start-up: folders, stale temporary files removed, the day's
  // highest-numbered file loaded when it has room, else the next number.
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
  // The highest number of today's files in the month folder, -1 for none.
  int highestNumberOfDay() const;
  // Moves HistorySeq on while the file of that number already exists.
  void skipToFreeNumber();

  FileSystem& files_;
  Clock& clock_;
  HistoryLines& logMemo_;
  std::string AppDir_, HistoryDir_, HistoryDay_, HistoryFileName_;
  int HistorySeq_ = 0;
  // The file whose whole content logMemo holds (loaded or written by this
  // run); any other existing file is someone else's and is kept.
  std::string ownedPath_;
};

}  // namespace velmora
