// The record's texts: the values as JSON, UTC from local time, days of the
// filters, and the CSV a spreadsheet opens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "record/RecordCsv.h"
#include "record/RecordDatabase.h"
#include "record/RecordTime.h"
#include "record/ValueText.h"
#include "tests/record/RecordFixtures.h"
#include "tests/store/TempFolder.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Each list is written to JSON and read into a fresh object, then compared as a whole, so a lost
// repeat or a swapped pair fails just as a changed value does.
TEST(RecordValues, RoundTripThroughJson) {
  const std::vector<RecordValues> cases{
      {},
      {{"lblValue", "123.45"}},
      {{"lblMStatus", "阀开 电池欠压"}, {"lblMType", "4位5管字轮"}},
      {{"q\"uote", "back\\slash"}, {"lines", "a\r\nb\tc"}, {"ctl", std::string("\x01\x1f", 2)}},
      {{"same", "1"}, {"same", "2"}},  // order and repeats kept
  };
  for (const RecordValues& v : cases) {
    RecordValues back;
    const std::string json = valuesToJson(v);
    // ASSERT leaves the test at the first text that cannot be read, because comparing back would
    // then mean nothing.
    ASSERT_TRUE(valuesFromJson(json, back)) << json;
    EXPECT_EQ(back, v) << json;
  }
  // A round trip also passes when writer and reader share the same mistake, so one exact text is
  // pinned: no spaces, and the inner quote written as backslash quote.
  EXPECT_EQ(valuesToJson({{"lblValue", "1\"2"}}), "{\"lblValue\":\"1\\\"2\"}");
}

TEST(RecordValues, ReadsEscapesAndRefusesBrokenText) {
  RecordValues v;
  ASSERT_TRUE(valuesFromJson(" { \"a\" : \"\\u963f\\ud83d\\ude00\\/\" } ", v));
  EXPECT_EQ(v, (RecordValues{{"a", "阿😀/"}}));
  for (const char* bad : {"", "{", "{\"a\"}", "{\"a\":1}", "{\"a\":\"x\",}", "{\"a\":\"x\"} tail", "[]",
                          "{\"a\":\"\\ud83d\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"open}"}) {
    EXPECT_FALSE(valuesFromJson(bad, v)) << bad;
  }
}

TEST(RecordTime, UtcFromLocalTimeAndOffset) {
  struct Case {
    LocalDateTime local;
    int offset;
    const char* utc;
  };
  // UTC is the local time minus the offset in minutes, and the borrow must carry through day,
  // month and year. 2028-03-01 00:15:05 at +60 falls back into the leap day, while -300 adds five
  // hours and moves 22:00 on 31 December into the next year.
  for (const Case& c : {Case{{2026, 12, 20, 9, 30, 0}, 480, "2026-12-20T01:30:00Z"},
                        Case{{2027, 1, 1, 3, 0, 0}, 480, "2026-12-31T19:00:00Z"},
                        Case{{2028, 3, 1, 0, 15, 5}, 60, "2028-02-29T23:15:05Z"},
                        Case{{2026, 12, 31, 22, 0, 0}, -300, "2027-01-01T03:00:00Z"},
                        Case{{2026, 6, 1, 12, 0, 0}, 0, "2026-06-01T12:00:00Z"}}) {
    EXPECT_EQ(utcTimeText(c.local, c.offset), c.utc);
  }
}

TEST(RecordTime, DaysOfTheFilters) {
  LocalDateTime d;
  ASSERT_TRUE(parseDay("2028-02-29", d));
  EXPECT_EQ(nextDayText(d), "2028-03-01");
  ASSERT_TRUE(parseDay("2026-12-31", d));
  EXPECT_EQ(nextDayText(d), "2027-01-01");
  // The form is strictly four, two and two digits with dashes, and the day must exist: 2026 has no
  // 29 February, April has no 31st.
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-00-10", "2026-1-01", "2026/01/01", "", "2026-01-011",
                          "20260101", "2026-04-31"}) {
    EXPECT_FALSE(parseDay(bad, d)) << bad;
  }
}

// A CSV reader as a spreadsheet reads the file (quoted fields, doubled
// quotes, line ends inside quotes).
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  // One row exists from the start, so rows.back() is valid before the first character is read.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one; otherwise "a""b" would end its
      // quoted part after the a instead of giving a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // The final CR LF has already opened another row; it is dropped so that rows.size() counts real
  // lines.
  if (rows.back().empty() && field.empty()) rows.pop_back();
  return rows;
}

