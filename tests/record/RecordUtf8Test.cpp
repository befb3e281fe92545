// Every text the record keeps is UTF-8 a server's text column takes: GBK
// converted, anything else with the bad bytes shown as U+FFFD.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "record/MeterTestRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordText.h"
#include "tests/record/RecordFixtures.h"
#include "tests/store/TempFolder.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const std::string kGbkValveOpen = "\xB7\xA7\xBF\xAA";  // "阀开" in GBK
const std::string kBad = "\xEF\xBF\xBD";               // U+FFFD

TEST(RecordUtf8, EveryTextBecomesUtf8ThatShowsWhatWasLost) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::vector<Case> cases{
      {"UTF-8 as it is", "读表成功 00012345", "读表成功 00012345"},
      {"GBK converted", "line-" + kGbkValveOpen, "line-阀开"},
      {"GBK between UTF-8", "三号线-" + kGbkValveOpen + " ok", "三号线-阀开 ok"},
      {"a byte neither has", "读表成功\xFF", "读表成功" + kBad},
      {"each bad byte shown", std::string("A\xFF\xFF" "B"), "A" + kBad + kBad + "B"},
      {"a NUL", std::string("a\0b", 3), "a" + kBad + "b"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    const std::string out = recordText(c.in);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_TRUE(isRecordText(out)) << c.name;
  }
  // Forms a decoder must not take for UTF-8: overlong, a surrogate, beyond U+10FFFF, cut short.
  for (const char* notUtf8 : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE9\x98"}) {
    EXPECT_FALSE(isRecordText(notUtf8)) << notUtf8;
    EXPECT_TRUE(isRecordText(recordText(notUtf8))) << notUtf8;
  }
}

TEST(RecordUtf8, TheFileKeepsEveryTextAsUtf8) {
  TempFolder folder;
  RecordDatabase db(folder / "velmora-record.sqlite");
  RecordEntry e = recordAt("2026-12-20 09:30:00", "0001\xFF", true);
  e.stationId = "三号线-" + kGbkValveOpen;
  e.command = "btn\xFF";
  e.values = {{"lblMStatus", kGbkValveOpen}, {"lbl\xFF", "1\xFF"}};
  std::vector<RecordEntry> batch{e};
  db.append(batch);
  const RecordEntry back = db.after(0, 1).at(0);
  EXPECT_EQ(back.stationId, "三号线-阀开");
  EXPECT_EQ(back.command, "btn" + kBad);
  EXPECT_EQ(back.addressSent, "0001" + kBad);
  EXPECT_EQ(back.values, (RecordValues{{"lblMStatus", "阀开"}, {"lbl" + kBad, "1" + kBad}}));
}

// A meter test's texts too: a number scanned or typed as GBK, a check's
// value as the page showed it.
TEST(RecordUtf8, AMeterTestAndItsChecksAreKeptAsUtf8) {
  TempFolder folder;
  RecordDatabase db(folder / "velmora-record.sqlite");
  auto t = std::make_shared<MeterTest>();
  t->id = "t1";
  t->meter = "\xB1\xED" "0001";  // "表0001" in GBK
  t->planName = "read-" + kGbkValveOpen;
  t->failingStep = "step\xFF";
  t->failingValue = "lblMStatus=" + kGbkValveOpen;
  t->checks.push_back({1, "valve " + kGbkValveOpen, "lblMStatus", kGbkValveOpen, "= " + kGbkValveOpen, false});
  RecordEntry e;
  e.stationId = "三号线-" + kGbkValveOpen;
  e.meterTestRow = t;
  std::vector<RecordEntry> batch{e};
  db.append(batch);
  const std::vector<MeterTestRow> tests = meterTests(db, {});
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].meter, "表0001");
  EXPECT_EQ(tests[0].planName, "read-阀开");
  EXPECT_EQ(tests[0].stationId, "三号线-阀开");
  EXPECT_EQ(tests[0].failingStep, "step" + kBad);
  EXPECT_EQ(tests[0].failingValue, "lblMStatus=阀开");
  const std::vector<MeterCheckRow> checks = meterChecks(db, "t1");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].stepName, "valve 阀开");
  EXPECT_EQ(checks[0].value, "阀开");
  EXPECT_EQ(checks[0].limits, "= 阀开");
}

}  // namespace
