/*
 * Drives the form from a list of text steps and prints what they ask to see. runSession turns
 * every text into a Step before the first one runs, so misspelt names and malformed values are
 * found while the form is still untouched; run then looks the control up again by name and acts on
 * it. Checks that depend on current content, such as item counts, wait until run. Mistakes are
 * raised as UsageError, while a step on an unusable control is merely reported and skipped.
 */
#include "programs/cli/CliSteps.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ostream>

#include "model/FrmMain.h"
#include "store/HistoryLog.h"

namespace velmora::cli {

namespace {

bool isName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Takes the whole text or nothing: "12" and "-3" convert, while "12x", " 12", "+12", an empty text
// and a number beyond long long give no value.
std::optional<long long> parseInt(const std::string& s) {
  long long v = 0;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || p != end || s.empty()) return std::nullopt;
  return v;
}

std::string flag(bool v) { return v ? "1" : "0"; }

// What an operator can type into an edit box: at most maxLength characters
// (UTF-8 sequences kept whole); 0 is no limit.
std::string typedText(const std::string& text, int maxLength) {
  if (maxLength <= 0) return text;
  int chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only bytes that start a character are counted; UTF-8 continuation bytes have the form
    // 10xxxxxx. With maxLength 2, "表12" is cut at i = 4, where the third character starts, which
    // leaves the three bytes of "表" and the "1".
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && ++chars > maxLength) return text.substr(0, i);
  }
  return text;
}

std::string hexColor(Rgb c) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "#";
  // Each byte gives its high and then its low four bits, so 255, 128, 0 becomes "#FF8000".
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) s += sep;
    s += parts[i];
  }
  return s;
}

// One line per box or value: line breaks inside a text are shown as "\n".
std::string oneLine(const std::string& text) {
  std::string s;
  for (char c : text) {
    // A "\r\n" pair comes out as a single mark, because the "\r" is dropped.
    if (c == '\n') s += "\\n";
    else if (c != '\r') s += c;
  }
  return s;
}

// parse accepts exactly these names and property has to answer each of them, so a new name belongs
// in both places.
const std::vector<std::string> kProperties = {"text", "caption", "hint", "checked", "index", "items", "enabled",
                                              "visible", "color", "bg", "interval", "value", "lines", "bold"};

// The same pairing holds between this list and runState; a name added only here would pass parse
// and fail when the step runs.
const std::vector<std::string> kRunState = {
    "ActiveProtocol", "RecvBuf", "SentFrame", "AnswerOk", "PreambleSeen", "TallyTimeouts", "CommandBusy",
    "LastMeterAddress", "InternalCounts", "Dlt645Counts", "Cjt188Counts", "Frm01Counts", "NodeCommandActive",
    "LastNodeAddress", "WheelCount", "TubeCount", "WheelCodes", "Closing", "ActivePage", "Port", "Connected",
    "BaudRate", "StopBits", "Parity", "AppDir", "HistoryDir", "HistoryFileName", "HistorySeq"};

bool isTimer(const Control& c) { return c.kind() == ControlKind::Timer; }

// Kinds for which show:NAME[i] is accepted. This is wider than having an items() list: item reads
// a memo from its lines and a status bar from the form's panels.
bool hasItems(const Control& c) {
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

}  // namespace

const char* usageText() {
  return "usage: velmora-cli [--port NAME] [--home DIR] [--yes] [--sim] STEP...\n"
         "steps: NAME=VALUE  NAME[i]=0|1  click:NAME  tab:N  wait:MS\n"
         "       show:NAME  show:NAME.PROP  show:NAME[i]  show:@STATE\n";
}

