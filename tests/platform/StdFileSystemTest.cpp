// The real file system under the history log: nested folders with Chinese
// names, whole-file replacement that leaves no temporary file behind, and
// failures reported as such.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/StdFileSystem.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
  TempFolder() {
    root = fs::temp_directory_path() / ("velmora-fs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempFolder() { fs::remove_all(root); }
  std::string path(const std::string& rel) const { return root.string() + "/" + rel; }
  std::size_t entries(const std::string& rel) const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(path(rel))) ++n;
    return n;
  }
  fs::path root;
};

}  // namespace

TEST(StdFileSystem, WritesReplaceWholeFilesInUtf8Folders) {
  TempFolder tmp;
  StdFileSystem files;
  const std::string month = tmp.path("HistoryDaily/2026/12/");
  ASSERT_TRUE(files.makeDirs(month));
  EXPECT_TRUE(files.makeDirs(month));  // already there
  EXPECT_TRUE(files.exists(month));

  const std::string file = month + "历史日志2026年12月20日_0.txt";
  EXPECT_FALSE(files.exists(file));
  EXPECT_EQ(files.readFile(file), std::nullopt);
  ASSERT_TRUE(files.writeFileAtomic(file, "0001,a\r\n0002,b\r\n"));
  ASSERT_TRUE(files.writeFileAtomic(file, std::string("0001,x\0y\r\n", 10)));
  EXPECT_EQ(files.readFile(file), std::string("0001,x\0y\r\n", 10));
  // Only the file itself: the temporary copy was renamed over it.
  EXPECT_EQ(tmp.entries("HistoryDaily/2026/12"), 1u);
}

TEST(StdFileSystem, FailuresAreReportedAndLeaveNothingBehind) {
  TempFolder tmp;
  StdFileSystem files;
  EXPECT_FALSE(files.writeFileAtomic(tmp.path("missing/folder/file.txt"), "x"));
  EXPECT_FALSE(files.exists(tmp.path("missing")));
  // A folder is not a file to read.
  EXPECT_EQ(files.readFile(tmp.root.string()), std::nullopt);
  // A plain file in the way of a folder.
  ASSERT_TRUE(files.writeFileAtomic(tmp.path("blocker"), "x"));
  EXPECT_FALSE(files.makeDirs(tmp.path("blocker/sub")));
  EXPECT_EQ(tmp.entries(""), 1u);
}
