#include "record/ProductionRecord.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <chrono>
#include <thread>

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
    // Returns both settings empty, which means the host name as station id and no server.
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
  std::unique_ptr<RecordDatabase> db;
  try {
    db = openFile("");
  } catch (const std::exception& e) {
    // Tried again with the first record, and with each one after while it fails.
    openError_ = e.what();
  }
  RecordWriter::Options w;
  w.reopen = [this](const std::string& why) { return openFile(why); };
  writer_ = std::make_unique<RecordWriter>(std::move(db), std::move(w));
  // A file set aside at start-up is told at once (the runner's standard
  // error) and again when the testing begins (the status bar).
  if (options_.report) {
    std::lock_guard lock(noticeMutex_);
    for (Notice& n : notices_) {
      options_.report(n.text);
      n.reported = true;
    }
  }
  if (writer_->isOpen() && !options_.server.empty() && options_.makeOutbox) {
    outbox_ = options_.makeOutbox(options_.path, options_.server, options_.stationId, options_.report);
  }
  listener_ = f_.outcomeListeners.size();
  f_.outcomeListeners.emplace_back([this](const ExchangeOutcome& o) { onOutcome(o); });
  testListener_ = f_.meterTestListeners.size();
  f_.meterTestListeners.emplace_back([this](const MeterTest& t) { onMeterTest(t); });
}

ProductionRecord::~ProductionRecord() {
  // The window may outlive the record: its listener then does nothing.
  if (listener_ < f_.outcomeListeners.size()) f_.outcomeListeners[listener_] = [](const ExchangeOutcome&) {};
  if (testListener_ < f_.meterTestListeners.size()) f_.meterTestListeners[testListener_] = [](const MeterTest&) {};
  outbox_.reset();
  writer_.reset();
}

namespace {

std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

LocalDateTime computerLocalTime() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

bool ProductionRecord::open() const { return writer_ && writer_->isOpen(); }

std::string ProductionRecord::asideName(const std::string& word) const {
  const LocalDateTime t = options_.now ? options_.now() : computerLocalTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  const std::string base = options_.path + "." + word + "-" + stamp;
  std::string name = base;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(fsPath(name), ec); ++n) name = base + "-" + std::to_string(n);
  return name;
}

std::error_code ProductionRecord::renameToSetAside(const std::string& from, const std::string& to) {
  std::error_code ec;
  for (int tries = 1, waitMs = kSetAsideFirstWaitMs;; ++tries, waitMs *= 2) {
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (!ec || tries == kSetAsideTries) return ec;
    if (options_.waitToSetAside) {
      options_.waitToSetAside(waitMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
  }
}

std::unique_ptr<RecordDatabase> ProductionRecord::openFile(const std::string& unusableWhy) {
  std::string why = unusableWhy, word = "damaged";
  if (why.empty()) {
    try {
      return std::make_unique<RecordDatabase>(options_.path);
    } catch (const RecordError& e) {
      if (!e.unusable()) throw;
      why = e.what();
      word = e.unusableWord();
    }
  }
  // Kept under a name that says why, with its journal: a record file is
  // never deleted, and the new file must not take the old journal.
  const std::string aside = asideName(word);
  if (const std::error_code ec = renameToSetAside(options_.path, aside)) {
    throw RecordError("record: " + why + "; it cannot be set aside: " + ec.message());
  }
  std::vector<std::string> moved{""};
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    if (!std::filesystem::exists(fsPath(options_.path + suffix), ignored)) continue;
    if (const std::error_code ec = renameToSetAside(options_.path + suffix, aside + suffix)) {
      // Left beside a new file, the old journal would be read into it:
      // what was moved goes back, and the file stays as it was.
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        std::filesystem::rename(fsPath(aside + *it), fsPath(options_.path + *it), ignored);
      }
      throw RecordError("record: " + why + "; it cannot be set aside: " + suffix + ": " + ec.message());
    }
    moved.emplace_back(suffix);
  }
  auto db = std::make_unique<RecordDatabase>(options_.path);
  {
    std::lock_guard lock(noticeMutex_);
    notices_.push_back(Notice{std::string(kRecordSetAside) + "（" + why + "），已另存为" +
                       aside.substr(aside.find_last_of("/\\") + 1) + "，新记录写入新文件"});
  }
  noticePending_ = true;
  return db;
}

void ProductionRecord::tellPending() {
  std::vector<Notice> told;
  {
    std::lock_guard lock(noticeMutex_);
    told.swap(notices_);
    noticePending_ = false;
  }
  for (const Notice& n : told) {
    f_.statusPanels[0] = n.text;
    if (options_.report && !n.reported) options_.report(n.text);
  }
  if (!told.empty()) touchModel();
}

void ProductionRecord::flush() {
  if (writer_) writer_->flush();
}

// Opens its own read-only connection and does not depend on writer_.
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
  // Read now: the outcome is told while its meter test is still under way.
  e.meterTest = f_.state.CurrentMeterTest;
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

// Each message has its own flag, passed by reference, but they share one panel, so a later message
// replaces the earlier one.
void ProductionRecord::sayOnce(bool& said, const char* text) {
  if (said) return;
  said = true;
  f_.statusPanels[0] = text;
  touchModel();
}

void ProductionRecord::sayCannotWrite() {
  if (saidCannotWrite_) return;
  // The writer's last failure, or why the file could not be opened at
  // start-up: a folder made read-only, a full disk, a file held elsewhere.
  std::string why = writer_ ? writer_->lastError() : std::string();
  if (why.empty()) why = openError_;
  const std::string text = why.empty() ? std::string(kRecordCannotWrite) : std::string(kRecordCannotWrite) + "（" + why + "）";
  sayOnce(saidCannotWrite_, text.c_str());
  if (options_.report) options_.report(text);
}

void ProductionRecord::onOutcome(const ExchangeOutcome& o) {
  const bool couldNotOpen = !writer_->isOpen();
  writer_->submit(entryOf(o));
  // The writer tells of a failed batch afterwards: the next outcome says it.
  if (couldNotOpen || writer_->failed()) sayCannotWrite();
  // A file set aside (at start-up, or found damaged since) says why.
  if (noticePending_.load(std::memory_order_relaxed)) tellPending();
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

void ProductionRecord::onMeterTest(const MeterTest& t) {
  if (!writer_) {
    sayCannotWrite();
    return;
  }
  RecordEntry e;
  const int offset = options_.utcOffset ? options_.utcOffset(t.start) : 0;
  e.timeUtc = utcTimeText(t.start, offset);
  e.utcOffsetMinutes = offset;
  e.localTime = formatTimeStamp(t.start);
  e.stationId = options_.stationId;
  e.meterTestRow = std::make_shared<const MeterTest>(t);
  writer_->submit(std::move(e));
}

}  // namespace velmora
