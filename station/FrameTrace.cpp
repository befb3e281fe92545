/*
 * Queues copies of the frames the log announces and appends each to a text file once its outcome
 * is settled. frameAdded, frameGrew and exchangeEnded update the queue; writeFinished empties it
 * from the front, so an unfinished frame holds back all behind it and the file keeps the log's
 * order. The path is asked for at each write, which is how a daily trace changes files.
 */
#include "station/FrameTrace.h"

#include <cstdio>

#include "model/FrmMain.h"
#include "platform/Version.h"
#include "store/SettingsLocation.h"

namespace velmora {

std::string traceLine(const LineFrame& frame, const std::string& page) {
  std::string hex = hexText(frame.bytes);
  if (!hex.empty()) hex.pop_back();
  return formatTimeStampMs(frame.at) + (frame.tx ? " TX " : " RX ") + page + " " + hex + " " +
         frameOutcomeName(frame);
}

std::string traceHeading(const std::string& program) { return "# " + program + " " + std::string(stationVersion()); }

FrameTrace::FrameTrace(TFrmMain& f, PathFor pathFor, FrameTraceOptions options)
    : f_(f), pathFor_(std::move(pathFor)), options_(std::move(options)) {
  f_.frames.addListener(this);
}

FrameTrace::~FrameTrace() {
  // Unregistered before the last flush, so no callback reaches a trace being destroyed. The window
  // f must outlive the trace.
  f_.frames.removeListener(this);
  flush();
}

void FrameTrace::flush() { writeFinished(true); }

void FrameTrace::frameAdded(const LineFrame& frame) {
  pending_.push_back(frame);
  writeFinished(false);
}

void FrameTrace::frameGrew(const LineFrame& frame) {
  // Only the newest frame can grow. One already written has left the queue, and its growth is
  // ignored.
  if (!pending_.empty() && pending_.back().seq == frame.seq) pending_.back().bytes = frame.bytes;
}

void FrameTrace::exchangeEnded(unsigned exchange, ExchangeVerdict verdict, std::uint64_t, std::uint64_t) {
  for (LineFrame& p : pending_) {
    if (p.exchange == exchange) {
      p.ended = true;
      p.verdict = verdict;
    }
  }
  writeFinished(false);
}

void FrameTrace::writeFinished(bool all) {
  bool wrote = false;
  while (!pending_.empty()) {
    const LineFrame& front = pending_.front();
    // A stray frame may still grow while it is the newest.
    const bool final = all || (front.ended && (front.exchange != 0 || pending_.size() > 1));
    if (!final) break;
    write(front);
    pending_.pop_front();
    wrote = true;
  }
  // Flushed once per batch, not per frame. The file may be closed here, since a failed open in
  // write closes it.
  if (wrote && file_.isOpen() && !file_.flush()) fail(file_.path());
}

void FrameTrace::write(const LineFrame& frame) {
  const std::string path = pathFor_(frame.at);
  if (!file_.isOpen() || file_.path() != path) {
    if (!file_.open(path) || !file_.append(traceHeading(options_.program) + "\n")) {
      fail(path);
      // Tried again with the next frame (a folder made, a disk emptied).
      file_.close();
      return;
    }
  }
  const ProtocolPage* page = f_.pageForProtocol(frame.protocol);
  const std::string name = page && page->page ? page->page->name() : "-";
  if (!file_.append(traceLine(frame, name) + "\n")) fail(path);
}

// Said once: a file that cannot be written fails at every frame, and the
// station keeps testing meanwhile.
void FrameTrace::fail(const std::string& path) {
  // failed_ is never reset, so later failures stay silent even after writing has worked again.
  if (failed_) return;
  failed_ = true;
  const std::string text = std::string(kTraceCannotWrite) + "：" + path + "：" + folderErrorText(file_.error());
  f_.statusPanels[0] = text;
  f_.StatusBar1.touch();
  if (options_.report) options_.report(text);
}

FrameTrace::PathFor dailyTraceBesideHistory(TFrmMain& f) {
  return [&f, made = std::string()](const LocalDateTime& at) mutable {
    char month[32], day[64];
    std::snprintf(month, sizeof month, "HistoryDaily/%04d/%02d", at.year, at.month);
    std::snprintf(day, sizeof day, "/通讯跟踪%04d年%02d月%02d日.txt", at.year, at.month, at.day);
    const std::string folder = f.platform.appDir + month;
    // The folders are looked at once a month, not at every frame.
    if (made != folder && f.platform.files.makeDirs(folder)) made = folder;
    return folder + day;
  };
}

}  // namespace velmora
