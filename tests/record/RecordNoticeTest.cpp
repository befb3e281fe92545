// What the plant outbox tells reaches the status bar: each kind of trouble
// once, a re-send each time, and a refused record never as the connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ExchangeOutcome.h"
#include "record/ProductionRecord.h"
#include "record/RecordOutbox.h"
#include "tests/store/TempFolder.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class ScriptedOutbox : public RecordOutbox {
 public:
  bool unreachable() const override { return unreachable_; }
  std::vector<OutboxNotice> takeNotices() override { return std::exchange(pending, {}); }
  std::vector<OutboxNotice> pending;
  bool unreachable_ = false;
};

ExchangeOutcome anOutcome() {
  ExchangeOutcome o;
  o.protocol = 0;
  o.verdict = ExchangeVerdict::Answered;
  o.command = "btnMeterTest";
  o.addressSent = o.addressAnswered = "00012345";
  o.sentAt = o.endedAt = {2026, 12, 20, 9, 30, 0};
  return o;
}

TEST(RecordOutboxNotices, EachTroubleShowsOnceAndAReSendEachTime) {
  Station station;
  station.show();
  TFrmMain& f = station.f();
  TempFolder folder;
  ScriptedOutbox* outbox = nullptr;
  ProductionRecord::Options o;
  o.path = folder / "r.sqlite";
  o.stationId = "line-3";
  o.server = "host=plant";
  o.makeOutbox = [&](const std::string&, const std::string&, const std::string&, const OutboxReport&) {
    auto made = std::make_unique<ScriptedOutbox>();
    outbox = made.get();
    return made;
  };
  ProductionRecord record(f, o);
  ASSERT_NE(outbox, nullptr);
  auto next = [&](std::vector<OutboxNotice> notices) {
    outbox->pending = std::move(notices);
    for (auto& listener : f.outcomeListeners) listener(anOutcome());
    return f.statusPanels[0];
  };
  using K = OutboxNotice::Kind;
  const std::string refused = std::string(kRecordServerRefused) + "：第 3 条已搁置，bad time";
  EXPECT_EQ(next({{K::Refused, refused}}), refused);
  f.statusPanels[0] = "自检成功";
  // A second refusal, a conflict, a server error: each kind once.
  EXPECT_EQ(next({{K::Refused, refused + "!"}}), "自检成功");
  const std::string conflict = std::string(kRecordServerConflict) + "：第 6 条已搁置";
  EXPECT_EQ(next({{K::Conflict, conflict}}), conflict);
  EXPECT_EQ(next({{K::Conflict, conflict + "!"}}), conflict);
  const std::string resent = std::string(kRecordServerResent) + "：重新发送 5 条";
  EXPECT_EQ(next({{K::Resent, resent}}), resent);
  f.statusPanels[0] = "自检成功";
  EXPECT_EQ(next({{K::Resent, resent}}), resent);  // each time it happens
  // None of it is the connection's fault.
  f.statusPanels[0] = "自检成功";
  EXPECT_EQ(next({}), "自检成功");
  outbox->unreachable_ = true;
  EXPECT_EQ(next({}), kRecordServerUnreachable);
}

}  // namespace
