#include "record/ProductionRecord.h"

#include <exception>

#include "model/ExchangeOutcome.h"
#include "model/FrmMain.h"
#include "record/HostName.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "store/KorvRegini.h"

namespace velmora {

RecordSettings readRecordSettings(TFrmMain& f) {
  RecordSettings out;
  try {
    TKorvRegini s(f.platform.ini, f.platform.registry, f.platform.dialogs);
    s.SaveToINI = true;
    s.SaveNewKey = false;
    s.INIFile = f.platform.settingsFile;
    s.Open();
    if (!s.IsOpen()) return out;
    if (s.ValueExists("Record", "StationId")) out.stationId = s.ReadString("Record", "StationId", "");
    if (s.ValueExists("Record", "Server")) out.server = s.ReadString("Record", "Server", "");
    s.Close();
  } catch (const std::exception&) {
    // An unreadable settings file is reported by the start-up itself.
  }
  return out;
}

ProductionRecord::ProductionRecord(TFrmMain& f, Options options) : f_(f), options_(std::move(options)) {
  if (options_.stationId.empty()) options_.stationId = hostName();
  try {
    writer_ = std::make_unique<RecordWriter>(std::make_unique<RecordDatabase>(options_.path));
  } catch (const std::exception& e) {
    openError_ = e.what();
  }
  if (writer_ && !options_.server.empty() && options_.makeOutbox) {
    outbox_ = options_.makeOutbox(options_.path, options_.server, options_.stationId, options_.report);
  }
  listener_ = f_.outcomeListeners.size();
  f_.outcomeListeners.emplace_back([this](const ExchangeOutcome& o) { onOutcome(o); });
}

ProductionRecord::~ProductionRecord() {
  // The window may outlive the record: its listener then does nothing.
  if (listener_ < f_.outcomeListeners.size()) f_.outcomeListeners[listener_] = [](const ExchangeOutcome&) {};
  outbox_.reset();
  writer_.reset();
}

void ProductionRecord::flush() {
  if (writer_) writer_->flush();
}

std::unique_ptr<RecordDatabase> ProductionRecord::openReader() const {
  return std::make_unique<RecordDatabase>(options_.path, RecordDatabase::Mode::ReadOnly);
}

RecordEntry ProductionRecord::entryOf(const ExchangeOutcome& o) const {
  RecordEntry e;
  const int offset = options_.utcOffset ? options_.utcOffset(o.sentAt) : 0;
  e.timeUtc = utcTimeText(o.sentAt, offset);
  e.utcOffsetMinutes = offset;
  e.localTime = formatTimeStamp(o.sentAt);
  e.stationId = options_.stationId;
  e.protocol = o.protocol;
  e.command = o.command;
  e.automatic = o.automatic;
  e.listEntry = o.listEntry;
  e.addressSent = o.addressSent;
  e.addressAnswered = o.addressAnswered;
  e.outcome = verdictName(o.verdict);
  e.request = o.request;
  e.answer = o.answer;
  e.durationMs = o.durationMs;
  e.values = o.values;
  if (const ProtocolPage* page = f_.pageForProtocol(o.protocol)) {
    if (page->page) e.page = page->page->name();
    if (e.values.empty()) {
      auto shown = [](const Control& c) { return c.kind() == ControlKind::Label ? c.caption() : c.text(); };
      // The status as the operator saw it; the values only with an
      // accepted answer (otherwise they are the previous meter's).
      if (page->statusLabel) e.values.emplace_back(page->statusLabel->name(), shown(*page->statusLabel));
      if (o.verdict == ExchangeVerdict::Answered) {
        for (const Control* c : page->recordedValues) {
          // A hidden one (a wheel the meter type lacks) shows nothing.
          if (c->visible()) e.values.emplace_back(c->name(), shown(*c));
        }
      }
    }
  }
  return e;
}

void ProductionRecord::sayOnce(bool& said, const char* text) {
  if (said) return;
  said = true;
  f_.statusPanels[0] = text;
  touchModel();
}

void ProductionRecord::onOutcome(const ExchangeOutcome& o) {
  if (!writer_) {
    sayOnce(saidCannotWrite_, kRecordCannotWrite);
    return;
  }
  writer_->submit(entryOf(o));
  // The writer tells of a failed batch afterwards: the next outcome says it.
  if (writer_->failed()) sayOnce(saidCannotWrite_, kRecordCannotWrite);
  if (!outbox_) return;
  // Each kind of trouble once; a re-send each time it happens.
  for (const OutboxNotice& n : outbox_->takeNotices()) {
    switch (n.kind) {
      case OutboxNotice::Kind::Refused: sayOnce(saidRefused_, n.text.c_str()); break;
      case OutboxNotice::Kind::Conflict: sayOnce(saidConflict_, n.text.c_str()); break;
      case OutboxNotice::Kind::ServerError: sayOnce(saidServerError_, n.text.c_str()); break;
      case OutboxNotice::Kind::Resent:
        f_.statusPanels[0] = n.text;
        touchModel();
        break;
    }
  }
  if (outbox_->unreachable()) sayOnce(saidUnreachable_, kRecordServerUnreachable);
}

}  // namespace velmora
