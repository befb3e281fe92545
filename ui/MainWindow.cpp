#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>

#include "model/FrmMain.h"
#include "ui/Binder.h"
#ifdef VELMORA_HAS_RECORD
#include "ui/RecordPage.h"
#endif
#include "ui_FrmMain.h"
#include "ui_Ts188.h"
#include "ui_Ts645.h"
#include "ui_TsKLM.h"
#include "ui_TsLB.h"
#include "ui_TsMODBUS.h"
#include "ui_TsMode.h"
#include "ui_TsTeleMemo.h"

namespace velmora {

namespace {

// "宋体" where the system has it, else a CJK face that covers the captions.
QFont stationFont(const QStringList& preferred, int pixelSize, bool bold = false) {
  QStringList families = preferred;
  families << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Noto Sans CJK SC")
           << QStringLiteral("Microsoft YaHei");
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

template <class Form>
QWidget* page() {
  auto* widget = new QWidget;
  Form form;
  form.setupUi(widget);
  return widget;
}

// The tabs are flat buttons on the window's sky blue.
const char* const kPageStyle =
    "QTabWidget::pane { border: 1px solid #7A8CA0; background: #A6CAF0; top: -1px; }"
    "QTabBar::tab { background: #A6CAF0; border: 1px solid #7A8CA0; padding: 3px 4px; margin: 1px 2px 2px 0; }"
    "QTabBar::tab:selected { background: #7FB0E4; border-color: #2F4F7F; }"
    "QTabBar::tab:hover:!selected { background: #BED8F4; }";

}  // namespace

MainWindow::MainWindow(TFrmMain& f, ProductionRecord* record, QWidget* parent) : QWidget(parent), f_(f) {
  Ui::FrmMain form;
  form.setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(834, 571);
  addPages(record);
  findChild<QTabWidget*>(QStringLiteral("pclPage"))->setStyleSheet(QLatin1String(kPageStyle));
  applyFonts();
  // Greyed captions stay readable on the sky blue.
  QPalette pal = palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    pal.setColor(QPalette::Disabled, role, QColor(110, 110, 110));
  }
  setPalette(pal);
  binder_ = new Binder(f_, this);
}

MainWindow::~MainWindow() = default;

void MainWindow::addPages(ProductionRecord* record) {
  auto* tabs = findChild<QTabWidget*>(QStringLiteral("pclPage"));
  // In tab order; the captions come from the model.
  for (QWidget* p : {page<Ui::tsLB>(), page<Ui::ts645>(), page<Ui::ts188>(), page<Ui::tsKLM>(),
                     page<Ui::tsMODBUS>(), page<Ui::tsMode>(), page<Ui::tsTeleMemo>()}) {
    tabs->addTab(p, p->objectName());
  }
#ifdef VELMORA_HAS_RECORD
  if (record) {
    recordPage_ = new RecordPage(*record);
    tabs->addTab(recordPage_, QStringLiteral("生产记录"));
  }
#else
  (void)record;
#endif
  tabs->setUsesScrollButtons(false);
}

void MainWindow::applyFonts() {
  setFont(stationFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, 14));
  auto set = [this](const char* name, const QFont& font) {
    if (auto* w = findChild<QWidget*>(QLatin1String(name))) w->setFont(font);
  };
  set("lblTitle", stationFont({QStringLiteral("仿宋"), QStringLiteral("FangSong")}, 24, true));
  const QFont small = stationFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, 12);
  for (const char* name : {"edtS", "edtR", "lbCode", "lblg", "lbls", "lblb", "lblq", "lblw", "lblsw"}) set(name, small);
  set("gdTest", stationFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, 11));
}

void MainWindow::showCentered() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  f_.FormClose();
  event->accept();
}

}  // namespace velmora
