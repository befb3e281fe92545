#pragma once
// The daily history of address changes: HistoryDaily/<year>/<month>/
// "历史日志YYYY年MM月DD日_<n>.txt", numbered comma-separated lines, the
// current file's lines held in logMemo and rewritten whole at each append.
#include <string>

namespace velmora {

class Clock;
class Control;
class FileSystem;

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

 private:
  FileSystem& files_;
  Clock& clock_;
  Control& logMemo_;
  std::string AppDir_, HistoryDir_, HistoryDay_, HistoryFileName_;
  int HistorySeq_ = 0;
};

}  // namespace velmora
