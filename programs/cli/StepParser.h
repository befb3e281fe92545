#pragma once
// The runner's steps as written: set, check, click, choose a tab, wait and
// show. Parsing checks every name against the window, so a misspelt control
// or run-state value stops the runner before the start-up.
#include <string>
#include <vector>

namespace velmora {
class TFrmMain;
}

namespace velmora::cli {

struct Step {
  enum class Kind { Set, SetItem, Click, Tab, Wait, Show, ShowItem, ShowProperty, ShowState, ShowRecordLast };
  Kind kind{};
  std::string source;  // the step as written
  std::string name;    // control or run-state name
  std::string value;   // Set, SetItem
  std::string property;
  int index = 0;       // SetItem, ShowItem (from 1), Tab
  long long ms = 0;    // Wait
};

// Throws UsageError for a step that cannot be understood.
Step parseStep(const TFrmMain& f, const std::string& text);

// The properties show:NAME.PROP knows (interval: timers only).
const std::vector<std::string>& stepProperties();

// The run-state values of the station itself, whatever pages it has.
std::vector<std::string> sharedRunStateNames();
// The run-state values show:@NAME knows: the station's, then each page's
// counters and values as the page table gives them.
std::vector<std::string> runStateNames(const TFrmMain& f);

}  // namespace velmora::cli
