/*
 * Carries out parsed steps on the window model and writes the results as name=value lines. For an
 * action, run() finds the control by name, asks refuse() whether the operator can reach it and
 * then goes through operatorAction; the show steps skip that question, so an unreachable control
 * can still be read. A refusal is a printed line and run() returns normally, while a value that
 * does not fit throws UsageError. Steps have to come from parseStep, since some of their numbers
 * are used here without a second check.
 */
#include "programs/cli/StepRunner.h"

#include <algorithm>
#include <ostream>

#include "model/FrmMain.h"
#include "model/OperatorActions.h"
#include "programs/cli/StepText.h"
#include "store/HistoryLog.h"

namespace velmora::cli {

using namespace text;

// The window and the stream are held by reference and must outlive this object.
CliSteps::CliSteps(TFrmMain& f, Wait wait, std::ostream& out) : f_(f), wait_(std::move(wait)), out_(out) {}

Step CliSteps::parse(const std::string& text) const { return parseStep(f_, text); }

// Looks the name up anew for each step instead of keeping a pointer in the Step. The method is
// const, yet it hands out a control that can be changed, since f_ is a reference.
Control& CliSteps::control(const std::string& name) const {
  Control* c = f_.find(name);
  if (!c) throw UsageError("unknown control: " + name);
  return *c;
}

// Returns true when the action must be skipped; the refusal has then already been printed.
bool CliSteps::refuse(const Control& c) {
  if (operatorAction::reachable(c)) return false;
  out_ << "refused: " << c.name() << '\n';
  return true;
}

void CliSteps::set(Control& c, const std::string& value) {
  switch (c.kind()) {
    case ControlKind::Edit:
      // An edit box can still turn down the text after refuse() has let the control through, and
      // this is reported with the same line.
      if (!operatorAction::type(f_, c, value)) out_ << "refused: " << c.name() << '\n';
      return;
    case ControlKind::CheckBox: operatorAction::setChecked(f_, c, value == "1"); return;
    case ControlKind::SpinEdit: operatorAction::setValue(f_, c, static_cast<int>(*parseInt(value))); return;
    default: break;
  }
  // Choices count from 0, unlike the bracketed item numbers, which count from 1. With three items,
  // 0 to 2 are taken and "3" or "-1" throws. The range is tested as long long before the cast, so
  // a huge number cannot wrap into a valid index.
  const long long index = *parseInt(value);
  if (index < 0 || index >= static_cast<long long>(c.items().size()) ||
      !operatorAction::choose(f_, c, static_cast<int>(index))) {
    throw UsageError(c.name() + " has no item " + value + " (items 0 to " + std::to_string(c.items().size()) +
                     " exclusive)");
  }
}

std::string CliSteps::item(const Control& c, int index) const {
  // Item 1 becomes position 0. An index of 0 would wrap to the largest size_t and fail the bounds
  // tests below, ending in the exception.
  const auto i = static_cast<std::size_t>(index - 1);
  switch (c.kind()) {
    case ControlKind::CheckList:
      // An item of a check list is shown as its mark, 0 or 1; the item texts come from show() or
      // the "items" property.
      if (i < c.items().size()) return flag(c.itemChecked(static_cast<int>(i)));
      break;
    case ControlKind::Memo:
      if (i < c.lines().size()) return c.lines()[i];
      break;
    case ControlKind::StatusBar:
      // The panel texts are kept in the window model, not in the status bar control.
      if (i < f_.statusPanels.size()) return f_.statusPanels[i];
      break;
    default:
      if (i < c.items().size()) return c.items()[i];
      break;
  }
  throw UsageError(c.name() + " has no item " + std::to_string(index));
}

std::string CliSteps::property(const Control& c, const std::string& p) const {
  // The cast is valid only because isTimer has checked the kind. A timer's "enabled" is taken from
  // isEnabled() and so never reaches the general branch below; its other properties do.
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
  // The lines are joined with real line breaks, which oneLine then writes as a backslash and an n,
  // so the whole memo stays on one output line.
  if (p == "lines") return oneLine(join(c.lines(), "\n"));
  if (p == "bold") return flag(c.bold());
  throw UsageError("unknown property: " + c.name() + "." + p);
}

void CliSteps::show(const Control& c) {
  const std::string& n = c.name();
  switch (c.kind()) {
    case ControlKind::Grid:
      // One output line per row, each under the grid's name; a grid without rows prints nothing.
      for (int row = 0; row < c.rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int col = 0; col < c.colCount(); ++col) cells.push_back(c.cell(col, row));
        out_ << n << '=' << join(cells, "|") << '\n';
      }
      return;
    // Goes through property() so that the line breaks are escaped.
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
  // The page table is searched after the names above and before those below, so a page value with
  // a name used further down would hide it. The first matching page wins.
  for (const ProtocolPage& page : f_.pages) {
    if (page.counts && n == page.countsName) return page.counts->text();
    for (const auto& value : page.runStateValues) {
      if (n == value.name) return value.text();
    }
  }
  if (n == "NodeCommandActive") return flag(s.NodeCommandActive);
  if (n == "LastNodeAddress") return s.LastNodeAddress;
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
      // Step numbers start at 1 and the model's at 0. Only the upper end is tested, since
      // parseStep has already refused numbers below 1.
      const int i = s.index - 1;
      if (i >= static_cast<int>(c.items().size())) throw UsageError(s.name + " has no item " + std::to_string(s.index));
      operatorAction::setItemChecked(f_, c, i, s.value == "1");
      break;
    }
    case Step::Kind::Click: {
      Control& c = control(s.name);
      if (refuse(c)) break;
      // Clicking a check box inverts its present state; to reach a known state, a step assigns 0
      // or 1 instead.
      if (c.kind() == ControlKind::CheckBox) operatorAction::setChecked(f_, c, !c.checked());
      else operatorAction::click(f_, c);
      break;
    }
    case Step::Kind::Tab: {
      // The index was resolved by parseStep, which is why the page is used without a null test.
      Control* page = f_.page(s.index);
      if (!refuse(*page)) operatorAction::choosePage(f_, s.index);
      break;
    }
    case Step::Kind::Wait:
      // Without a wait function the step passes at once.
      if (wait_) wait_(s.ms);
      break;
    // The value is taken before anything is printed: a missing item or an
    // unknown name is a usage error, not half a line followed by one.
    case Step::Kind::Show: show(control(s.name)); break;
    case Step::Kind::ShowItem: {
      const std::string value = item(control(s.name), s.index);
      out_ << s.name << '[' << s.index << "]=" << value << '\n';
      break;
    }
    case Step::Kind::ShowProperty: {
      const std::string value = property(control(s.name), s.property);
      out_ << s.name << '.' << s.property << '=' << value << '\n';
      break;
    }
    case Step::Kind::ShowRecordLast: {
      // With no source set the value is empty, and the line is still printed.
      const std::string value = recordLast_ ? recordLast_() : "";
      out_ << "record.last=" << value << '\n';
      break;
    }
    case Step::Kind::ShowState: {
      const std::string value = runState(s.name);
      out_ << '@' << s.name << '=' << value << '\n';
      break;
    }
  }
  // Makes a step's output visible before the next one, which may wait for a long time. A step that
  // throws does not get here.
  out_.flush();
}

// Sets the list directly on the model, without operatorAction or the reachability test, and needs
// no CliSteps object.
void CliSteps::selectPort(TFrmMain& f, const std::string& port) {
  Control& list = f.cbCommPort;
  const auto& items = list.items();
  auto it = std::find(items.begin(), items.end(), port);
  if (it == items.end()) {
    list.addItem(port);
    // The size is read again after the addition: with two ports before, it is now 3 and the new
    // one is selected at 2. The iterator is not used after addItem, which may invalidate it.
    list.setItemIndex(static_cast<int>(list.items().size()) - 1);
  } else {
    list.setItemIndex(static_cast<int>(it - items.begin()));
  }
}

}  // namespace velmora::cli
