#pragma once
// The runner's --help: the synopsis, every option and step form, the
// properties and run-state values a step can show, and the exit statuses.
#include <string>

namespace velmora {
class TFrmMain;
}

namespace velmora::cli {

// The run-state names come from the window (the page table adds its counters).
std::string helpText(const TFrmMain& f);
// The window's --help: its synopsis and the options it shares with the
// runner; it needs no window model, so no display either.
std::string windowHelpText();

}  // namespace velmora::cli
