#pragma once
// The operator's guide holds each page's own section as the page's folder
// has it (protocols/NAME/operator-guide.md), between two marks: a page added
// under protocols/ brings its section along and nobody edits the guide for
// it by hand. velmora_ui_screenshots writes the sections in again; a test
// fails while the guide holds other text than its folders give.
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::test {

inline constexpr const char* kPageSectionsStart =
    "<!-- the pages' own sections: written by velmora_ui_screenshots from protocols/*/operator-guide.md -->\n";
inline constexpr const char* kPageSectionsEnd = "<!-- end of the pages' own sections -->";

// The sections of every page folder under `protocols` that has one, in the
// folders' order by name, a blank line between two.
std::string pageSections(const std::filesystem::path& protocols);

// `guide` with `sections` between its marks; nothing when it lacks them.
std::optional<std::string> withPageSections(const std::string& guide, const std::string& sections);

}  // namespace velmora::test
