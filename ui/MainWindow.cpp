#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QScreen>
#include <QTabWidget>
#include <QVariant>

#include "model/FrmMain.h"
#include "ui/Binder.h"
#include "ui/FrameView.h"
#include "ui/PageForms.h"
#ifdef VELMORA_HAS_RECORD
#include "ui/RecordPage.h"
#include "ui/PlanPage.h"
#include "model/OperatorActions.h"
#endif
#include "ui_FrmMain.h"

namespace velmora {

namespace {

// "宋体" where the system has it, else a CJK face that covers the captions.
QFont stationFont(const QStringList& preferred, int pixelSize, bool bold = false) {
  // Qt tries the families in this order. Sizes are in pixels, so the text fits the fixed layout
  // whatever the screen's dots per inch.
  QStringList families = preferred;
  families << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Noto Sans CJK SC")
           << QStringLiteral("Microsoft YaHei");
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// The tabs are flat buttons on the window's sky blue.
const char* const kPageStyle =
    "QTabWidget::pane { border: 1px solid #7A8CA0; background: #A6CAF0; top: -1px; }"
    "QTabBar::tab { background: #A6CAF0; border: 1px solid #7A8CA0; padding: 3px 4px; margin: 1px 2px 2px 0; }"
    "QTabBar::tab:selected { background: #7FB0E4; border-color: #2F4F7F; }"
    "QTabBar::tab:hover:!selected { background: #BED8F4; }";

}  // namespace

MainWindow::MainWindow(TFrmMain& f, ProductionRecord* record, QWidget* parent) : QWidget(parent), f_(f) {
  // May be a local: it just holds pointers, while the widgets belong to the window and are found
  // by name later.
  Ui::FrmMain form;
  form.setupUi(this);
  // Leaves out the minimise and maximise buttons. Done before the window is shown, as
  // setWindowFlags hides a visible one.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(834, 571);
  setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.png")));
  addPages(record);
  findChild<QTabWidget*>(QStringLiteral("pclPage"))->setStyleSheet(QLatin1String(kPageStyle));
  applyFonts();
  // Greyed captions stay readable on the sky blue.
  QPalette pal = palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    pal.setColor(QPalette::Disabled, role, QColor(110, 110, 110));
  }
  setPalette(pal);
  // Owned by the window through its parent pointer.
  binder_ = new Binder(f_, this);
}

MainWindow::~MainWindow() = default;

void MainWindow::addPages(ProductionRecord* record) {
  auto* tabs = findChild<QTabWidget*>(QStringLiteral("pclPage"));
  // In the model's tab order, each from the form named after its page
  // control; the captions come from the model.
  for (int i = 0; i < f_.tabCount(); ++i) {
    const Control* page = f_.page(i);
    QWidget* form = page ? makePageForm(QString::fromStdString(page->name())) : nullptr;
    if (!form) form = new QWidget;
    tabs->addTab(form, form->objectName());
  }
#ifdef VELMORA_HAS_RECORD
  if (record) {
    recordPage_ = new RecordPage(*record, f_);
    tabs->addTab(recordPage_, QStringLiteral("生产记录"));
  }
#else
  (void)record;
#endif
  // The test page after the record's: the tabs before it keep their indices.
  planPage_ = new PlanPage(f_);
  tabs->addTab(planPage_, QStringLiteral("生产测试"));
  // The plan's page is chosen in the model (its page change runs), drawn,
  // and the test page is brought back in front of it.
  planPage_->showModelPage = [this, tabs](int tab) {
    if (f_.activePage() != tab) operatorAction::choosePage(f_, tab);
    if (binder_) binder_->refresh();
    tabs->setCurrentWidget(planPage_);
  };
  // More tabs than the window is wide scroll the tab row; the window keeps its size.
  tabs->setUsesScrollButtons(true);
  tabs->setElideMode(Qt::ElideNone);
  addFrameView(tabs);
}

// The monitor's memo and the frame view share the memo's place as two
// sub-tabs; the memo and the check boxes below stay as they are.
void MainWindow::addFrameView(QTabWidget* tabs) {
  auto* memo = tabs->findChild<QPlainTextEdit*>(QStringLiteral("Memo3"));
  if (!memo) return;
  QWidget* page = memo->parentWidget();
  auto* sub = new QTabWidget(page);
  sub->setGeometry(memo->geometry());
  auto* memoTab = new QWidget;
  auto* memoLayout = new QVBoxLayout(memoTab);
  memoLayout->setContentsMargins(0, 0, 0, 0);
  memo->setParent(memoTab);
  memoLayout->addWidget(memo);
  sub->addTab(memoTab, QStringLiteral("通讯记录"));
  frameView_ = new FrameView(f_);
  sub->addTab(frameView_, QStringLiteral("通讯帧"));
  sub->show();
  frameTabs_ = sub;
}

void MainWindow::applyFonts() {
  // Children without a font of their own inherit this one; the calls below override it for single
  // widgets.
  setFont(stationFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, 14));
  auto set = [this](const char* name, const QFont& font) {
    if (auto* w = findChild<QWidget*>(QLatin1String(name))) w->setFont(font);
  };
  set("lblTitle", stationFont({QStringLiteral("仿宋"), QStringLiteral("FangSong")}, 24, true));
  const QFont small = stationFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, 12);
  for (const char* name : {"edtS", "edtR"}) set(name, small);
  // A page's form asks for a smaller face by the pixel size it names.
  for (QWidget* w : findChildren<QWidget*>()) {
    const QVariant pixels = w->property("stationFontPixels");
    if (pixels.isValid()) w->setFont(stationFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, pixels.toInt()));
  }
}

void MainWindow::showCentered() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // An available area of 1920 x 1040 at the origin has its centre at (959, 519); less (417,
    // 285), half of 834 x 571, the window goes to (542, 234).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The model's close handler runs to its end before the event is accepted; closing is not refused
  // here.
  f_.FormClose();
  event->accept();
}

}  // namespace velmora
