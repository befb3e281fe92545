// velmora-cli annotate: a frame's fields one per line, 0 for a frame the
// page takes, 1 with the reason for one it refuses, 2 for a wrong call.
#include <gtest/gtest.h>

#include <sstream>

#include "programs/cli/Annotate.h"
#include "station/Station.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

struct Annotated {
  int status = -1;
  std::string out, err;
};

Annotated annotate(const std::vector<std::string>& args) {
  StationParts parts;
  auto f = makeStation(parts.platform);
  std::ostringstream out, err;
  Annotated a;
  a.status = cli::runAnnotate(*f, args, out, err);
  a.out = out.str();
  a.err = err.str();
  return a;
}

TEST(CliAnnotate, PrintsEachFieldAndSaysWhetherThePageTakesTheFrame) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // lines the output must hold
  } cases[] = {
      {{"ts645", "68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53 19 16"},
       0,
       {"地址\t01 00 00 00 00 00\t000000000001", "读数\t69 84 7B 53\t204851", "校验和\t19\t19H\tok", "accepted"}},
      // The bytes as separate words, and the page by its tab index.
      {{"1", "68", "01", "00", "00", "00", "00", "00", "68", "81", "06", "43", "C3", "69", "84", "7B", "53", "18", "16"},
       1,
       {"校验和\t18\t18H，应为19H\tbad", "refused: 校验和错误"}},
      {{"tsKLM", "BBDD1234000005 67DD12340000 0567"}, 0, {"读数\t05 67\t0567", "副本\tDD 12 34 00 00 05 67\t与前一块相同\tok"}},
      {{"--answer", "tsLB", "53 53 53 53 42 01 00 00 00 7A 00 00 45"}, 1, {"refused: 未知命令"}},
      {{"tsMODBUS", "01 03 04 00 00 50 04 C7 F1"}, 1, {"CRC\tC7 F1\tC7F1，应为C7F0\tbad"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Annotated a = annotate(c.args);
    EXPECT_EQ(a.status, c.status) << a.out << a.err;
    for (const std::string& line : c.lines) EXPECT_NE(a.out.find(line + "\n"), std::string::npos) << line << "\n" << a.out;
    EXPECT_EQ(a.err, "");
  }
}

TEST(CliAnnotate, AWrongCallIsAUsageError) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"ts999", "68"}, {"ts645"}, {"ts645", "6G"}, {}}) {
    const Annotated a = annotate(args);
    EXPECT_EQ(a.status, 2);
    EXPECT_EQ(a.out, "");
    EXPECT_NE(a.err, "");
  }
}

}  // namespace
