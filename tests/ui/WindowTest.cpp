// The real window on the offscreen platform: every model control has its
// widget, every named widget its control, and the widgets show the model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <map>
#include <set>
#include <string>

#include "tests/support/StationFixture.h"
#include "ui/Binder.h"
#include "ui/MainWindow.h"
#include "ui/PlanPage.h"
#include "ui/QtDialogs.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks the real window against the station model in both directions: model changes must reach
// the widgets, and operator input must reach the model and its handlers. The fixture starts the
// station, builds the window on its model, and finds widgets by the name they share with their
// control. Model changes are drawn when a test calls the binder's refresh() or lets the Qt loop
// run, so one of these comes before the widgets are read. Input goes the other way without a
// refresh. The last test needs no window: it answers the message boxes of QtDialogs from a timer.
struct WindowFixture : ::testing::Test {
  WindowFixture() {
    st.show();
    window = std::make_unique<MainWindow>(st.f());
  }
  // Finds a widget by object name and type, so a widget of another type under that name gives null
  // too. The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
  // value.
  template <class T>
  T* widget(const char* name) {
    T* w = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  Station st;
  // Declared after the station, so the window is destroyed before the model it refers to.
  std::unique_ptr<MainWindow> window;
};

// Fixed captions beside the controls carry the prefix "cap"; Qt names its own
// inner widgets "qt_..." and the tab bar's scroll buttons as below.
bool layoutOnly(const QString& name) {
  static const QStringList qtInner = {QStringLiteral("ScrollLeftButton"), QStringLiteral("ScrollRightButton")};
  // Objects without a name count as layout as well, since there is nothing to look up in the
  // model.
  return name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("cap")) ||
         qtInner.contains(name);
}

}  // namespace

// More tabs than the window is wide (two more pages and more): the tab row
// scrolls, every tab can be chosen and shown, and the window keeps its size.
TEST_F(WindowFixture, ATabRowWiderThanTheWindowScrollsAndTheWindowKeepsItsSize) {
  window->show();
  auto* tabs = widget<QTabWidget>("pclPage");
  const QSize windowSize = window->size();
  const QRect tabsGeometry = tabs->geometry();
  for (const char* caption : {"M-Bus协议", "生产测试", "第九页协议", "第十页协议"}) {
    tabs->addTab(new QWidget, QString::fromUtf8(caption));
  }
  QCoreApplication::processEvents();
  QTabBar* bar = tabs->tabBar();
  ASSERT_GT(bar->sizeHint().width(), tabsGeometry.width()) << "the tabs would fit without scrolling";

  EXPECT_EQ(window->size(), windowSize);
  EXPECT_EQ(tabs->geometry(), tabsGeometry);
  EXPECT_LE(bar->width(), tabs->width());
  EXPECT_TRUE(bar->usesScrollButtons());
  // Captions are whole, not elided.
  EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
  for (int i = 0; i < bar->count(); ++i) {
    EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << i;
  }
  // The last tab chosen is scrolled into view.
  tabs->setCurrentIndex(tabs->count() - 1);
  QCoreApplication::processEvents();
  const QRect last = bar->tabRect(tabs->count() - 1);
  EXPECT_GE(last.left(), 0);
  EXPECT_LE(last.right(), bar->width());
  const auto buttons = bar->findChildren<QWidget*>(QStringLiteral("ScrollLeftButton"));
  ASSERT_FALSE(buttons.empty());
  EXPECT_TRUE(buttons.front()->isVisible());
}

