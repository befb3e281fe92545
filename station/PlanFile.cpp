/*
 * Turns a plan's TOML text into a Plan, refusing it with a line number at the first thing that
 * does not fit the window. loadPlan reads the file and hands its text to parsePlan, which settles
 * the page first and then builds each step through stepOf, setOf and checkOf; these look up their
 * controls with controlOf, which needs the page's name. Errors leave as PlanError, so a caller
 * gets a whole plan or none. The functions after the parser serve a plan in use: they put the
 * meter's number into texts, take it from a scan, and read what a control shows.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "model/FrmMain.h"
#include "model/ExchangeOutcome.h"
#include "station/Plan.h"

// Header-only: the Windows build has no toml++ library to link, only the header.
#define TOML_HEADER_ONLY 1
// Both macros must stand before the include to take effect. Plans are only read, so the library's
// output formatters are left out.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace velmora {

namespace {

// toml++ counts lines from 1, which leaves 0 free for a file that could not be read.
int lineOf(const toml::node& n) { return static_cast<int>(n.source().begin.line); }
int lineOf(const toml::key& k) { return static_cast<int>(k.source().begin.line); }

// The bytes are taken as unsigned, so those above 127 are not sign-extended before the XOR, and
// the product wraps at 64 bits as the hash requires. Leading zeros are kept: 16 digits and the
// terminator fill the 17 characters.
std::string fnv1a64(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The stream's default format gives six significant digits and no trailing zeros, so 1000.0 reads
// 1000. It serves texts only; the limits themselves stay doubles.
std::string numberText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Every key of a table must be one of known.
void onlyKeys(const toml::table& t, std::initializer_list<const char*> known, const char* where) {
  for (auto&& entry : t) {
    // A named reference, not the structured binding: clang 14 lets a lambda
    // capture no binding.
    const toml::key& k = entry.first;
    const bool ok = std::any_of(known.begin(), known.end(), [&](const char* n) { return k.str() == n; });
    if (!ok) throw PlanError(lineOf(k), std::string("unknown key in ") + where + ": " + std::string(k.str()));
  }
}

std::string stringOf(const toml::node& n, const std::string& key) {
  if (!n.is_string()) throw PlanError(lineOf(n), key + " needs a text in quotes");
  return n.as_string()->get();
}

// Both bounds are allowed values. Callers that narrow the result to int rely on the range given
// here, such as 0 to 100 for retries.
long long integerOf(const toml::node& n, const std::string& key, long long lo, long long hi) {
  if (!n.is_integer()) throw PlanError(lineOf(n), key + " needs a whole number");
  const long long v = n.as_integer()->get();
  if (v < lo || v > hi) {
    throw PlanError(lineOf(n), key + " must lie within " + std::to_string(lo) + " and " + std::to_string(hi));
  }
  return v;
}

bool boolOf(const toml::node& n, const std::string& key) {
  if (!n.is_boolean()) throw PlanError(lineOf(n), key + " needs true or false");
  return n.as_boolean()->get();
}

double numberOf(const toml::node& n, const std::string& key) {
  // A whole number is taken too, so min = 5 means 5.0. Infinity and NaN are refused; a NaN would
  // pass the test of min against max, because comparing with it is false.
  if (n.is_integer()) return static_cast<double>(n.as_integer()->get());
  if (n.is_floating_point() && std::isfinite(n.as_floating_point()->get())) return n.as_floating_point()->get();
  throw PlanError(lineOf(n), key + " needs a number");
}

std::regex patternOf(const toml::node& n, const std::string& key, std::string& text) {
  // The text is stored before compiling, so the caller keeps the pattern as written and the error
  // can quote it.
  text = stringOf(n, key);
  try {
    return std::regex(text, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    throw PlanError(lineOf(n), key + " does not compile as a regular expression: " + text);
  }
}

// The search starts at the control itself, so a page is its own tab. Null means that no page holds
// the control.
const Control* tabOf(const Control& c) {
  for (const Control* p = &c; p; p = p->parent()) {
    if (p->kind() == ControlKind::Page) return p;
  }
  return nullptr;
}

// A control of the plan's page, or one that belongs to no protocol page
// (the left panel, the bottom strip, the mode page's options), which every
// page uses.
const Control& controlOf(const TFrmMain& f, const Plan& plan, const std::string& name, int line) {
  const Control* c = f.find(name);
  if (!c) throw PlanError(line, "the page " + plan.page + " has no control " + name);
  const Control* tab = tabOf(*c);
  // Refused only when the control sits on a protocol page other than the plan's. With no tab, or a
  // tab that pageOf does not know, every plan may use it.
  if (tab && f.pageOf(*tab) && tab->name() != plan.page) {
    throw PlanError(line, name + " is on the page " + tab->name() + ", not on the plan's page " + plan.page);
  }
  return *c;
}

PlanSet setOf(const TFrmMain& f, const Plan& plan, const toml::key& k, const toml::node& v) {
  PlanSet s;
  s.control = std::string(k.str());
  s.line = lineOf(k);
  s.column = static_cast<int>(k.source().begin.column);
  const Control& c = controlOf(f, plan, s.control, s.line);
  // The control's kind decides which TOML type the value must have: a check box takes true or
  // false, not 1 or 0.
  switch (c.kind()) {
    case ControlKind::Edit:
      s.kind = PlanSet::Kind::Text;
      s.text = stringOf(v, s.control);
      break;
    case ControlKind::CheckBox:
      s.kind = PlanSet::Kind::Checked;
      s.checked = boolOf(v, s.control);
      break;
    case ControlKind::RadioGroup:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
      s.kind = PlanSet::Kind::Index;
      // Items count from 0, so a plan cannot ask for -1, the index of no selection.
      s.index = integerOf(v, s.control + " (an item, from 0)", 0, 1000000);
      break;
    case ControlKind::SpinEdit:
      s.kind = PlanSet::Kind::Index;
      s.index = integerOf(v, s.control, -1000000000, 1000000000);
      break;
    default:
      throw PlanError(s.line, std::string("a ") + kindName(c.kind()) + " cannot be set: " + s.control);
  }
  return s;
}

PlanCheck checkOf(const TFrmMain& f, const Plan& plan, const toml::table& t) {
  onlyKeys(t, {"control", "equals", "matches", "min", "max"}, "a check");
  PlanCheck c;
  c.line = lineOf(t);
  const toml::node* control = t.get("control");
  if (!control) throw PlanError(c.line, "a check needs the control it reads");
  c.control = stringOf(*control, "control");
  // From here on errors name the line of the control's value; before it is known, only the table's
  // own line can be given.
  c.line = lineOf(*control);
  const Control& shown = controlOf(f, plan, c.control, c.line);
  if (shown.kind() == ControlKind::Timer || shown.kind() == ControlKind::Form) {
    throw PlanError(c.line, "a check cannot read " + c.control);
  }
  const toml::node* equals = t.get("equals");
  const toml::node* matches = t.get("matches");
  const toml::node* min = t.get("min");
  const toml::node* max = t.get("max");
  // min and max count as one kind, so giving both makes 1 and passes. equals with min makes 2, and
  // a check with none of them makes 0; both are refused.
  const int kinds = (equals ? 1 : 0) + (matches ? 1 : 0) + (min || max ? 1 : 0);
  if (kinds != 1) throw PlanError(c.line, "a check needs one of equals, matches, or min and max: " + c.control);
  if (equals) {
    c.kind = PlanCheck::Kind::Equals;
    c.text = stringOf(*equals, "equals");
  } else if (matches) {
    c.kind = PlanCheck::Kind::Matches;
    c.pattern = patternOf(*matches, "matches", c.text);
  } else {
    c.kind = PlanCheck::Kind::Within;
    if (min) c.min = numberOf(*min, "min");
    if (max) c.max = numberOf(*max, "max");
    // Equal limits are allowed and ask for exactly that value. With one limit missing there is
    // nothing to compare.
    if (c.min && c.max && *c.min > *c.max) {
      throw PlanError(lineOf(*min), "min " + numberText(*c.min) + " is above max " + numberText(*c.max));
    }
  }
  return c;
}

PlanStep stepOf(const TFrmMain& f, const Plan& plan, const toml::table& t, int number, int retries, bool stop) {
  onlyKeys(t, {"name", "set", "click", "wait", "outcome", "retries", "stop_on_fail", "check"}, "a step");
  PlanStep s;
  s.line = lineOf(t);
  // The plan's values come first and hold unless the step gives its own further down.
  s.retries = retries;
  s.stopOnFail = stop;
  if (const toml::node* n = t.get("set")) {
    if (!n->is_table()) throw PlanError(lineOf(*n), "set needs a table: { control = value, ... }");
    for (auto&& [k, v] : *n->as_table()) s.sets.push_back(setOf(f, plan, k, v));
    // A table keeps its keys sorted; the operator's order is the file's.
    std::stable_sort(s.sets.begin(), s.sets.end(), [](const PlanSet& a, const PlanSet& b) {
      // The column decides within one line: set = { b = 1, a = 2 } arrives as a, b and is sorted
      // back to b, a.
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
  }
  if (const toml::node* n = t.get("click")) {
    s.click = stringOf(*n, "click");
    const Control& c = controlOf(f, plan, s.click, lineOf(*n));
    switch (c.kind()) {
      case ControlKind::Button:
      case ControlKind::MenuItem:
      case ControlKind::CheckBox:
        break;
      default:
        throw PlanError(lineOf(*n), std::string("a ") + kindName(c.kind()) + " cannot be clicked: " + s.click);
    }
    // A click expects an answer unless the plan says otherwise. This must come before outcome is
    // read, which then replaces it; a step without a click keeps the empty outcome.
    s.outcome = verdictName(ExchangeVerdict::Answered);
  }
  if (const toml::node* n = t.get("wait")) s.waitMs = integerOf(*n, "wait (milliseconds)", 0, 3600000);
  if (const toml::node* n = t.get("outcome")) {
    s.outcome = stringOf(*n, "outcome");
    const auto& known = planOutcomes();
    if (std::find(known.begin(), known.end(), s.outcome) == known.end()) {
      throw PlanError(lineOf(*n), "outcome is answered, refused, timeout, corrupt or port, not " + s.outcome);
    }
    // Relies on click having been read above, whatever the order of the keys in the file.
    if (s.click.empty()) throw PlanError(lineOf(*n), "an outcome needs a click that sends a request");
  }
  if (const toml::node* n = t.get("retries")) s.retries = static_cast<int>(integerOf(*n, "retries", 0, 100));
  if (const toml::node* n = t.get("stop_on_fail")) s.stopOnFail = boolOf(*n, "stop_on_fail");
  if (const toml::node* n = t.get("check")) {
    // Accepts [[step.check]] tables, which arrive as an array, and a single table for a step with
    // one check.
    if (const toml::array* a = n->as_array()) {
      for (const toml::node& c : *a) {
        if (!c.is_table()) throw PlanError(lineOf(c), "a check needs a table: { control = ..., equals = ... }");
        s.checks.push_back(checkOf(f, plan, *c.as_table()));
      }
    } else if (n->is_table()) {
      s.checks.push_back(checkOf(f, plan, *n->as_table()));
    } else {
      throw PlanError(lineOf(*n), "check needs [[step.check]] tables");
    }
  }
  if (const toml::node* n = t.get("name")) s.name = stringOf(*n, "name");
  // An empty name counts as none. The third step without a click becomes "step 3".
  if (s.name.empty()) s.name = s.click.empty() ? "step " + std::to_string(number) : s.click;
  // An outcome or retries alone do not count as work, and neither does wait = 0.
  if (s.sets.empty() && s.click.empty() && s.waitMs == 0 && s.checks.empty()) {
    throw PlanError(s.line, "the step does nothing: give it set, click, wait or check");
  }
  return s;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  // For two spaces, 12, a space and a line end, b is 2 and the last kept character is at 3, so 3 -
  // 2 + 1 = 2 characters remain.
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

const std::vector<std::string>& planOutcomes() {
  static const std::vector<std::string> outcomes = {"answered", "refused", "timeout", "corrupt", "port"};
  return outcomes;
}

std::string withMeter(const std::string& text, const std::string& meter) {
  static const std::string mark = "{meter}";
  std::string out;
  std::size_t from = 0;
  // The search goes on in the original text, never in out, so a meter number that itself held the
  // mark would not be replaced again. For "A{meter}B" the mark is at 1, from becomes 1 + 7 = 8,
  // and the rest appended is "B".
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, from)) {
    out.append(text, from, at - from);
    out += meter;
    from = at + mark.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string PlanCheck::limitsText(const std::string& meter) const {
  switch (kind) {
    case Kind::Equals: return "= " + withMeter(text, meter);
    // The pattern is shown as written; {meter} is not replaced in it.
    case Kind::Matches: return "~ " + text;
    case Kind::Within:
      if (min && max) return numberText(*min) + " .. " + numberText(*max);
      if (min) return ">= " + numberText(*min);
      // Needs max to be set. checkOf ensures it by making a Within check only when at least one
      // limit is given.
      return "<= " + numberText(*max);
  }
  return "";
}

std::optional<std::string> Plan::meterOf(const std::string& scanned) const {
  const std::string text = trimmed(scanned);
  if (!scan) {
    if (text.empty()) return std::nullopt;
    return text;
  }
  std::smatch m;
  // A search, not a full match, so the number may stand amid other text: SN(\d+) takes 0042 from
  // "SN0042;A". The match points into text, which must therefore be a named string that outlives
  // it. An empty group counts as no number.
  if (!std::regex_search(text, m, *scan) || m.size() < 2 || !m[1].matched || m[1].length() == 0) return std::nullopt;
  return m[1].str();
}

std::string shownText(const TFrmMain& f, const Control& c) {
  switch (c.kind()) {
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::Memo:
      // A memo shows its last line only, or nothing when it has no lines.
      return c.kind() == ControlKind::Memo ? (c.lines().empty() ? "" : c.lines().back()) : c.text();
    case ControlKind::CheckBox: return c.checked() ? "1" : "0";
    case ControlKind::RadioGroup:
    case ControlKind::PageControl:
    case ControlKind::ListBox:
      return std::to_string(c.itemIndex());
    case ControlKind::SpinEdit: return std::to_string(c.value());
    case ControlKind::StatusBar: return f.statusPanels[0];
    default: return c.caption();
  }
}

Plan parsePlan(const TFrmMain& f, const std::string& text, const std::string& name) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    throw PlanError(static_cast<int>(e.source().begin.line), std::string(e.description()));
  }
  onlyKeys(root, {"name", "page", "scan", "retries", "stop_on_fail", "step"}, "the plan");
  Plan plan;
  plan.name = name;
  // Taken over the raw text, so even a changed comment or space in the plan gives another hash.
  plan.hash = fnv1a64(text);
  if (const toml::node* n = root.get("name")) plan.name = stringOf(*n, "name");
  const toml::node* page = root.get("page");
  if (!page) throw PlanError(1, "the plan needs the page it runs on: page = \"NAME\"");
  plan.page = stringOf(*page, "page");
  for (const ProtocolPage& p : f.pages) {
    if (p.page && p.page->name() == plan.page) plan.tab = p.tab;
  }
  // The tab keeps its initial -1 when no page has the name; the error then lists the names that
  // exist.
  if (plan.tab < 0) {
    std::string names;
    for (const ProtocolPage& p : f.pages) names += (names.empty() ? "" : ", ") + (p.page ? p.page->name() : "");
    throw PlanError(lineOf(*page), "no page " + plan.page + " (the pages: " + names + ")");
  }
  if (const toml::node* n = root.get("scan")) {
    plan.scan = patternOf(*n, "scan", plan.scanText);
    // Only capturing groups are counted, so (?: ... ) may be used freely beside the one around the
    // number. meterOf reads group 1.
    if (plan.scan->mark_count() != 1) {
      throw PlanError(lineOf(*n), "scan needs exactly one group ( ... ) around the meter's number: " + plan.scanText);
    }
  }
  int retries = 0;
  bool stop = true;
  if (const toml::node* n = root.get("retries")) retries = static_cast<int>(integerOf(*n, "retries", 0, 100));
  if (const toml::node* n = root.get("stop_on_fail")) stop = boolOf(*n, "stop_on_fail");
  const toml::node* steps = root.get("step");
  if (!steps) throw PlanError(1, "the plan has no step: add [[step]] tables");
  const toml::array* list = steps->as_array();
  if (!list) throw PlanError(lineOf(*steps), "step needs [[step]] tables");
  for (const toml::node& s : *list) {
    if (!s.is_table()) throw PlanError(lineOf(s), "a step needs a table");
    plan.steps.push_back(stepOf(f, plan, *s.as_table(), static_cast<int>(plan.steps.size()) + 1, retries, stop));
  }
  // Reached by step = [], where the key exists but the loop added nothing.
  if (plan.steps.empty()) throw PlanError(lineOf(*steps), "the plan has no step");
  return plan;
}

Plan loadPlan(const TFrmMain& f, const std::string& path) {
  // Binary mode keeps the line ends as they are on disk, so the hash does not depend on the
  // platform's text conversion.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PlanError(0, "cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  std::string name = path;
  // The folder goes first, so a dot in a folder's name is not taken for the extension.
  // "plans/lb.v2.toml" becomes "lb.v2.toml", then "lb.v2"; a name whose only dot comes first, such
  // as ".toml", is kept whole.
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  Plan plan = parsePlan(f, text.str(), name);
  plan.file = path;
  return plan;
}

}  // namespace velmora