bool namesSimulator(const std::string& port) {
  std::string p = port;
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return p == "sim";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the option's value, so the loop does not read it again as an argument. The
    // next argument is taken as it is: "--port --sim" names a port "--sim".
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw UsageError(std::string("option ") + option + " needs a value");
      return args[++i];
    };
    if (a == "--port") {
      cl.port = value("--port");
      // A port called "sim", in upper or lower case, has the same effect on this field as --sim.
      if (namesSimulator(*cl.port)) cl.sim = true;
    } else if (a == "--home") {
      cl.home = value("--home");
    } else if (a == "--yes") {
      cl.yes = true;
    } else if (a == "--sim") {
      cl.sim = true;
    } else if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      throw UsageError("unknown option: " + a);
    } else {
      cl.steps.push_back(a);
    }
  }
  return cl;
}

void PrintingDialogs::print(const std::string& title, const std::string& text) {
  out_ << "box: " << oneLine(title) << ": " << oneLine(text) << '\n';
  out_.flush();
}

CliSteps::CliSteps(TFrmMain& f, Wait wait, std::ostream& out) : f_(f), wait_(std::move(wait)), out_(out) {}

Control& CliSteps::control(const std::string& name) const {
  // Text that cannot be a name does not reach find and ends in the same UsageError as an unknown
  // name.
  Control* c = isName(name) ? f_.find(name) : nullptr;
  if (!c) throw UsageError("unknown control: " + name);
  return *c;
}

// Checks a step against the form without changing it. The prefixes are tried before the split at
// "=", so a text starting with "show:" is never taken for an assignment. Only the first "="
// splits, so a value may hold more of them.
Step CliSteps::parse(const std::string& text) const {
  Step s;
  s.source = text;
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
    auto n = parseInt(rest);
    if (!n || *n < 0 || *n > 6) throw UsageError("tab needs a page index 0 to 6: " + text);
    s.kind = Step::Kind::Tab;
    s.index = static_cast<int>(*n);
    return s;
  }
  if (prefixed("wait:", rest)) {
    auto n = parseInt(rest);
    if (!n || *n < 0) throw UsageError("wait needs a number of milliseconds: " + text);
    s.kind = Step::Kind::Wait;
    s.ms = *n;
    return s;
  }
  if (prefixed("show:", rest)) {
    if (!rest.empty() && rest[0] == '@') {
      s.kind = Step::Kind::ShowState;
      s.name = rest.substr(1);
      if (std::find(kRunState.begin(), kRunState.end(), s.name) == kRunState.end()) {
        throw UsageError("unknown run-state value: " + rest);
      }
      return s;
    }
    const auto dot = rest.find('.');
    const auto bracket = rest.find('[');
    // The dot is tested before the bracket, so "A.b[1]" is looked up as property "b[1]" and
    // rejected.
    if (dot != std::string::npos) {
      s.kind = Step::Kind::ShowProperty;
      s.name = rest.substr(0, dot);
      s.property = rest.substr(dot + 1);
      const Control& c = control(s.name);
      if (std::find(kProperties.begin(), kProperties.end(), s.property) == kProperties.end() ||
          (s.property == "interval" && !isTimer(c))) {
        throw UsageError("unknown property: " + rest);
      }
      return s;
    }
    if (bracket != std::string::npos) {
      // For "Memo[12]" the bracket is at 4 and the length is 8, so 8 - 4 - 2 = 2 characters are
      // taken from position 5, giving 12. Without a closing bracket there is no number and the
      // step is rejected.
      auto n = rest.back() == ']' ? parseInt(rest.substr(bracket + 1, rest.size() - bracket - 2)) : std::nullopt;
      if (!n || *n < 1) throw UsageError("item numbers start at 1: " + text);
      s.kind = Step::Kind::ShowItem;
      s.name = rest.substr(0, bracket);
      s.index = static_cast<int>(*n);
      if (!hasItems(control(s.name))) throw UsageError("control has no items: " + s.name);
      return s;
    }
    s.kind = Step::Kind::Show;
    s.name = rest;
    // Called for its check alone: an unknown name throws here.
    control(rest);
    return s;
  }
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError("unknown step: " + text);
  std::string lhs = text.substr(0, eq);
  s.value = text.substr(eq + 1);
  // Brackets are looked for left of the "=" only, so a value such as "a[1]" stays plain text.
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
  // The form of the value is checked here, and set relies on that when it uses parseInt's result
  // without testing it. The index range is left to set, because earlier steps may change the
  // items.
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

