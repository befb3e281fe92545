#pragma once
// The line trace: one line per frame of the frame log, in a text file,
//   YYYY-MM-DD HH:MM:SS.mmm TX|RX page hex outcome
// (UTF-8, LF), so that a trace of the station and velmora-sim's own lines
// of the same line can be laid side by side. The outcome is the exchange's
// ("answered", "timeout", ...) or "stray" for bytes of no exchange, so a
// frame's line is written once its exchange has ended (a stray frame's once
// the next frame began, since more bytes may join it); the lines stay in the
// order of the frames.
#include <deque>
#include <functional>
#include <string>

#include "model/FrameLog.h"
#include "platform/AppendFile.h"

namespace velmora {

class TFrmMain;

// A frame's line, without its line end.
std::string traceLine(const LineFrame& frame, const std::string& page);

class FrameTrace : public FrameLogListener {
 public:
  // The file a frame of that time goes to: one fixed file, or one per day.
  using PathFor = std::function<std::string(const LocalDateTime& at)>;

  // Listens to f's frame log until destroyed; the lines name the frames'
  // pages by their tab names (ts645).
  FrameTrace(TFrmMain& f, PathFor pathFor);
  ~FrameTrace() override;
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // Writes every frame still held, an open exchange's as "open".
  void flush();
  // A file could not be opened or written (the lines of that time are lost).
  bool failed() const { return failed_; }

  void frameAdded(const LineFrame& frame) override;
  void frameGrew(const LineFrame& frame) override;
  void exchangeEnded(unsigned exchange, ExchangeVerdict verdict, std::uint64_t firstSeq,
                     std::uint64_t lastSeq) override;
  void framesDropped(std::uint64_t) override {}

 private:
  void writeFinished(bool all);
  void write(const LineFrame& frame);

  TFrmMain& f_;
  PathFor pathFor_;
  std::deque<LineFrame> pending_;
  AppendFile file_;
  bool failed_ = false;
};

// The daily trace beside the history: HistoryDaily/<year>/<month>/
// 通讯跟踪YYYY年MM月DD日.txt under appDir, its folders made where missing.
FrameTrace::PathFor dailyTraceBesideHistory(TFrmMain& f);

}  // namespace velmora