TEST_F(WindowFixture, EveryControlHasItsWidgetAndEveryNamedWidgetItsControl) {
  EXPECT_TRUE(window->binder().unbound().empty())
      << "first unbound: " << (window->binder().unbound().empty() ? "" : window->binder().unbound().front());

  for (Control* c : st.f().controls()) {
    if (c->kind() == ControlKind::Timer) continue;  // components without a face
    QObject* object = window->binder().objectFor(c->name());
    ASSERT_NE(object, nullptr) << c->name();
    EXPECT_EQ(object->objectName().toStdString(), c->name());
  }

  std::set<std::string> strays;
  QList<QObject*> all = window->findChildren<QObject*>();
  all.push_back(window.get());
  // The window's own test page has no control in the model.
  const auto onTestPage = [&](const QObject* o) {
    for (; o; o = o->parent()) {
      if (o == window->planPage()) return true;
    }
    return false;
  };
  for (QObject* o : all) {
    const QString name = o->objectName();
    if (layoutOnly(name) || onTestPage(o)) continue;
    if (!st.f().find(name.toStdString())) strays.insert(name.toStdString());
  }
  EXPECT_TRUE(strays.empty()) << "named widget without a control: " << *strays.begin();
}

TEST_F(WindowFixture, WindowGeometryCaptionsAndTabs) {
  EXPECT_EQ(window->size(), QSize(834, 571));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora"));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull());

  EXPECT_EQ(widget<QWidget>("plA")->geometry(), QRect(0, 0, 120, 494));
  EXPECT_EQ(widget<QWidget>("Panel1")->geometry(), QRect(0, 494, 834, 58));
  EXPECT_EQ(widget<QWidget>("lblTitle")->height(), 49);
  EXPECT_EQ(widget<QWidget>("StatusBar1")->geometry(), QRect(0, 552, 834, 19));
  EXPECT_EQ(widget<QLineEdit>("edtS")->width(), 782);
  EXPECT_EQ(widget<QLineEdit>("edtR")->width(), 782);

  auto* tabs = widget<QTabWidget>("pclPage");
  const std::map<std::string, QString> captions = {
      {"tsLB", QStringLiteral(" 内部协议 ")},  {"ts645", QStringLiteral(" 645协议 ")},
      {"ts188", QStringLiteral(" 188协议 ")},  {"tsKLM", QStringLiteral("FRM01协议 ")},
      {"tsMODBUS", QStringLiteral("MODBUS协议")}, {"tsMode", QStringLiteral("模式选择")},
      {"tsTeleMemo", QStringLiteral("通讯监视")}};
  for (const auto& [name, caption] : captions) EXPECT_EQ(tabs->tabText(tabNamed(st.f(), name)), caption) << name;
  // The window's tabs are the model's, in its order, each with its page's
  // caption, and then the window's own test page.
  ASSERT_EQ(tabs->count(), st.f().tabCount() + 1);
  EXPECT_EQ(tabs->widget(st.f().tabCount()), window->planPage());
  EXPECT_EQ(tabs->tabText(st.f().tabCount()), QStringLiteral("生产测试"));
  for (int i = 0; i < st.f().tabCount(); ++i) {
    EXPECT_EQ(tabs->widget(i)->objectName().toStdString(), st.f().page(i)->name());
    EXPECT_EQ(tabs->tabText(i).toStdString(), st.f().page(i)->caption()) << i;
  }
  EXPECT_EQ(tabs->currentIndex(), tabNamed(st.f(), "tsLB"));

  const auto labels = widget<QStatusBar>("StatusBar1")->findChildren<QLabel*>();
  QStringList texts;
  for (QLabel* l : labels) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("版本: 2020.08.12")));
}