// True means the step is to be skipped. The refusal goes to the output and does not alter the exit
// status, and later steps still run.
bool CliSteps::refuse(const Control& c) {
  if (c.usable()) return false;
  out_ << "refused: " << c.name() << '\n';
  return true;
}

void CliSteps::set(Control& c, const std::string& value) {
  switch (c.kind()) {
    case ControlKind::Edit:
      c.setText(typedText(value, c.maxLength()));
      // The new text is already in place when the handler is dispatched, and the handler is called
      // even if the text is the same as before.
      if (c.onChange) f_.dispatch([&] { c.onChange(&c); });
      return;
    case ControlKind::CheckBox: {
      // An operator clicks only to change the mark; the click then runs.
      const bool on = value == "1";
      if (c.checked() == on) return;
      c.setChecked(on);
      f_.click(c);
      return;
    }
    case ControlKind::SpinEdit: {
      const int before = c.value();
      c.setValue(static_cast<int>(*parseInt(value)));
      // The value is read back after setting, so the comparison uses what the control holds and
      // not what was asked for.
      if (c.value() != before && c.onChange) f_.dispatch([&] { c.onChange(&c); });
      return;
    }
    default:
      break;
  }
  const long long index = *parseInt(value);
  // This index counts from 0, unlike the bracket form, which counts from 1: assigning 2 picks the
  // third item. When the list is empty, every index is rejected.
  if (index < 0 || index >= static_cast<long long>(c.items().size())) {
    throw UsageError(c.name() + " has no item " + value + " (items 0 to " + std::to_string(c.items().size()) +
                     " exclusive)");
  }
  const int i = static_cast<int>(index);
  if (c.kind() == ControlKind::RadioGroup) {
    // Choosing the selected item again changes nothing and runs nothing.
    if (c.itemIndex() == i) return;
    c.setItemIndex(i);
    f_.click(c);
    return;
  }
  // A drop-down list closes up after the choice, whichever item it was.
  c.setItemIndex(i);
  f_.click(c);
}

std::string CliSteps::item(const Control& c, int index) const {
  // parse has ensured that index is at least 1, so the conversion to an unsigned type cannot wrap.
  const auto i = static_cast<std::size_t>(index - 1);
  switch (c.kind()) {
    case ControlKind::CheckList:
      if (i < c.items().size()) return flag(c.itemChecked(static_cast<int>(i)));
      break;
    case ControlKind::Memo:
      if (i < c.lines().size()) return c.lines()[i];
      break;
    case ControlKind::StatusBar:
      if (i < f_.statusPanels.size()) return f_.statusPanels[i];
      break;
    default:
      if (i < c.items().size()) return c.items()[i];
      break;
  }
  throw UsageError(c.name() + " has no item " + std::to_string(index));
}

std::string CliSteps::property(const Control& c, const std::string& p) const {
  // A timer's enabled state comes from isEnabled, so this test must stay ahead of the general
  // "enabled" below. Other properties of a timer fall through to the common getters.
  if (isTimer(c)) {
    const auto& t = static_cast<const TimerControl&>(c);
    if (p == "enabled") return flag(t.isEnabled());
    if (p == "interval") return std::to_string(t.interval());
  }
  if (p == "text") return c.text();
  if (p == "caption") return c.caption();
  if (p == "hint") return c.hint();
  if (p == "checked") return flag(c.checked());
  if (p == "index") return std::to_string(c.itemIndex());
  if (p == "items") return join(c.items(), "|");
  if (p == "enabled") return flag(c.enabled());
  if (p == "visible") return flag(c.visible());
  if (p == "color") return hexColor(c.color());
  if (p == "bg") return hexColor(c.bg());
  if (p == "value") return std::to_string(c.value());
  if (p == "lines") return oneLine(join(c.lines(), "\n"));
  if (p == "bold") return flag(c.bold());
  throw UsageError("unknown property: " + c.name() + "." + p);
}

