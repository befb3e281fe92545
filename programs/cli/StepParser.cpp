#include "programs/cli/StepParser.h"

#include "model/FrmMain.h"
#include "programs/cli/CommandLine.h"
#include "programs/cli/ControlList.h"
#include "programs/cli/StepText.h"

namespace velmora::cli {

using namespace text;

namespace {

// CliSteps::property has a branch for each of these names. A name added here alone would pass
// parsing and then throw when the step runs.
const std::vector<std::string> kProperties = {"text", "caption", "hint", "checked", "index", "items", "enabled",
                                              "visible", "color", "bg", "interval", "value", "lines", "bold"};

// The isName test comes first, so text that cannot be a name, such as "a b" or an empty string, is
// never looked up. The reference returned is to the window's own control.
const Control& controlNamed(const TFrmMain& f, const std::string& name) {
  const Control* c = isName(name) ? f.find(name) : nullptr;
  if (!c) throw UsageError("unknown control: " + name);
  return *c;
}

}  // namespace

const std::vector<std::string>& stepProperties() { return kProperties; }

std::vector<std::string> sharedRunStateNames() {
  return {
      "ActiveProtocol", "RecvBuf", "SentFrame", "AnswerOk", "PreambleSeen", "TallyTimeouts", "CommandBusy",
      "LastMeterAddress", "NodeCommandActive", "LastNodeAddress", "Closing", "ActivePage", "Port", "Connected", "BaudRate", "StopBits", "Parity", "AppDir", "HistoryDir",
      "HistoryFileName", "HistorySeq"};
}

std::vector<std::string> runStateNames(const TFrmMain& f) {
  std::vector<std::string> names = sharedRunStateNames();
  for (const ProtocolPage& page : f.pages) {
    if (page.counts) names.push_back(page.countsName);
    for (const auto& value : page.runStateValues) names.push_back(value.name);
  }
  return names;
}

Step parseStep(const TFrmMain& f, const std::string& text) {
  auto control = [&f](const std::string& name) -> const Control& { return controlNamed(f, name); };
  Step s;
  s.source = text;
  // Matches case-sensitively at the start of the text and writes rest only on a match. "click:"
  // alone leaves rest empty, which the control lookup then rejects.
  auto prefixed = [&](const char* prefix, std::string& rest) {
    const std::string p = prefix;
    if (text.compare(0, p.size(), p) != 0) return false;
    rest = text.substr(p.size());
    return true;
  };
  std::string rest;
  if (prefixed("click:", rest)) {
    s.kind = Step::Kind::Click;
    s.name = rest;
    if (isTimer(control(rest))) throw UsageError("a timer cannot be clicked: " + rest);
    return s;
  }
  if (prefixed("tab:", rest)) {
    // By index, or by the page's name, which holds wherever the page table
    // puts the page.
    const auto tab = tabNamed(f, rest);
    if (!tab) {
      throw UsageError("tab needs a page index 0 to " + std::to_string(f.tabCount() - 1) + " or a page name: " + text);
    }
    s.kind = Step::Kind::Tab;
    s.index = *tab;
    return s;
  }
  if (prefixed("wait:", rest)) {
    auto n = parseInt(rest);
    // parseInt takes the whole text or nothing, so "wait:", "wait:5s" and "wait:-1" are refused,
    // while "wait:0" is accepted.
    if (!n || *n < 0) throw UsageError("wait needs a number of milliseconds: " + text);
    s.kind = Step::Kind::Wait;
    s.ms = *n;
    return s;
  }
  if (prefixed("show:", rest)) {
    if (!rest.empty() && rest[0] == '@') {
      s.kind = Step::Kind::ShowState;
      s.name = rest.substr(1);
      // The list is built for this window because the page table contributes names to it. s.name
      // is kept without the '@', which the runner prints again.
      const std::vector<std::string> known = runStateNames(f);
      if (std::find(known.begin(), known.end(), s.name) == known.end()) {
        throw UsageError("unknown run-state value: " + rest);
      }
      return s;
    }
    // The production record's newest record, not a control.
    if (rest == "record.last") {
      s.kind = Step::Kind::ShowRecordLast;
      return s;
    }
    // The dot is tested before the bracket, so "a.lines[2]" asks for a property called "lines[2]"
    // and is refused. Control names hold no dot, which makes the first one the separator.
    const auto dot = rest.find('.');
    const auto bracket = rest.find('[');
    if (dot != std::string::npos) {
      s.kind = Step::Kind::ShowProperty;
      s.name = rest.substr(0, dot);
      s.property = rest.substr(dot + 1);
      const Control& c = control(s.name);
      // Only "interval" depends on the kind of control here; the other properties are accepted for
      // any control.
      if (std::find(kProperties.begin(), kProperties.end(), s.property) == kProperties.end() ||
          (s.property == "interval" && !isTimer(c))) {
        throw UsageError("unknown property: " + rest);
      }
      return s;
    }
    if (bracket != std::string::npos) {
      // For "lst[12]" the bracket is at 3 and the size is 7, so 7 - 3 - 2 = 2 characters are taken
      // from position 4: "12". As the last character is ']' and a '[' stands before it, the
      // subtraction cannot go below zero; "lst[]" gives an empty text, which parseInt refuses.
      auto n = rest.back() == ']' ? parseInt(rest.substr(bracket + 1, rest.size() - bracket - 2)) : std::nullopt;
      if (!n || *n < 1) throw UsageError("item numbers start at 1: " + text);
      s.kind = Step::Kind::ShowItem;
      s.name = rest.substr(0, bracket);
      s.index = static_cast<int>(*n);
      // Only the kind is checked here. Whether the item exists is decided by CliSteps::item when
      // the step runs.
      if (!hasItems(control(s.name))) throw UsageError("control has no items: " + s.name);
      return s;
    }
    s.kind = Step::Kind::Show;
    s.name = rest;
    // Called only for the exception it throws on an unknown name; the result is not needed.
    control(rest);
    return s;
  }
  const auto eq = text.find('=');
  // Splitting at the first '=' lets a value contain more of them: "edt=a=b" sets "a=b". An empty
  // value is kept too, and an edit box accepts it here.
  if (eq == std::string::npos || eq == 0) throw UsageError("unknown step: " + text);
  std::string lhs = text.substr(0, eq);
  s.value = text.substr(eq + 1);
  // Searched in the left side only, so brackets inside a value do not turn the step into a
  // SetItem.
  const auto bracket = lhs.find('[');
  if (bracket != std::string::npos) {
    auto n = lhs.back() == ']' ? parseInt(lhs.substr(bracket + 1, lhs.size() - bracket - 2)) : std::nullopt;
    if (!n || *n < 1) throw UsageError("item numbers start at 1: " + text);
    s.kind = Step::Kind::SetItem;
    s.name = lhs.substr(0, bracket);
    s.index = static_cast<int>(*n);
    if (control(s.name).kind() != ControlKind::CheckList) throw UsageError("not a check list: " + s.name);
    if (s.value != "0" && s.value != "1") throw UsageError("a check mark is 0 or 1: " + text);
    return s;
  }
  s.kind = Step::Kind::Set;
  s.name = lhs;
  const Control& c = control(lhs);
  // CliSteps::set dereferences parseInt's result unchecked for the number kinds, so a kind made
  // settable there needs its check here as well.
  switch (c.kind()) {
    case ControlKind::Edit:
      break;
    case ControlKind::CheckBox:
      if (s.value != "0" && s.value != "1") throw UsageError("a check box takes 0 or 1: " + text);
      break;
    case ControlKind::RadioGroup:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::CheckList:
    case ControlKind::SpinEdit:
      if (!parseInt(s.value)) throw UsageError("a number is needed: " + text);
      break;
    default:
      throw UsageError(std::string("a ") + kindName(c.kind()) + " cannot be set: " + lhs);
  }
  return s;
}

}  // namespace velmora::cli
