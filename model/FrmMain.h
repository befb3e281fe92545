#pragma once
// The station's one window as a model: every control by its name, the run
// state, the timers, the serial port and the stores. Handlers of the shell
// and of each protocol page work on it.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "model/Controls.h"
#include "model/ExchangeOutcome.h"
#include "model/FrameLog.h"
#include "model/MeterTest.h"
#include "model/ProtocolPage.h"
#include "model/RunState.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/SerialPort.h"

namespace velmora {

// The faster line's turnaround: 3 ms by default (see engine/Transaction.h).
inline constexpr int kDefaultTurnaroundMs = 3;
inline constexpr int kMaxTurnaroundMs = 1000;

class IniFileFactory;
class HistoryLines;
class RegistrySource;
class TKorvRegini;
class HistoryLog;

// What the window talks to; adapters in the program, doubles in tests.
struct Platform {
  SerialPort& port;
  EventLoop& loop;
  Dialogs& dialogs;
  Clock& clock;
  FileSystem& files;
  IniFileFactory& ini;
  RegistrySource& registry;
  std::string appDir;        // ends with '/': the history tree lives here
  std::string settingsFile;  // the INI file
};

// A timer of the window, findable by name like the other controls.
class TimerControl : public Control {
 public:
  TimerControl(std::vector<Control*>& registry, const char* name, EventLoop& loop, int intervalMs, bool enabled);
  Timer& timer() { return *timer_; }
  int interval() const { return timer_->interval(); }
  void setInterval(int ms) { timer_->setInterval(ms); touchModel(this); }
  bool isEnabled() const { return timer_->enabled(); }
  void setTimerEnabled(bool on) { timer_->setEnabled(on); touchModel(this); }

 private:
  std::unique_ptr<Timer> timer_;
};

// A control member that joins the window's list of controls. Page control
// classes use it too: they hold the list as a member named registry_,
// declared before their controls.
#define VELMORA_CONTROL(name, kind, parent) Control name{registry_, #name, ControlKind::kind, parent}

// The controls of one protocol page, declared beside that page's protocol
// and owned by the window, which finds them by name like its own.
class PageControls {
 public:
  virtual ~PageControls() = default;
  // The page's tab in pclPage.
  virtual const Control& tab() const = 0;
};

class TFrmMain;

// The command that sends requests for its length; an enclosing command is
// given back when a command nested in its wait ends.
class CommandScope {
 public:
  CommandScope(RunState& s, const std::string& name, bool automatic)
      : s_(s), name_(std::move(s.CurrentCommand)), automatic_(s.CurrentCommandAutomatic) {
    s_.CurrentCommand = name;
    s_.CurrentCommandAutomatic = automatic;
  }
  ~CommandScope() {
    s_.CurrentCommand = std::move(name_);
    s_.CurrentCommandAutomatic = automatic_;
  }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  RunState& s_;
  std::string name_;
  bool automatic_;
};

// A command of a page: the window, and the control clicked (none when the
// automatic tick runs it).
using PageCommand = void (*)(TFrmMain&, Control* sender);

class TFrmMain {
 public:
  explicit TFrmMain(Platform& platform);
  ~TFrmMain();
  TFrmMain(const TFrmMain&) = delete;
  TFrmMain& operator=(const TFrmMain&) = delete;

  Platform& platform;
  SerialPort& KorvRS232;
  RunState state;

 private:
  std::vector<Control*> registry_;

 public:
  VELMORA_CONTROL(FrmMain, Form, nullptr);

  // Left panel.
  VELMORA_CONTROL(plA, Panel, &FrmMain);
  VELMORA_CONTROL(cbCommPort, ComboBox, &plA);
  VELMORA_CONTROL(cbMachType, ComboBox, &plA);
  VELMORA_CONTROL(cbxTest, CheckBox, &plA);
  VELMORA_CONTROL(cbxEven, CheckBox, &plA);
  VELMORA_CONTROL(setTime, SpinEdit, &plA);
  VELMORA_CONTROL(btnOutput, Button, &plA);
  VELMORA_CONTROL(btnSetBaud, Button, &plA);
  VELMORA_CONTROL(rgpBaud, RadioGroup, &plA);
  VELMORA_CONTROL(rgpLen, RadioGroup, &plA);
  VELMORA_CONTROL(rgpFa, RadioGroup, &plA);
  VELMORA_CONTROL(rgpJK, RadioGroup, &plA);
  VELMORA_CONTROL(ListBox1, ListBox, &plA);

