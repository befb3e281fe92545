#pragma once
// The line trace: one line per frame of the frame log, in a text file,
//   YYYY-MM-DD HH:MM:SS.mmm TX|RX page hex outcome
// (UTF-8, LF), so that a trace of the station and velmora-sim's own lines
// of the same line can be laid side by side. The outcome is the exchange's
// ("answered", "timeout", ...) or "stray" for bytes of no exchange, so a
// frame's line is written once its exchange has ended (a stray frame's once
// the next frame began, since more bytes may join it); the lines stay in the
// order of the frames. Each time the trace opens its file (a new one, or
// one a run before wrote), it first writes a comment line with the program
// and its version, "# velmora-cli 1.1.0+g1a2b3c4"; readers of a trace skip
// the lines that begin with "#".
#include <deque>
#include <functional>
#include <string>

#include "model/FrameLog.h"
#include "platform/AppendFile.h"

namespace velmora {

class TFrmMain;

// A frame's line, without its line end.
std::string traceLine(const LineFrame& frame, const std::string& page);
// The comment line that opens a program's part of a trace file: "# " and
// what the program's --version prints, without its line end.
std::string traceHeading(const std::string& program);
// Said once when the trace's file cannot be written; the reason follows.
inline constexpr const char* kTraceCannotWrite = "通讯跟踪无法写入";

struct FrameTraceOptions {
  std::string program = "velmora";  // named with its version in each file's heading
  // Told (besides the status bar) the first time the file cannot be
  // opened or written, with the station's text, the file and the reason.
  std::function<void(const std::string& text)> report;
};

class FrameTrace : public FrameLogListener {
 public:
  // The file a frame of that time goes to: one fixed file, or one per day.
  using PathFor = std::function<std::string(const LocalDateTime& at)>;

  // Listens to f's frame log until destroyed; the lines name the frames'
  // pages by their tab names (ts645).
  FrameTrace(TFrmMain& f, PathFor pathFor, FrameTraceOptions options = {});
  ~FrameTrace() override;
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // Writes every frame still held, an open exchange's as "open".
  void flush();
  // A file could not be opened or written (the lines of that time are lost;
  // the trace tries again with the next frame, and the station goes on).
  // The first failure is said in the status bar and told to the report.
  bool failed() const { return failed_; }

  void frameAdded(const LineFrame& frame) override;
  void frameGrew(const LineFrame& frame) override;
  void exchangeEnded(unsigned exchange, ExchangeVerdict verdict, std::uint64_t firstSeq,
                     std::uint64_t lastSeq) override;
  void framesDropped(std::uint64_t) override {}

 private:
  void writeFinished(bool all);
  void write(const LineFrame& frame);
  void fail(const std::string& path);

  TFrmMain& f_;
  PathFor pathFor_;
  FrameTraceOptions options_;
  std::deque<LineFrame> pending_;
  AppendFile file_;
  bool failed_ = false;
};

// The daily trace beside the history: HistoryDaily/<year>/<month>/
// 通讯跟踪YYYY年MM月DD日.txt under appDir, its folders made where missing.
FrameTrace::PathFor dailyTraceBesideHistory(TFrmMain& f);

}  // namespace velmora