TEST_F(WindowFixture, WidgetsFollowTheModel) {
  TFrmMain& f = st.f();
  internalControls(f).lblStatus.setCaption("读表成功");
  internalControls(f).lblStatus.setColors(colors::Green, colors::SkyBlue);
  internalControls(f).edtAddress.setText("12345678");
  f.cbxTest.setChecked(true);
  f.rgpBaud.setItemIndex(3);
  f.Memo3.addLine("2026-12-20 09:30:00 00000001 读表成功");
  internalControls(f).btnO.setEnabled(false);
  internalControls(f).lblw.setVisible(false);
  internalControls(f).gdTest.setCell(1, 1, "200");
  // One refresh draws the whole batch of changes above, without the Qt loop running.
  window->binder().refresh();

  auto* status = widget<QLabel>("lblStatus");
  EXPECT_EQ(status->text(), QStringLiteral("读表成功"));
  EXPECT_TRUE(status->styleSheet().contains(QLatin1String("#008000")));
  EXPECT_TRUE(status->styleSheet().contains(QLatin1String("#a6caf0")));
  EXPECT_TRUE(status->font().bold());
  EXPECT_EQ(widget<QLineEdit>("edtAddress")->text(), QStringLiteral("12345678"));
  EXPECT_TRUE(widget<QCheckBox>("cbxTest")->isChecked());
  const auto radios = widget<QGroupBox>("rgpBaud")->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 4);
  EXPECT_TRUE(radios[3]->isChecked());
  EXPECT_FALSE(radios[1]->isChecked());
  EXPECT_EQ(widget<QPlainTextEdit>("Memo3")->toPlainText(), QStringLiteral("2026-12-20 09:30:00 00000001 读表成功"));
  EXPECT_FALSE(widget<QPushButton>("btnO")->isEnabled());
  // The window is never shown in this test, so isVisible() would be false for any child.
  // isHidden() tells whether the label itself was hidden.
  EXPECT_TRUE(widget<QLabel>("lblw")->isHidden());
  EXPECT_EQ(widget<QTableWidget>("gdTest")->item(1, 1)->text(), QStringLiteral("200"));
  EXPECT_EQ(widget<QComboBox>("cbCommPort")->currentText().toStdString(), f.cbCommPort.text());
}