  // Main panel: title and pages.
  VELMORA_CONTROL(PnlMain, Panel, &FrmMain);
  VELMORA_CONTROL(lblTitle, Label, &PnlMain);
  VELMORA_CONTROL(pclPage, PageControl, &PnlMain);
  VELMORA_CONTROL(tsMode, Page, &pclPage);
  VELMORA_CONTROL(tsTeleMemo, Page, &pclPage);
  // The protocol pages' tabs come with their page controls, before these two.

  // The history log's line holder, never shown.
  VELMORA_CONTROL(logMemo, Memo, &FrmMain);

  // Mode page.
  VELMORA_CONTROL(rgpType, RadioGroup, &tsMode);
  VELMORA_CONTROL(rgLBTestMode, RadioGroup, &tsMode);
  VELMORA_CONTROL(ckCheckCommportListEverySecond, CheckBox, &tsMode);
  VELMORA_CONTROL(ckOpenCloseCommportWhenRead, CheckBox, &tsMode);
  VELMORA_CONTROL(ckOpenCommportOnlyWhenTelecomm, CheckBox, &tsMode);
  VELMORA_CONTROL(ckAssignSelectedMeterList, CheckBox, &tsMode);
  VELMORA_CONTROL(cklbMeterList, CheckList, &tsMode);
  // The faster line: an exchange ends when its answer is complete, and the
  // next request waits only the line's turnaround (ms) instead of the settle time.
  VELMORA_CONTROL(ckFastLine, CheckBox, &tsMode);
  VELMORA_CONTROL(setTurnaround, SpinEdit, &tsMode);

  // Traffic monitor.
  VELMORA_CONTROL(Memo3, Memo, &tsTeleMemo);
  VELMORA_CONTROL(Panel2, Panel, &tsTeleMemo);
  VELMORA_CONTROL(btnClearTeleMemo, Button, &Panel2);
  VELMORA_CONTROL(ckLogErrorMeterRead, CheckBox, &Panel2);
  VELMORA_CONTROL(ckClearMemoWhenLog1000, CheckBox, &Panel2);
  VELMORA_CONTROL(ckLogOKMeterRead, CheckBox, &Panel2);

  // Bottom strip and status bar.
  VELMORA_CONTROL(Panel1, Panel, &FrmMain);
  VELMORA_CONTROL(edtS, Edit, &Panel1);
  VELMORA_CONTROL(edtR, Edit, &Panel1);
  VELMORA_CONTROL(StatusBar1, StatusBar, &FrmMain);

  // Timers.
  TimerControl DelaySend;
  TimerControl DelayTimer1;
  TimerControl TestTime;
  TimerControl Timer2;
  // The faster line: the wait for the line's turnaround before a request,
  // and the quiet after an answer that failed its checks, which ends it.
  TimerControl DelayTurnaround;
  TimerControl DelayAnswerEnd;

  // Stores.
  std::unique_ptr<TKorvRegini> devicelist;
  std::unique_ptr<TKorvRegini> KorvRegini1;
  std::unique_ptr<HistoryLog> history;
  // The settings file's problems already shown in this run: each gets one box.
  std::set<std::string> settingsProblemsShown;

  // The page table, filled by the station assembly in tab order.
  std::vector<ProtocolPage> pages;
  // Appends a page: its tab and its protocol number are its place in the
  // table. The mode page and the monitor follow the last one.
  ProtocolPage& addPage(ProtocolPage page);
  const ProtocolPage* pageForTab(int tab) const;
  const ProtocolPage* pageForProtocol(int protocol) const;
  ProtocolPage* pageForProtocol(int protocol) {
    return const_cast<ProtocolPage*>(static_cast<const TFrmMain&>(*this).pageForProtocol(protocol));
  }
  // The entry whose tab is the page control given (null: none).
  const ProtocolPage* pageOf(const Control& tab) const;
  // The first page registered leads: its status label carries the messages
  // of the port and of a time-out for every page, and it decodes for a
  // protocol without a page.
  const ProtocolPage* leadPage() const { return pages.empty() ? nullptr : &pages.front(); }
  // The page whose meters the station talks to now: the tab shown when it
  // talks to meters, else the meter page shown last (ActiveProtocol's),
  // else the lead page; null while no page is registered.
  const ProtocolPage* meterPage() const;
  // The lead page's status label (null while no page is registered).
  Control* leadStatusLabel() const;
  // The first registered page's text memo, which every page's version and
  // copyright answers fill (null: no page has one).
  Control* textMemo() const;
  // The page control given is the tab shown.
  bool isShown(const Control& tab) const { return page(activePage_) == &tab; }
  // Tabs of pclPage: the protocol pages, the mode page and the monitor.
  int tabCount() const { return static_cast<int>(pages.size()) + 2; }

