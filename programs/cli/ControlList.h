#pragma once
// The runner's list of the window's controls (--controls [PAGE]): what a
// step can name, with each control's kind and caption.
#include <iosfwd>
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

}  // namespace velmora::cli
