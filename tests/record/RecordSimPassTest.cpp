// The record of list passes against the simulated meters, on virtual time:
// a good, a silent and a corrupt meter give one record each, with the bytes
// that were on the line, and an automatic soak writes one record per request
// the simulator counted.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "model/FrmMain.h"
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "tests/store/TempFolder.h"
#include "tests/support/SimStation.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

sim::SimConfig goodSilentAndCorrupt() {
  sim::SimConfig config;
  sim::InternalMeterConfig good;
  good.address = "00000001";
  good.reading = 1234;
  sim::InternalMeterConfig silent = good;
  silent.address = "00000002";
  silent.faults.silentEvery = 1;
  sim::InternalMeterConfig corrupt = good;
  corrupt.address = "00000003";
  corrupt.faults.corruptEvery = 1;
  config.devices = {good, silent, corrupt};
  return config;
}

// What the station wrote: the wake-up preamble the meter skips, then the
// frame the meter heard.
::testing::AssertionResult wroteFrame(const Bytes& written, const Bytes& heard) {
  const Bytes preamble{0xFE, 0xFE, 0xFE};
  Bytes expected = preamble;
  expected.insert(expected.end(), heard.begin(), heard.end());
  if (written == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wrote " << hexText(written) << ", heard " << hexText(heard);
}

class RecordedPass : public ::testing::Test {
 protected:
  RecordedPass() : st(goodSilentAndCorrupt()) {
    ProductionRecord::Options o;
    o.path = folder / "velmora-record.sqlite";
    o.stationId = "sim";
    o.utcOffset = [](const LocalDateTime&) { return 480; };
    record = std::make_unique<ProductionRecord>(st.f(), o);
    TFrmMain& f = st.f();
    f.ckAssignSelectedMeterList.setChecked(true);
    for (int i = 0; i < 25; ++i) f.cklbMeterList.setItemChecked(i, i < 3);
    st.dialogs.answerOk = true;
  }
  std::vector<RecordEntry> records() {
    record->flush();
    RecordDatabase db(record->path(), RecordDatabase::Mode::ReadOnly);
    return db.after(0, 1000000);
  }

  TempFolder folder;
  SimStation st;
  std::unique_ptr<ProductionRecord> record;
};

TEST_F(RecordedPass, ASilentMeterGivesOneFailedRecordAmongGoodOnes) {
  st.f().click(internalControls(st.f()).btnReadMeter);
  const auto rows = records();
  ASSERT_EQ(rows.size(), 3u);
  const auto& answers = st.sim().answers();
  ASSERT_EQ(answers.size(), 2u);  // the silent meter put nothing on the line

  EXPECT_EQ(rows[0].listEntry, 1);
  EXPECT_EQ(rows[0].addressSent, "00000001");
  EXPECT_EQ(rows[0].outcome, "answered");
  EXPECT_EQ(rows[0].command, "btnReadMeter");
  EXPECT_FALSE(rows[0].automatic);
  EXPECT_TRUE(wroteFrame(rows[0].request, answers[0].reply.request));
  EXPECT_EQ(rows[0].answer, answers[0].reply.bytes);
  std::map<std::string, std::string> shown(rows[0].values.begin(), rows[0].values.end());
  EXPECT_EQ(shown["lblValue"], "1234");
  EXPECT_EQ(shown["lblStatus"], "读表成功");

  EXPECT_EQ(rows[1].listEntry, 2);
  EXPECT_EQ(rows[1].addressSent, "00000002");
  EXPECT_EQ(rows[1].outcome, "timeout");
  EXPECT_EQ(rows[1].addressAnswered, "");
  EXPECT_TRUE(rows[1].answer.empty());
  // The same request as the good meter's but for the address.
  EXPECT_EQ(rows[1].request.size(), rows[0].request.size());
  EXPECT_NE(rows[1].request, rows[0].request);

  EXPECT_EQ(rows[2].addressSent, "00000003");
  EXPECT_EQ(rows[2].outcome, "corrupt");
  EXPECT_TRUE(wroteFrame(rows[2].request, answers[1].reply.request));
  EXPECT_EQ(rows[2].answer, answers[1].reply.bytes);
  for (const auto& r : rows) EXPECT_GT(r.durationMs, 0) << r.addressSent;
}

TEST_F(RecordedPass, AnAutomaticSoakWritesOneRecordPerRequest) {
  TFrmMain& f = st.f();
  f.cbxTest.setChecked(true);
  f.click(f.cbxTest);
  st.loop.runFor(10 * 60 * 1000);
  f.cbxTest.setChecked(false);
  f.click(f.cbxTest);
  st.loop.runFor(5000);
  const auto rows = records();
  const auto& answers = st.sim().answers();
  std::size_t answered = 0, corrupt = 0, timedOut = 0;
  std::vector<Bytes> heard;  // requests with an answer on the line, in order
  for (const auto& r : rows) {
    EXPECT_TRUE(r.automatic);
    if (r.outcome == "answered") ++answered;
    else if (r.outcome == "corrupt") ++corrupt;
    else if (r.outcome == "timeout") ++timedOut;
    else ADD_FAILURE() << r.outcome;
    if (r.outcome != "timeout") heard.push_back(r.request);
  }
  ASSERT_GT(rows.size(), 300u);
  RecordProperty("records", static_cast<int>(rows.size()));
  EXPECT_EQ(answered + corrupt, answers.size());
  // The simulator's own count of the requests its meters took in.
  EXPECT_EQ(static_cast<int>(rows.size()), st.sim().bus().tally().requests);
  EXPECT_EQ(static_cast<int>(answered), st.sim().bus().tally().goodAnswers);
  EXPECT_EQ(answered, corrupt);
  EXPECT_EQ(timedOut, answered);
  for (std::size_t i = 0; i < heard.size() && i < answers.size(); ++i) {
    ASSERT_TRUE(wroteFrame(heard[i], answers[i].reply.request)) << i;
  }
  EXPECT_EQ(record->writer()->lost(), 0u);
}

}  // namespace