  // Creates a page's controls (T's constructor takes the window and the
  // control list it appends to) and makes them findable by name.
  template <class T>
  T& addPageControls() {
    auto owned = std::make_unique<T>(*this, registry_);
    T& controls = *owned;
    pageControls_.push_back(std::move(owned));
    indexControls();
    return controls;
  }
  // The controls of a page added before; throws std::logic_error when absent.
  template <class T>
  T& pageControls() const {
    // The exact class first: the decoders ask on every received-data event.
    for (const auto& p : pageControls_) {
      if (typeid(*p) == typeid(T)) return static_cast<T&>(*p);
    }
    for (const auto& p : pageControls_) {
      if (auto* t = dynamic_cast<T*>(p.get())) return *t;
    }
    throw std::logic_error("page controls not installed");
  }

  // Tab index of pclPage (what the page change, the tick and the time-out test).
  int activePage() const { return activePage_; }
  // The operator selects another tab: the page changes and pclPage's change
  // handler (pclPageChange, wired by the station) runs.
  void selectPageByOperator(int index);
  // The program selects a tab: pclPageChange does not run.
  void setActivePage(int index);
  Control* page(int index) const;
  // The tab index of a page control of pclPage (-1: not one of its tabs), so
  // a page is chosen by its name wherever the page table puts it.
  int tabOf(const Control& page) const;

  void FormShow();
  void FormClose();
  void pclPageChange();

  // Runs an event handler as the toolkit does: an error it does not catch is
  // shown in the default error box and the station goes on.
  void dispatch(const std::function<void()>& handler);
  // The default error box is open: the automatic tick waits for the
  // operator instead of raising the same error again on top of it.
  bool errorBoxOpen() const { return errorBoxOpen_; }
  // The operator's click (sender = the control) or the tick's call (no sender).
  void click(Control& c) { dispatch([&] { if (c.onClick) c.onClick(&c); }); }
  // Makes command the click handler of c.
  // While the command runs, its requests name it (and the tick, when it has
  // no sender) in their outcome.
  void wireClick(Control& c, PageCommand command) {
    c.onClick = [this, command, &c](Control* sender) {
      CommandScope scope(state, c.name(), sender == nullptr);
      command(*this, sender);
    };
  }

  // The page-table entry of the page whose controls are T; throws
  // std::logic_error when that page is not registered.
  template <class T>
  const ProtocolPage& pageEntry() const {
    const ProtocolPage* p = pageOf(pageControls<T>().tab());
    if (!p) throw std::logic_error("page not registered");
    return *p;
  }

  // Focus request of a decoder or validation: the control and whether its
  // text is selected.
  void focus(Control& c, bool selectAll = true);
  Control* focused() const { return focused_; }
  bool focusSelectsAll() const { return focusSelectAll_; }

  Control* find(const std::string& name) const;
  const std::vector<Control*>& controls() const { return registry_; }

  // Runs the handler a registered page lends under that name (see
  // ProtocolPage::sharedHandlers); nothing when no page lends it.
  void runSharedHandler(const std::string& name) const;

  // Status-bar panel texts.
  std::array<std::string, 2> statusPanels{"", "版本: 2020.08.12"};

  // Every frame on the line, with its time stamp and its exchange.
  FrameLog frames;
  // [Comm] LineTrace=1, which a site adds by hand: the window writes the
  // line trace daily beside the history. Read at start-up, never written.
  bool lineTraceDaily = false;

  // Told once of every exchange's outcome, after the page has shown it.
  std::vector<std::function<void(const ExchangeOutcome&)>> outcomeListeners;
  // Told once of every meter's test under a plan, when it ends.
  std::vector<std::function<void(const MeterTest&)>> meterTestListeners;

  // Runs in the start-up after the settings are applied and right before the
  // port is first opened: a front end that names the port to use selects it here.
  std::function<void()> beforeFirstOpen;
  // Told of every opening that failed at start-up or on a port choice, with
  // the status bar's text: the station's text and the reason.
  std::function<void(const std::string& text)> onPortOpenFailed;
  // Counts focus requests, so a view can tell a repeated request for the same
  // control from one it has already served.
  std::uint64_t focusRequests() const { return focusRequests_; }

 private:
  void designValues();
  void indexControls();
  // logMemo as the history log's line holder.
  std::unique_ptr<HistoryLines> historyLinesHolder_;
  std::vector<std::unique_ptr<PageControls>> pageControls_;
  int activePage_ = 0;
  bool errorBoxOpen_ = false;
  Control* focused_ = nullptr;
  bool focusSelectAll_ = false;
  std::uint64_t focusRequests_ = 0;
  std::map<std::string, Control*> byName_;
};

}  // namespace velmora
