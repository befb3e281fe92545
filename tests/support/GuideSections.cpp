/*
 * Gathers the page folders' guide texts into one block and puts such a block between the guide's
 * two marks. Both functions hand back strings and write no file, so the caller decides whether to
 * save or compare.
 */
#include "tests/support/GuideSections.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmora::test {

std::string pageSections(const std::filesystem::path& protocols) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator(protocols, ec)) {
    const auto file = dir.path() / "operator-guide.md";
    if (std::filesystem::is_regular_file(file)) files.push_back(file);
  }
  // Directory iteration has no fixed order; sorting keeps the text the same on every machine.
  std::sort(files.begin(), files.end());
  std::string sections;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string section = text.str();
    while (!section.empty() && (section.back() == '\n' || section.back() == '\r')) section.pop_back();
    if (section.empty()) continue;
    if (!sections.empty()) sections += '\n';
    sections += section + '\n';
  }
  return sections;
}

std::optional<std::string> withPageSections(const std::string& guide, const std::string& sections) {
  const std::string start = kPageSectionsStart;
  const std::size_t from = guide.find(start);
  // The end mark counts only after the start mark; one standing earlier is passed over.
  const std::size_t to = from == std::string::npos ? std::string::npos : guide.find(kPageSectionsEnd, from);
  if (to == std::string::npos) return std::nullopt;
  std::string written = guide;
  // Both marks stay, so the result can be filled again.
  written.replace(from + start.size(), to - from - start.size(), sections);
  return written;
}

}  // namespace velmora::test