TEST_F(WindowFixture, OperatorInputRunsTheHandlers) {
  TFrmMain& f = st.f();
  // A click on a check box sets the mark first, then its handler runs.
  int clicks = 0;
  bool checkedInHandler = false;
  f.ckLogOKMeterRead.onClick = [&](Control* sender) {
    ++clicks;
    checkedInHandler = sender == &f.ckLogOKMeterRead && f.ckLogOKMeterRead.checked();
  };
  widget<QCheckBox>("ckLogOKMeterRead")->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(checkedInHandler);

  // A radio group runs its handler only when the selection changes.
  int groupClicks = 0;
  f.rgpLen.onClick = [&](Control*) { ++groupClicks; };
  const auto radios = widget<QGroupBox>("rgpLen")->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);
  const int other = 1 - f.rgpLen.itemIndex();
  radios[other]->click();
  EXPECT_EQ(f.rgpLen.itemIndex(), other);
  radios[other]->click();
  EXPECT_EQ(groupClicks, 1);

  // Typing changes the model text; the operator's limit is MaxLength.
  auto* address = widget<QLineEdit>("edtAddress");
  address->selectAll();
  QTest::keyClicks(address, QStringLiteral("123456789"));
  EXPECT_EQ(internalControls(f).edtAddress.text(), "12345678");
  EXPECT_EQ(address->text(), QStringLiteral("12345678"));

  // A page tab chosen by the operator runs the page change.
  window->findChild<QTabWidget*>(QStringLiteral("pclPage"))->setCurrentIndex(tabNamed(f, "ts645"));
  EXPECT_EQ(f.activePage(), tabNamed(f, "ts645"));
  EXPECT_EQ(f.state.ActiveProtocol, f.pageOf(*f.find("ts645"))->protocol);
  EXPECT_TRUE(f.cbxEven.enabled());
  window->binder().refresh();
  EXPECT_TRUE(widget<QCheckBox>("cbxEven")->isEnabled());

  // The menu items of the memo's popup menu run their commands.
  int menuClicks = 0;
  internalControls(f).itReadHZCopyRight.onClick = [&](Control* sender) { menuClicks += sender == &internalControls(f).itReadHZCopyRight; };
  QMenu* menu = window->binder().menu("PopupMenu2");
  ASSERT_NE(menu, nullptr);
  QAction* item = menu->findChild<QAction*>(QStringLiteral("itReadHZCopyRight"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(menuClicks, 1);
  EXPECT_EQ(widget<QPlainTextEdit>("Memo2")->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(WindowFixture, MeterListItemsCanBeCheckedByTheOperator) {
  TFrmMain& f = st.f();
  // The toggles below have a known direction only if the item starts unchecked.
  ASSERT_FALSE(f.cklbMeterList.itemChecked(2));
  // The list can take the keyboard focus only in a window that is shown.
  window->show();
  window->binder().refresh();
  auto* list = widget<QListWidget>("cklbMeterList");
  ASSERT_EQ(list->count(), 25);
  // Space on the current item is the operator's toggle of its check box.
  list->setFocus();
  list->setCurrentRow(2);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_TRUE(f.cklbMeterList.itemChecked(2));
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_FALSE(f.cklbMeterList.itemChecked(2));
}

TEST_F(WindowFixture, AChangeMadeByAHandlerIsDrawnAsSoonAsTheLoopRunsAgain) {
  TFrmMain& f = st.f();
  // Draws what start-up left pending, so the changes seen later come from the handler alone.
  window->binder().refresh();
  auto* status = widget<QLabel>("lblStatus");
  auto* count = widget<QLabel>("lblCount");
  // A handler of the loop (a tick, an answer) changes the model in a burst.
  QTimer::singleShot(0, [&] {
    // The loop is not free to draw until the handler returns, so only the final state counts: 50/0
    // and the last caption.
    for (int i = 1; i <= 50; ++i) {
      internalControls(f).lblCount.setCaption(std::to_string(i) + "/0");
      internalControls(f).lblStatus.setCaption("进行中");
    }
    internalControls(f).lblStatus.setCaption("失败");
  });
  QCoreApplication::processEvents();  // runs the handler
  QCoreApplication::processEvents();  // and the redraw it left behind
  EXPECT_EQ(status->text(), QStringLiteral("失败"));
  EXPECT_EQ(count->text(), QStringLiteral("50/0"));

  // A change outside any handler, with nothing else to run.
  internalControls(f).lblStatus.setCaption("读表成功");
  // No refresh() is called here: the change alone must have scheduled a redraw for the next turn
  // of the loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(status->text(), QStringLiteral("读表成功"));
}

TEST_F(WindowFixture, ADrawRedrawsOnlyTheControlsThatChanged) {
  TFrmMain& f = st.f();
  Binder& binder = window->binder();
  // Empties the list of pending changes, so that the count taken below starts from a clean state.
  binder.refresh();
  auto* count = widget<QLabel>("lblCount");
  auto* status = widget<QLabel>("lblStatus");
  // A widget changed behind the model's back shows what a redraw touches.
  count->setText(QStringLiteral("behind"));
  const auto before = binder.drawnBindings();
  internalControls(f).lblStatus.setCaption("进行中");
  internalControls(f).lblStatus.setCaption("读表成功");
  f.DelayTimer1.setTimerEnabled(true);  // a timer has nothing to draw
  f.DelayTimer1.setTimerEnabled(false);
  binder.refresh();
  EXPECT_EQ(status->text(), QStringLiteral("读表成功"));
  EXPECT_EQ(count->text(), QStringLiteral("behind"));
  // Two captions set on one label make a single redraw and the timer adds none, so the difference
  // is exactly 1.
  EXPECT_EQ(binder.drawnBindings() - before, 1u);
  // With nothing changed since, a second refresh must draw nothing and leave the count at 1.
  binder.refresh();
  EXPECT_EQ(binder.drawnBindings() - before, 1u);

  // The status bar's panels belong to the window model, not to a control's
  // setter; the panel widens for a long text.
  const std::string failure = "打开串口/dev/ttyUSB0失败：设备忙 (Device or resource busy)";
  f.statusPanels[0] = failure;
  // Writing to statusPanels marks nothing as changed, so the status bar has to be touched by hand
  // or the refresh would pass it over.
  f.StatusBar1.touch();
  binder.refresh();
  QLabel* panel = nullptr;
  for (QLabel* l : widget<QStatusBar>("StatusBar1")->findChildren<QLabel*>()) {
    if (l->text() == QString::fromStdString(failure)) panel = l;
  }
  ASSERT_NE(panel, nullptr);
  window->show();
  // Widths are settled only once the shown window has handled its layout events.
  QCoreApplication::processEvents();
  EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()));
  EXPECT_EQ(panel->toolTip(), panel->text());

  // A change that names no control redraws everything.
  touchModel(nullptr);
  binder.refresh();
  // The text put there behind the model's back has survived the earlier refreshes; only the full
  // redraw replaces it with the caption.
  EXPECT_EQ(count->text(), QString::fromStdString(internalControls(f).lblCount.caption()));
}

TEST_F(WindowFixture, FocusRequestSelectsTheEditText) {
  TFrmMain& f = st.f();
  window->show();
  f.focus(internalControls(f).edtPassword, true);
  window->binder().refresh();
  auto* edit = widget<QLineEdit>("edtPassword");
  EXPECT_EQ(edit->selectedText(), edit->text());
  // Without this check an empty edit would pass the comparison above with nothing selected.
  EXPECT_FALSE(edit->text().isEmpty());
}

TEST_F(WindowFixture, ClosingTheWindowRunsTheShutDown) {
  window->show();
  // Start-up may already have flushed the settings, so the test looks for an increase and not for
  // a fixed number.
  const int flushesBefore = st.ini.flushes;
  window->close();
  EXPECT_TRUE(st.f().state.Closing);
  EXPECT_FALSE(st.port.connected());
  EXPECT_GT(st.ini.flushes, flushesBefore);
}

namespace {

// Answers the next message box with a key once it is up; records what it showed.
struct BoxAnswer {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool defaultIsCancel = false;
  // Must be called before the dialog is opened: the dialog blocks its caller in a loop of its own,
  // and this timer fires inside that loop. While no visible box is found it tries again every 10
  // ms. The timer keeps a pointer to this object, which therefore has to live until the box is
  // answered.
  void pressWhenShown(int key) {
    QTimer::singleShot(10, [this, key] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        // The box is read before the key is sent, because the key closes it.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        // A box without a default button must not pass, so the pointer is tested before it is
        // compared with Cancel.
        defaultIsCancel = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::Cancel);
        QTest::keyClick(box, static_cast<Qt::Key>(key));
        return;
      }
      pressWhenShown(key);
    });
  }
};

}  // namespace