TEST(RecordCsv, HasTheDocumentedColumnsAndKeepsChineseText) {
  TempFolder folder;
  RecordDatabase db(folder / "r.sqlite");
  RecordEntry e = recordAt("2026-12-20 09:30:00", "00012345", true);
  e.stationId = "三号线";
  e.automatic = true;
  e.values = {{"lblStatus", "读表成功"}, {"lblMStatus", "阀开,电池\"欠压\"\n"}};
  std::vector<RecordEntry> batch{e, recordAt("2026-12-20 09:30:02", "00012346", false),
                                 recordAt("2026-12-21 09:30:02", "00012347", true)};
  db.append(batch);

  const std::string path = folder / "记录.csv";
  RecordFilter day;
  // Both ends of the range are included: the two records of the 20th are exported and the one of
  // the 21st is left out.
  day.fromDay = day.toDay = "2026-12-20";
  EXPECT_EQ(exportRecordCsv(db, day, path), 2);
  const std::string text = readText(path);
  // The UTF-8 byte order mark lets Excel recognise the encoding of the Chinese text. It is cut off
  // before parsing, or it would stick to the first column name.
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  const auto rows = readCsv(text.substr(3));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"seq", "station_id", "time_utc", "utc_offset_min", "local_time", "page",
                                               "protocol", "command", "mode", "list_entry", "address_sent",
                                               "address_answered", "outcome", "values", "request", "answer",
                                               "duration_ms", "meter_test"}));
  const auto& first = rows[1];
  ASSERT_EQ(first.size(), rows[0].size());
  EXPECT_EQ(first[0], "1");
  EXPECT_EQ(first[1], "三号线");
  EXPECT_EQ(first[4], "2026-12-20 09:30:00");
  EXPECT_EQ(first[8], "automatic");
  EXPECT_EQ(first[10], "=\"00012345\"");  // Excel keeps the zeros
  EXPECT_EQ(first[14], "FE FE 00 42");
  // The values went through JSON escaping and then CSV quoting. readCsv has undone the outer
  // layer, so the comma, quotes and line end must come back intact from the inner one.
  RecordValues back;
  ASSERT_TRUE(valuesFromJson(first[13], back)) << first[13];
  EXPECT_EQ(back, e.values);
  EXPECT_EQ(rows[2][8], "manual");
  EXPECT_EQ(rows[2][12], "timeout");
  EXPECT_EQ(rows[2][15], "");

  // The parent folder does not exist, so the export must throw rather than return a count.
  EXPECT_THROW(exportRecordCsv(db, {}, folder / "no/such/folder/x.csv"), RecordError);
}

// What a spreadsheet would run as a formula is exported as text, and an
// address whose zeros or digits Excel would drop is kept as text.
TEST(RecordCsv, NoFieldRunsAsAFormulaAndAddressesStayText) {
  struct Case {
    const char* what;
    std::string stationId, command, address;
    std::string wantStation, wantCommand, wantAddress;
  };
  // A text starting with = + - @, tab or CR gets an apostrophe in front; the same characters
  // further inside change nothing. Digit-only addresses become ="..." when they start with a zero
  // or are as long as 12 digits, while 12345678 and 1 stay plain.
  const std::vector<Case> cases{
      {"plain", "line-3", "btnReadMeter", "12345678", "line-3", "btnReadMeter", "12345678"},
      {"equals", "=1+2", "=cmd|' /C calc'!A0", "=HYPERLINK(\"x\")", "'=1+2", "'=cmd|' /C calc'!A0",
       "'=HYPERLINK(\"x\")"},
      {"plus, minus, at", "+1", "-2+3", "@SUM(A1)", "'+1", "'-2+3", "'@SUM(A1)"},
      {"tab and CR first", "\t=1", "\r=1", "1", "'\t=1", "'\r=1", "1"},
      {"inside is harmless", "a=1", "b-2", "1-2", "a=1", "b-2", "1-2"},
      {"leading zeros", "s", "c", "00012345", "s", "c", "=\"00012345\""},
      {"12 digits", "s", "c", "123456789012", "s", "c", "=\"123456789012\""},
      {"a Modbus slave", "s", "c", "1", "s", "c", "1"},
  };
  for (const Case& c : cases) {
    RecordEntry e = recordAt("2026-12-20 09:30:00", c.address, true);
    e.stationId = c.stationId;
    e.command = c.command;
    // A negative offset begins with a minus sign and so shows that the apostrophe is not put
    // before the record's own numbers.
    e.utcOffsetMinutes = -300;
    const auto fields = recordCsvFields(e);
    ASSERT_EQ(fields.size(), recordCsvColumns().size());
    EXPECT_EQ(fields[1], c.wantStation) << c.what;
    EXPECT_EQ(fields[7], c.wantCommand) << c.what;
    EXPECT_EQ(fields[10], c.wantAddress) << c.what;
    EXPECT_EQ(fields[11], c.wantAddress) << c.what;
    EXPECT_EQ(fields[3], "-300") << c.what;  // the station's own number stays a number
    for (const std::string& f : fields) {
      // Nothing but the constant ="digits" (and a negative number) begins a formula.
      if (f == "-300") continue;
      if (f.rfind("=\"", 0) == 0) {
        // From index 2 on, the first character that is no digit must be the last one. For
        // ="00012345" that is index 10 of 11 characters, so no further formula text can follow the
        // digits.
        EXPECT_EQ(f.find_first_not_of("0123456789", 2), f.size() - 1) << c.what << ": " << f;
      } else {
        // The empty check comes first because front() on an empty string is undefined.
        EXPECT_TRUE(f.empty() || std::string("=+-@\t\r").find(f.front()) == std::string::npos) << c.what << ": " << f;
      }
    }
  }
  // Quoted as a field with quotes is, so a spreadsheet reads ="00012345".
  TempFolder folder;
  RecordDatabase db(folder / "r.sqlite");
  std::vector<RecordEntry> batch{recordAt("2026-12-20 09:30:00", "00012345", true)};
  batch[0].stationId = "=1+2";
  db.append(batch);
  // An empty filter selects every record, here the single one, which gives two rows with the
  // header.
  exportRecordCsv(db, {}, folder / "x.csv");
  const auto rows = readCsv(readText(folder / "x.csv").substr(3));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][1], "'=1+2");
  EXPECT_EQ(rows[1][10], "=\"00012345\"");
}

}  // namespace
