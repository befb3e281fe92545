// The runner's production record against velmora-sim on a pty: the newest
// record after a list pass with a silent meter, and the export of the day.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "tests/e2e/CliFixture.h"
#include "tests/sim/ChildProcess.h"

namespace velmora::sim::test {
namespace {

// Checks the production record from both ends: a list pass over two simulated meters writes it
// with --record, and the export command then turns it into a CSV file. The pass goes through the
// fixture's cli(), which needs a running simulator; exports go through runner(), which needs none
// and returns a decoded exit code. Both steps must name the same record file, and the pass has to
// finish before the export reads it.
std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

CliResult runner(const std::vector<std::string>& args) {
  ChildProcess p(VELMORA_CLI_BINARY, args);
  CliResult r;
  const int raw = p.finish(0, inSeconds(30));
  // finish() returns a raw wait status, in which exit code 2 would appear as 512. Decoding it lets
  // tests compare with 1 and 2; a run that timed out or was killed becomes -1.
  r.status = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = p.output();
  return r;
}

// Splits at commas outside quotes and drops every quote. In "=""00000002""" the doubled quotes
// toggle twice, so the field comes out as =00000002. An empty line gives one empty field.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

TEST_F(CliAgainstSim, AListPassWithASilentMeterIsRecordedAndExported) {
  startSim({"--meter", "00000001,reading=1234", "--meter", "00000002,silent"});
  const std::string file = home + "/line.sqlite";
  // Set here and not in a constructor, because home exists only once SetUp() has run.
  firstSteps = {"--record", file};
  const CliResult pass = cli({"ckAssignSelectedMeterList=1", "cklbMeterList[1]=1", "cklbMeterList[2]=1",
                              "click:btnReadMeter", "wait:200", "show:record.last"});
  ASSERT_EQ(pass.status, 0) << pass.out;
  const auto last = fieldsOf(pass.value("record.last"));
  // Fatal, since the indexes below rely on it. They follow the column order of the CSV header: 7
  // is command, 9 list_entry, 12 outcome, 14 request and 15 answer.
  ASSERT_EQ(last.size(), 18u) << pass.out;
  EXPECT_EQ(last[0], "2");
  EXPECT_EQ(last[7], "btnReadMeter");
  EXPECT_EQ(last[8], "manual");
  EXPECT_EQ(last[9], "2");
  EXPECT_EQ(last[10], "=00000002");  // ="00000002", read without the quotes here
  EXPECT_EQ(last[12], "timeout");
  EXPECT_EQ(last[14].substr(0, 8), "FE FE FE");
  EXPECT_EQ(last[15], "");

  const std::string csv = home + "/day.csv";
  const CliResult out = runner({"export", "--record", file, "--from", today(), "--to", today(), "--csv", csv});
  ASSERT_EQ(out.status, 0) << out.out;
  EXPECT_NE(out.out.find("exported 2 records"), std::string::npos) << out.out;
  std::ifstream in(csv, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  ASSERT_EQ(s.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(s.substr(3, s.find("\r\n") - 3), "seq,station_id,time_utc,utc_offset_min,local_time,page,protocol,command,mode,"
                                             "list_entry,address_sent,address_answered,outcome,values,request,answer,"
                                             "duration_ms,meter_test");
  // The address is written as the formula ="00000001", which keeps a spreadsheet from dropping the
  // leading zeros; CSV quoting doubles the inner quotes.
  EXPECT_NE(s.find(",\"=\"\"00000001\"\"\",\"=\"\"00000001\"\"\",answered,"), std::string::npos) << s;

  // The filter "failed" has to match the record whose outcome is "timeout".
  const CliResult failed = runner({"export", "--record", file, "--from", today(), "--to", today(), "--outcome",
                                   "failed", "--address", "00000002", "--csv", csv});
  EXPECT_NE(failed.out.find("exported 1 records"), std::string::npos) << failed.out;
}

TEST_F(CliAgainstSim, ExportRefusesWhatItCannotUnderstand) {
  const std::string csv = home + "/x.csv";
  // Each list breaks one rule: no --csv, a 30 February, a reversed range, an unknown outcome, an
  // unknown option. The first spells out its type because the loop deduces the element type from
  // it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "--from", "2026-12-01", "--to", "2026-12-31"},
        {"export", "--from", "2026-02-30", "--to", "2026-12-31", "--csv", csv},
        {"export", "--from", "2026-12-31", "--to", "2026-12-01", "--csv", csv},
        {"export", "--from", "2026-12-01", "--to", "2026-12-31", "--outcome", "good", "--csv", csv},
        {"export", "--from", "2026-12-01", "--to", "2026-12-31", "--csv", csv, "--bogus"}}) {
    EXPECT_EQ(runner(args).status, 2) << args.back();
  }
  // No record yet: an error, not an empty file that looks like a quiet day.
  EXPECT_EQ(runner({"export", "--home", home, "--from", "2026-12-01", "--to", "2026-12-31", "--csv", csv}).status, 1);
}

}  // namespace
}  // namespace velmora::sim::test