TEST(QtDialogs, ConfirmationDefaultsToCancelAndErrorsHaveOneButton) {
  QtDialogs dialogs;
  BoxAnswer seen;
  seen.pressWhenShown(Qt::Key_Return);
  // Return presses the default button. That is Cancel, so confirm() gives false and a stray Return
  // confirms nothing.
  EXPECT_FALSE(dialogs.confirm("提示窗口", "确定需要设置表地址吗？"));
  EXPECT_EQ(seen.title, QStringLiteral("提示窗口"));
  EXPECT_EQ(seen.text, QStringLiteral("确定需要设置表地址吗？"));
  EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_TRUE(seen.defaultIsCancel);

  BoxAnswer error;
  error.pressWhenShown(Qt::Key_Return);
  dialogs.error("Error", "地址输入错误！");
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  // With Ok as the only button, Return can do no more than dismiss the message.
  EXPECT_EQ(error.buttons, QMessageBox::Ok);
  EXPECT_EQ(error.text, QStringLiteral("地址输入错误！"));

  BoxAnswer warning;
  warning.pressWhenShown(Qt::Key_Return);
  dialogs.warning("Velmora", "boom");
  EXPECT_EQ(warning.icon, QMessageBox::Warning);
  EXPECT_EQ(warning.title, QStringLiteral("Velmora"));
}
