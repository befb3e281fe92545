#pragma once
// A test plan: the line engineer's TOML file of what to do to each meter on
// one page and what the page must show afterwards. It is read whole and
// checked against the window before anything is sent: an unknown key, a
// control the page lacks, a step on another page, a pattern that does not
// compile or a minimum above its maximum is refused with its line.
//
//   page = "tsLB"            # the smallest plan: read, and the read is answered
//   [[step]]
//   click = "btnReadMeter"
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

class TFrmMain;

// A plan file that cannot be used; line 0 when the file could not be read.
class PlanError : public std::runtime_error {
 public:
  PlanError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct PlanSet {
  std::string control;
  enum class Kind { Text, Index, Checked } kind = Kind::Text;
  std::string text;  // may hold {meter}
  long long index = 0;
  bool checked = false;
  int line = 0, column = 0;
};

struct PlanCheck {
  std::string control;
  enum class Kind { Equals, Matches, Within } kind = Kind::Equals;
  std::string text;     // Equals (may hold {meter}); Matches: the pattern as written
  std::regex pattern;   // Matches
  std::optional<double> min, max;  // Within: either or both
  int line = 0;
  // "= 1234", "~ ^12", "1000 .. 2000", ">= 1000", "<= 2000"
  std::string limitsText(const std::string& meter) const;
};

struct PlanStep {
  std::string name;  // given, or the command clicked, or "step N"
  int line = 0;
  std::vector<PlanSet> sets;  // in the order written
  std::string click;          // empty: no command
  long long waitMs = 0;       // after the click, before the checks
  // The exchange outcome the step must end with (answered, refused, timeout,
  // corrupt, port); empty: no exchange is looked at (a step without a click).
  std::string outcome;
  int retries = 0;
  bool stopOnFail = true;
  std::vector<PlanCheck> checks;
};

struct Plan {
  std::string file;
  std::string name;
  std::string hash;   // of the file's text, 16 hex digits
  std::string page;   // the page's name
  int tab = -1;       // the page's tab
  std::optional<std::regex> scan;  // one group: the meter's number in a scanned text
  std::string scanText;
  std::vector<PlanStep> steps;

  // The meter's number in a scanned (or typed) text: the pattern's group,
  // or the whole text, trimmed, without a pattern; nothing when it does not match.
  std::optional<std::string> meterOf(const std::string& scanned) const;
};

// The outcomes a step may expect.
const std::vector<std::string>& planOutcomes();

// Reads and checks a plan against the window's controls and pages; throws
// PlanError. name is what the plan is called when it gives no name (the
// file's name without its folder and extension).
Plan parsePlan(const TFrmMain& f, const std::string& text, const std::string& name);
Plan loadPlan(const TFrmMain& f, const std::string& path);

// "{meter}" replaced by the meter's number.
std::string withMeter(const std::string& text, const std::string& meter);

// What a control shows, as a check reads it: an edit's or a list's text, a
// check box's 0/1, a group's item index, a spin edit's value, a label's caption.
std::string shownText(const TFrmMain& f, const class Control& c);

}  // namespace velmora
