// The operator's guide takes each page's own section from the page's folder,
// so a page added under protocols/ edits no guide by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/store/TempFolder.h"
#include "tests/support/GuideSections.h"

using namespace velmora;

namespace {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(OperatorGuide, HoldsEveryPageFoldersOwnSectionAsTheFolderHasIt) {
  const std::string guide = fileText(VELMORA_SOURCE_DIR "/docs/operator-guide.md");
  const auto written = test::withPageSections(guide, test::pageSections(VELMORA_SOURCE_DIR "/protocols"));
  ASSERT_TRUE(written) << "docs/operator-guide.md lacks the marks of the pages' own sections";
  EXPECT_TRUE(*written == guide)
      << "docs/operator-guide.md differs from the page folders' operator-guide.md; write it again: "
         "QT_QPA_PLATFORM=offscreen build/bin/velmora_ui_screenshots docs docs/operator-guide.md";
  EXPECT_NE(guide.find("## The M-Bus page\n"), std::string::npos);
}

// The folders in their order by name, a folder without a section left out,
// what stood between the marks replaced and the rest of the guide kept.
TEST(OperatorGuide, SectionsGoInByFolderNameBetweenTheMarks) {
  test::TempFolder folder;
  const std::filesystem::path protocols = test::utf8Path(folder / "protocols");
  writeFile(protocols / "zeta" / "operator-guide.md", "## The Zeta page\n\nZ.\n\n\n");
  writeFile(protocols / "alpha" / "operator-guide.md", "## The Alpha page\n\nA.\n");
  writeFile(protocols / "common" / "README.md", "no section\n");
  const std::string sections = test::pageSections(protocols);
  EXPECT_EQ(sections, "## The Alpha page\n\nA.\n\n## The Zeta page\n\nZ.\n");

  const std::string guide = std::string("# Guide\n\n") + test::kPageSectionsStart + "old text\n" +
                            test::kPageSectionsEnd + "\n\n## The simulator\n";
  EXPECT_EQ(test::withPageSections(guide, sections),
            std::string("# Guide\n\n") + test::kPageSectionsStart + sections + test::kPageSectionsEnd +
                "\n\n## The simulator\n");
  EXPECT_FALSE(test::withPageSections("# Guide without marks\n", sections));
}
