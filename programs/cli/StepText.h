/*
 * Converts between step text and values for both the parser and the runner, so numbers and marks
 * are read and written by one set of rules. The functions keep no state and throw no UsageError
 * themselves: unsuitable input gives false or an empty optional, and the caller words the error.
 * The tests on a control's kind decide which steps parseStep lets through to the runner.
 */
#pragma once
// Small text helpers of the runner's steps.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "model/Controls.h"

namespace velmora::cli::text {

inline bool isName(const std::string& s) {
  // The cast matters: isalpha is undefined for negative values, which a plain char may hold for
  // non-ASCII bytes.
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

inline std::optional<long long> parseInt(const std::string& s) {
  long long v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // Requires the number to fill the whole text: "12a" stops before the end, " 5" and "+5" do not
  // start a number, and overflow sets ec. "-3" is accepted, so callers check the sign.
  if (ec != std::errc() || p != end || s.empty()) return std::nullopt;
  return v;
}

inline std::string flag(bool v) { return v ? "1" : "0"; }

inline std::string hexColor(Rgb c) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "#";
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    // High half first: 128 gives 8 and 0, so red 255, green 128, blue 0 becomes "#FF8000".
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

inline std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Empty parts keep their place ("a", "", "b" gives "a||b" with "|"). A separator inside a part
    // is not escaped.
    if (i) s += sep;
    s += parts[i];
  }
  return s;
}

// One line per box or value: line breaks inside a text are shown as "\n".
inline std::string oneLine(const std::string& text) {
  std::string s;
  for (char c : text) {
    // Carriage returns are dropped, so a CR LF pair shows as one "\n".
    if (c == '\n') s += "\\n";
    else if (c != '\r') s += c;
  }
  return s;
}

inline bool isTimer(const Control& c) { return c.kind() == ControlKind::Timer; }

// CliSteps::item must know where each of these kinds keeps its items: a memo has lines and a
// status bar has panels, while its default case reads items().
inline bool hasItems(const Control& c) {
  switch (c.kind()) {
    case ControlKind::RadioGroup:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::CheckList:
    case ControlKind::Memo:
    case ControlKind::StatusBar:
      return true;
    default:
      return false;
  }
}

}  // namespace velmora::cli::text