void CliSteps::show(const Control& c) {
  const std::string& n = c.name();
  switch (c.kind()) {
    case ControlKind::Grid:
      // A grid prints one line per row, each starting with the grid's name; a grid without rows
      // prints nothing.
      for (int row = 0; row < c.rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int col = 0; col < c.colCount(); ++col) cells.push_back(c.cell(col, row));
        out_ << n << '=' << join(cells, "|") << '\n';
      }
      return;
    case ControlKind::Memo: out_ << n << '=' << property(c, "lines") << '\n'; return;
    case ControlKind::Edit:
    case ControlKind::ComboBox: out_ << n << '=' << c.text() << '\n'; return;
    case ControlKind::CheckBox: out_ << n << '=' << flag(c.checked()) << '\n'; return;
    case ControlKind::RadioGroup:
    case ControlKind::PageControl: out_ << n << '=' << c.itemIndex() << '\n'; return;
    case ControlKind::SpinEdit: out_ << n << '=' << c.value() << '\n'; return;
    case ControlKind::ListBox:
    case ControlKind::CheckList: out_ << n << '=' << join(c.items(), "|") << '\n'; return;
    case ControlKind::StatusBar:
      out_ << n << '=' << join(std::vector<std::string>(f_.statusPanels.begin(), f_.statusPanels.end()), "|") << '\n';
      return;
    case ControlKind::Timer: out_ << n << '=' << property(c, "enabled") << '\n'; return;
    default: out_ << n << '=' << c.caption() << '\n'; return;
  }
}

std::string CliSteps::runState(const std::string& n) const {
  const RunState& s = f_.state;
  if (n == "ActiveProtocol") return std::to_string(s.ActiveProtocol);
  if (n == "RecvBuf") return hexText(s.RecvBuf);
  if (n == "SentFrame") return hexText(s.SentFrame);
  if (n == "AnswerOk") return flag(s.AnswerOk);
  if (n == "PreambleSeen") return flag(s.PreambleSeen);
  if (n == "TallyTimeouts") return flag(s.TallyTimeouts);
  if (n == "CommandBusy") return flag(s.CommandBusy);
  if (n == "LastMeterAddress") return s.LastMeterAddress;
  if (n == "InternalCounts") return s.InternalCounts.text();
  if (n == "Dlt645Counts") return s.Dlt645Counts.text();
  if (n == "Cjt188Counts") return s.Cjt188Counts.text();
  if (n == "Frm01Counts") return s.Frm01Counts.text();
  if (n == "NodeCommandActive") return flag(s.NodeCommandActive);
  if (n == "LastNodeAddress") return s.LastNodeAddress;
  if (n == "WheelCount") return std::to_string(s.WheelCount);
  if (n == "TubeCount") return std::to_string(s.TubeCount);
  if (n == "WheelCodes") {
    std::vector<std::string> codes;
    for (int code : s.WheelCodes) codes.push_back(std::to_string(code));
    return join(codes, "|");
  }
  if (n == "Closing") return flag(s.Closing);
  if (n == "ActivePage") return std::to_string(f_.activePage());
  if (n == "Port") return f_.KorvRS232.port();
  if (n == "Connected") return flag(f_.KorvRS232.connected());
  const LineSettings line = f_.KorvRS232.settings();
  if (n == "BaudRate") return std::to_string(line.baudRate);
  if (n == "StopBits") return std::to_string(line.stopBits);
  if (n == "Parity") return line.parity == Parity::Even ? "even" : "none";
  if (n == "AppDir") return f_.history->AppDir();
  if (n == "HistoryDir") return f_.history->HistoryDir();
  if (n == "HistoryFileName") return f_.history->HistoryFileName();
  if (n == "HistorySeq") return std::to_string(f_.history->HistorySeq());
  throw UsageError("unknown run-state value: @" + n);
}

