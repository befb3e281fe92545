// The golden-frame loader refuses what would let a case pass unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/GoldenFrames.h"

using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// Writes small frame and expected files into a folder under the system's temporary directory and
// checks what loadGoldenFrames returns or throws for them. The folder carries the running test's
// name and is emptied before use and removed afterwards, so files left by one test cannot change
// the next.
class FramesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velmora-golden-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode writes the line ends as given, so the CR LF case stays the same on each platform.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  fs::path dir;
};

}  // namespace

TEST_F(FramesFolder, ReadsBytesAndExpectedValuesInNameOrder) {
  write("b.frame", "# comment\n68 AA\n16 # trailing\n");
  // The CR must not end up in the value, and a line is split at its first equals sign, so field
  // gets a=b.
  write("b.expected", "# what it gives\nlblTxzt.caption=读表成功\r\nfield=a=b\n");
  write("a.frame", "01 02");
  write("a.expected", "x=1\n");
  const auto frames = loadGoldenFrames(dir.string());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].name, "a");
  EXPECT_EQ(frames[1].bytes, (velmora::Bytes{0x68, 0xAA, 0x16}));
  EXPECT_EQ(frames[1].value("lblTxzt.caption"), "读表成功");
  EXPECT_EQ(frames[1].value("field"), "a=b");
  EXPECT_THROW(frames[1].value("absent"), std::runtime_error);
}

TEST_F(FramesFolder, AMissingOrEmptyExpectedFileOrBadHexIsAnError) {
  write("lonely.frame", "68 16");
  EXPECT_THROW(loadGoldenFrames(dir.string()), std::runtime_error);
  write("lonely.expected", "# only a comment\n");
  EXPECT_THROW(loadGoldenFrames(dir.string()), std::runtime_error);
  // Completing this pair first leaves the half byte in odd.frame as the remaining cause of the
  // error.
  write("lonely.expected", "a=1\n");
  write("odd.frame", "68 1");
  write("odd.expected", "a=1\n");
  EXPECT_THROW(loadGoldenFrames(dir.string()), std::runtime_error);
}

TEST_F(FramesFolder, AnExpectedFileWithoutItsFrameIsAnError) {
  write("kept.frame", "68 16");
  write("kept.expected", "a=1\n");
  write("orphan.expected", "a=1\n");
  EXPECT_THROW(loadGoldenFrames(dir.string()), std::runtime_error);
  fs::remove(dir / "orphan.expected");
  // The same folder loads once the orphan is gone, which shows that it alone caused the error.
  EXPECT_EQ(loadGoldenFrames(dir.string()).size(), 1u);
}

TEST_F(FramesFolder, AFolderWithoutFramesIsAnError) {
  // First the folder exists but is empty, then it does not exist; neither may pass as zero cases.
  EXPECT_THROW(loadGoldenFrames(dir.string()), std::runtime_error);
  EXPECT_THROW(loadGoldenFrames((dir / "absent").string()), std::runtime_error);
}
