/*
 * Builds the station's window model and answers questions about its pages, controls and current
 * meter page. Construction gives the controls their starting texts and choices, then creates the
 * settings and history stores on the platform's services. Protocol pages are appended later; a
 * page's position fixes its tab and protocol number, and the lookups search that table. An
 * operator's page change and other event handlers run through one dispatcher, which turns a
 * standard exception into a warning box. Destruction detaches the timer and port callbacks that
 * could still reach the window.
 */
#include "model/FrmMain.h"

#include <exception>

#include "store/HistoryLog.h"
#include "store/KorvRegini.h"

namespace velmora {

namespace {

// Lets the history log keep its lines in a memo control. It holds only a reference, so the memo
// must outlive it.
class MemoHistoryLines : public HistoryLines {
 public:
  explicit MemoHistoryLines(Control& memo) : memo_(memo) {}
  const std::vector<std::string>& lines() const override { return memo_.lines(); }
  void setLines(std::vector<std::string> lines) override { memo_.setLines(std::move(lines)); }
  void addLine(const std::string& line) override { memo_.addLine(line); }
  void clearLines() override { memo_.clearLines(); }

 private:
  Control& memo_;
};

}  // namespace

TimerControl::TimerControl(std::vector<Control*>& registry, const char* name, EventLoop& loop, int intervalMs,
                           bool enabled)
    : Control(registry, name, ControlKind::Timer, nullptr), timer_(loop.createTimer(intervalMs)) {
  // Set explicitly, so the constructor's argument decides whether the timer runs, whatever state
  // the loop created it in.
  timer_->setEnabled(enabled);
}

TFrmMain::TFrmMain(Platform& p)
    : platform(p),
      KorvRS232(p.port),
      DelaySend(registry_, "DelaySend", p.loop, 50, false),
      DelayTimer1(registry_, "DelayTimer1", p.loop, 1000, false),
      TestTime(registry_, "TestTime", p.loop, 1500, false),
      // Start-up switches the port-list check on once the settings have
      // decided; a box shown earlier in the start-up runs the event loop,
      // and a refresh then would replace the list and open another port.
      Timer2(registry_, "Timer2", p.loop, 1000, false),
      DelayTurnaround(registry_, "DelayTurnaround", p.loop, kDefaultTurnaroundMs, false),
      DelayAnswerEnd(registry_, "DelayAnswerEnd", p.loop, 20, false) {
  // Every control member is constructed by now, so the list is complete for the window itself.
  // Page controls join the index later, when addPageControls calls this again.
  indexControls();
  designValues();

  devicelist = std::make_unique<TKorvRegini>(p.ini, p.registry, p.dialogs);
  devicelist->SaveToINI = true;
  devicelist->SaveNewKey = true;
  devicelist->RootKey = HKeys::kHKEY_CURRENT_USER;
  KorvRegini1 = std::make_unique<TKorvRegini>(p.ini, p.registry, p.dialogs);
  KorvRegini1->SaveNewKey = false;
  KorvRegini1->RegPath = "HARDWARE\\DEVICEMAP";
  historyLinesHolder_ = std::make_unique<MemoHistoryLines>(logMemo);
  // The history log takes the line holder by reference, so the holder has to exist first.
  history = std::make_unique<HistoryLog>(p.files, p.clock, *historyLinesHolder_);
}

void TFrmMain::indexControls() {
  // Rebuilding over an existing index is harmless: known names are assigned again. If two controls
  // share a name, the later one in the list is the one found.
  for (Control* c : registry_) byName_[c->name()] = c;
}

// With two pages present, the new one gets tab and protocol 2, and the mode page and monitor move
// to tabs 3 and 4. The returned reference points into a vector, so a later addPage may invalidate
// it.
ProtocolPage& TFrmMain::addPage(ProtocolPage page) {
  page.tab = static_cast<int>(pages.size());
  page.protocol = page.tab;
  pages.push_back(std::move(page));
  return pages.back();
}

const ProtocolPage* TFrmMain::pageForTab(int tab) const {
  for (const ProtocolPage& p : pages) {
    if (p.tab == tab) return &p;
  }
  return nullptr;
}

const ProtocolPage* TFrmMain::pageForProtocol(int protocol) const {
  for (const ProtocolPage& p : pages) {
    if (p.protocol == protocol) return &p;
  }
  return nullptr;
}

// Compares addresses, not names: only the very control registered as the page matches.
const ProtocolPage* TFrmMain::pageOf(const Control& tab) const {
  for (const ProtocolPage& p : pages) {
    if (p.page == &tab) return &p;
  }
  return nullptr;
}

Control* TFrmMain::textMemo() const {
  for (const ProtocolPage& p : pages) {
    if (p.textMemo) return p.textMemo;
  }
  return nullptr;
}

// With meter pages at tabs 0 and 1, the mode page is tab 2 and has no entry. If ActiveProtocol is
// 1, the result is then page 1. The lead page is the last resort and is returned without checking
// talksToMeters.
const ProtocolPage* TFrmMain::meterPage() const {
  const ProtocolPage* shown = pageForTab(activePage_);
  if (shown && shown->talksToMeters) return shown;
  const ProtocolPage* last = pageForProtocol(state.ActiveProtocol);
  return last && last->talksToMeters ? last : leadPage();
}

Control* TFrmMain::leadStatusLabel() const {
  const ProtocolPage* lead = leadPage();
  return lead ? lead->statusLabel : nullptr;
}

TFrmMain::~TFrmMain() {
  // Nothing may fire into a window that is gone.
  for (TimerControl* t : {&DelaySend, &DelayTimer1, &TestTime, &Timer2, &DelayTurnaround, &DelayAnswerEnd}) {
    t->timer().onTimer = nullptr;
    t->timer().setEnabled(false);
  }
  // The port is only referenced here and belongs to the platform, so it can outlive the window and
  // must not keep a callback into it.
  KorvRS232.onRxChar = nullptr;
}

void TFrmMain::designValues() {
  FrmMain.setCaption("Velmora");
  FrmMain.setBg(colors::SkyBlue);
  plA.setBg(colors::SkyBlue);

  cbMachType.setItems({"转换器", "测试架", "集中器"});
  cbMachType.setItemIndex(0);
  cbxTest.setCaption("自动");
  cbxEven.setCaption("校验");
  cbxEven.setEnabled(false);
  setTime.setRange(1, 9);
  setTime.setValue(2);
  btnOutput.setCaption("打开输出");
  btnOutput.setHint("选择485则打开10000003或10000009，选择MBUS则打开10000001");
  btnSetBaud.setCaption("出厂设置");
  btnSetBaud.setHint("出厂设置波特率和硬件字");
  rgpBaud.setCaption("波特率");
  rgpBaud.setItems({"1200", "2400", "4800", "9600"});
  rgpBaud.setColumns(2);
  // Item indexes count from 0, so this selects "2400".
  rgpBaud.setItemIndex(1);
  rgpLen.setCaption("9010数据长度");
  rgpLen.setItems({"4", "6"});
  rgpLen.setColumns(2);
  rgpLen.setItemIndex(0);
  rgpFa.setCaption("阀功能");
  rgpFa.setItems({"无阀", "有阀"});
  rgpFa.setColumns(2);
  rgpFa.setItemIndex(0);
  rgpJK.setCaption("接口");
  rgpJK.setItems({"485", "MBUS"});
  rgpJK.setItemIndex(0);
  ListBox1.setVisible(false);

  lblTitle.setCaption("Velmora");
  lblTitle.setColors(colors::Blue, colors::SkyBlue);
  lblTitle.setBold(true);
  tsMode.setCaption("模式选择");
  tsTeleMemo.setCaption("通讯监视");
  logMemo.setVisible(false);

  // Mode page.
  rgpType.setCaption("表型号");
  rgpType.setItems({"禁止检测字轮", "4位5管字轮", "5位5管字轮", "6位5管字轮"});
  rgpType.setItemIndex(0);
  rgLBTestMode.setCaption("内部协议自动采集模式");
  rgLBTestMode.setItems({"读表命令", "自检命令"});
  rgLBTestMode.setItemIndex(0);
  ckCheckCommportListEverySecond.setCaption("是否每秒检查串口列表");
  ckCheckCommportListEverySecond.setHint("是否每秒检查串口列表");
  ckOpenCloseCommportWhenRead.setCaption("每次通讯开关一次串口");
  ckOpenCloseCommportWhenRead.setHint("每次通讯开关一次串口");
  ckOpenCommportOnlyWhenTelecomm.setCaption("仅通讯时才开启串口");
  ckOpenCommportOnlyWhenTelecomm.setHint("仅通讯时才开启串口");
  ckAssignSelectedMeterList.setCaption("是否指定表号进行测试");
  ckAssignSelectedMeterList.setHint("是否指定表号进行测试,仅内部协议可用.不勾选则广播方式测试");
  ckFastLine.setCaption("快速通讯：应答完整即结束");
  ckFastLine.setHint("应答完整（成功、拒绝或损坏）即结束通讯，下一请求只等待线路转换时间，不再等待50ms");
  ckFastLine.setChecked(false);
  setTurnaround.setRange(0, kMaxTurnaroundMs);
  setTurnaround.setValue(kDefaultTurnaroundMs);
  setTurnaround.setHint("快速通讯时，应答结束到下一请求的线路转换时间（毫秒），至少两个字符时间");

  // Traffic monitor.
  btnClearTeleMemo.setCaption("清空通讯记录");
  btnClearTeleMemo.setHint("清空通讯记录");
  ckLogErrorMeterRead.setCaption("通讯记录失败的读表时间");
  ckLogErrorMeterRead.setHint("自动检测时，通讯记录失败的读表时间");
  ckClearMemoWhenLog1000.setCaption("每记录1000个记录自动清空");
  ckClearMemoWhenLog1000.setHint("每记录1000个记录自动清空");
  ckLogOKMeterRead.setCaption("通讯记录成功的读表时间");
  ckLogOKMeterRead.setHint("自动检测时，通讯记录成功的读表时间");
  // Set directly rather than through wireClick, so clearing the monitor leaves the current
  // command's name in the run state untouched.
  btnClearTeleMemo.onClick = [this](Control*) { Memo3.clearLines(); };
}

// With three protocol pages, tabs 0 to 2 come from the table, 3 is the mode page, 4 the monitor,
// and 5 gives null. The casts are needed because this const method hands out modifiable controls.
Control* TFrmMain::page(int index) const {
  const int meterPages = static_cast<int>(pages.size());
  if (index < 0 || index >= tabCount()) return nullptr;
  if (index < meterPages) return pages[static_cast<std::size_t>(index)].page;
  return index == meterPages ? const_cast<Control*>(&tsMode) : const_cast<Control*>(&tsTeleMemo);
}

int TFrmMain::tabOf(const Control& tab) const {
  for (int i = 0; i < tabCount(); ++i) {
    if (page(i) == &tab) return i;
  }
  return -1;
}

void TFrmMain::setActivePage(int index) {
  if (index < 0 || index >= tabCount() || index == activePage_) return;
  activePage_ = index;
  pclPage.setItemIndex(index);
}

void TFrmMain::selectPageByOperator(int index) {
  // Choosing the tab already shown changes no page, so no page change runs.
  if (index < 0 || index >= tabCount() || index == activePage_) return;
  // The tab changes before the handler runs, so the handler already sees the new page as active.
  setActivePage(index);
  dispatch([this] {
    if (pclPage.onClick) pclPage.onClick(&pclPage);
  });
}

void TFrmMain::dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    // A box can open while another is showing. The inner call finds the flag set and leaves it
    // alone; only the outermost clears it, so errorBoxOpen stays true until the first box closes.
    const bool outer = !errorBoxOpen_;
    errorBoxOpen_ = true;
    platform.dialogs.warning(kAppTitle, e.what());
    if (outer) errorBoxOpen_ = false;
  }
}

void TFrmMain::focus(Control& c, bool selectAll) {
  focused_ = &c;
  focusSelectAll_ = selectAll;
  // Counted even when the same control is asked for again, which is how a view notices the repeat.
  ++focusRequests_;
  touchModel(&c);
}

// Does not stop at the first match: every page lending this name has its handler run, in table
// order. A handler must not add pages, since that could invalidate the loops over the table.
void TFrmMain::runSharedHandler(const std::string& name) const {
  for (const ProtocolPage& page : pages) {
    for (const ProtocolPage::SharedHandler& handler : page.sharedHandlers) {
      // Calling an empty std::function would throw, so an entry without a handler is skipped.
      if (handler.name == name && handler.run) handler.run();
    }
  }
}

// The name must match exactly, including case; an unknown name gives null, which callers have to
// check.
Control* TFrmMain::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

}  // namespace velmora