void CliSteps::run(const Step& s) {
  switch (s.kind) {
    case Step::Kind::Set: {
      Control& c = control(s.name);
      if (!refuse(c)) set(c, s.value);
      break;
    }
    case Step::Kind::SetItem: {
      Control& c = control(s.name);
      if (refuse(c)) break;
      const int i = s.index - 1;
      if (i >= static_cast<int>(c.items().size())) throw UsageError(s.name + " has no item " + std::to_string(s.index));
      const bool on = s.value == "1";
      // A mark that already has the wanted value gets no click, so its handler does not run.
      if (c.itemChecked(i) != on) {
        c.setItemChecked(i, on);
        f_.click(c);
      }
      break;
    }
    case Step::Kind::Click: {
      Control& c = control(s.name);
      if (refuse(c)) break;
      // The mark changes before the click is sent, as in set, so the handler finds the new state.
      if (c.kind() == ControlKind::CheckBox) c.setChecked(!c.checked());
      f_.click(c);
      break;
    }
    case Step::Kind::Tab: {
      Control* page = f_.page(s.index);
      if (!refuse(*page)) f_.selectPageByOperator(s.index);
      break;
    }
    case Step::Kind::Wait:
      // Without a wait function the step passes at once.
      if (wait_) wait_(s.ms);
      break;
    // The show steps do not go through refuse, so controls that are not usable can still be read.
    case Step::Kind::Show: show(control(s.name)); break;
    case Step::Kind::ShowItem:
      out_ << s.name << '[' << s.index << "]=" << item(control(s.name), s.index) << '\n';
      break;
    case Step::Kind::ShowProperty:
      out_ << s.name << '.' << s.property << '=' << property(control(s.name), s.property) << '\n';
      break;
    case Step::Kind::ShowState: out_ << '@' << s.name << '=' << runState(s.name) << '\n'; break;
  }
  // Flushed after each step, so that a reader of the output can follow along while later steps run
  // or wait.
  out_.flush();
}

void CliSteps::selectPort(TFrmMain& f, const std::string& port) {
  Control& list = f.cbCommPort;
  const auto& items = list.items();
  auto it = std::find(items.begin(), items.end(), port);
  // A name not yet listed is added at the end: with three ports listed, the new one gets index 3.
  // The count is read again after the addition, and no click is sent here, unlike in set. The
  // comparison is exact, including case.
  if (it == items.end()) {
    list.addItem(port);
    list.setItemIndex(static_cast<int>(list.items().size()) - 1);
  } else {
    list.setItemIndex(static_cast<int>(it - items.begin()));
  }
}

int runSession(TFrmMain& f, const std::vector<std::string>& steps, const CliSteps::Wait& wait, std::ostream& out,
               std::ostream& err) {
  CliSteps runner(f, wait, out);
  std::vector<Step> parsed;
  try {
    // The first bad step ends the session here, before FormShow, with the usage text printed.
    for (const std::string& text : steps) parsed.push_back(runner.parse(text));
  } catch (const UsageError& e) {
    err << "velmora-cli: " << e.what() << '\n' << usageText();
    return kExitUsage;
  }
  int status = kExitOk;
  f.FormShow();
  try {
    // A mistake found only now drops the remaining steps, but earlier ones keep their effect and
    // FormClose still follows.
    for (const Step& step : parsed) runner.run(step);
  } catch (const UsageError& e) {
    err << "velmora-cli: " << e.what() << '\n';
    status = kExitUsage;
  }
  f.FormClose();
  out.flush();
  return status;
}

}  // namespace velmora::cli
