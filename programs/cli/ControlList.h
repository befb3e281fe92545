#pragma once
// The runner's list of the window's controls (--controls [PAGE]): what a
// step can name, with each control's kind and caption.
#include <iosfwd>
#include <optional>
#include <string>

namespace velmora {
class TFrmMain;
}

namespace velmora::cli {

// One line per control, "NAME<TAB>KIND<TAB>CAPTION", and a fourth column
// "ITEM=TEXT|..." for the controls a step chooses an item of by its index.
// page: a tab index or a page's name: that page and every
// control on it; empty: the controls outside the pages under "# window",
// then each page under "# tab N NAME". Throws UsageError for another page.
void listControls(const TFrmMain& f, const std::string& page, std::ostream& out);

// The tab of a page given by its tab index or by its name (the name of its
// page control, as the list heads it); nothing for any other text.
std::optional<int> tabNamed(const TFrmMain& f, const std::string& page);

}  // namespace velmora::cli
