// Saves a picture of every page of the window, filled with typical values,
// to look at the layout: velmora_ui_screenshots DIR [README]. Each picture
// is named after its page (DIR/page_tsLB.png), so a page added anywhere
// leaves the other pictures' names alone. Given the README, its table of the
// pictures is written again from the window's tabs, and the pages' own
// sections from their folders (tests/support/GuideSections.h). A page folder may hold
// protocols/NAME/screenshot.steps: the runner's steps that put the page in
// the state its picture shows, with "answer: HEX" lines for what the meter
// answers, so that the page draws a real decoded exchange.
#include <memory>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPixmap>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/support/GuideSections.h"
#include "tests/support/StationFixture.h"
#ifdef VELMORA_HAS_RECORD
#include <QDate>
#include <cstdio>

#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordTime.h"
#include "model/MeterTest.h"
#include "tests/store/TempFolder.h"
#endif
#include "programs/cli/CliSteps.h"
#include "ui/Binder.h"
#include "ui/FrameTableModel.h"
#include "ui/FrameView.h"
#include "ui/MainWindow.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/cjt188/Cjt188Controls.h"

using namespace velmora;

namespace {

const QString kTableStart = QStringLiteral("<!-- the tabs' pictures: written by velmora_ui_screenshots -->\n");
const QString kTableEnd = QStringLiteral("<!-- end of the tabs' pictures -->");

// The README's table between its two marks, written again from the tabs in
// their order, two to a row with a row of words under them: a picture the
// table held keeps its words, a new page's gets its caption.
bool writeReadmeTable(const QString& path, const QString& dir, const QTabWidget& tabs) {
  // The pictures as the file links them: relative to the file's own folder.
  const QDir fileFolder = QFileInfo(path).absoluteDir();
  const QString prefix = fileFolder.relativeFilePath(QDir(dir).absolutePath());
  const QString linked = prefix.isEmpty() || prefix == QStringLiteral(".") ? QString() : prefix + QLatin1Char('/');
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(in.readAll());
  in.close();
  const qsizetype from = text.indexOf(kTableStart);
  const qsizetype to = from < 0 ? -1 : text.indexOf(kTableEnd, from);
  if (to < 0) return false;
  const qsizetype body = from + kTableStart.size();

  static const QRegularExpression picture(QStringLiteral(R"(!\[[^\]]*\]\((?:[^)]*/)?page_(\w+)\.png\))"));
  QMap<QString, QString> words;
  const QStringList lines = text.mid(body, to - body).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    QStringList names;
    for (auto it = picture.globalMatch(lines[i]); it.hasNext();) names << it.next().captured(1);
    const QStringList cells = lines[i + 1].split(QLatin1Char('|'));
    for (qsizetype k = 0; k < names.size() && k + 1 < cells.size(); ++k) words[names[k]] = cells[k + 1].trimmed();
  }

  QString table = QStringLiteral("| | |\n|---|---|\n");
  for (int i = 0; i < tabs.count(); i += 2) {
    QString pictures = QStringLiteral("|"), under = QStringLiteral("|");
    for (int k = i; k < i + 2; ++k) {
      if (k >= tabs.count()) {
        pictures += QStringLiteral(" |");
        under += QStringLiteral(" |");
        continue;
      }
      const QString name = tabs.widget(k)->objectName();
      const QString caption = tabs.tabText(k).trimmed();
      pictures += QStringLiteral(" ![%1](%2page_%3.png) |").arg(caption, linked, name);
      under += QLatin1Char(' ') + words.value(name, caption) + QStringLiteral(" |");
    }
    table += pictures + QLatin1Char('\n') + under + QLatin1Char('\n');
  }
  text.replace(body, to - body, table);
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return out.write(text.toUtf8()) >= 0;
}

// The file's pages' own sections written again from the page folders, when
// it has their marks.
bool writePageSections(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const std::string text = in.readAll().toStdString();
  in.close();
  const auto written = test::withPageSections(text, test::pageSections(VELMORA_SOURCE_DIR "/protocols"));
  if (!written || *written == text) return true;
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return out.write(written->data(), static_cast<qint64>(written->size())) >= 0;
}

// Every page folder's screenshot.steps, run on the station: false when a
// step is refused (the program then draws nothing).
bool runPageScreenshotSteps(test::Station& st) {
  std::ostringstream shown;
  cli::CliSteps steps(st.f(), [&st](long long ms) { st.loop.runFor(ms); }, shown);
  std::vector<std::filesystem::path> files;
  for (const auto& dir : std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/protocols")) {
    if (std::filesystem::exists(dir.path() / "screenshot.steps")) files.push_back(dir.path() / "screenshot.steps");
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      try {
        if (line.rfind("answer:", 0) == 0) {
          Bytes answer;
          if (!parseHexText(line.substr(7), answer)) throw cli::UsageError("not hexadecimal: " + line);
          st.port.answerNext(test::ScriptedReply(answer, 40));
          continue;
        }
        steps.run(steps.parse(line));
      } catch (const std::exception& e) {
        std::cerr << "velmora_ui_screenshots: " << file.string() << ": " << e.what() << '\n';
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: velmora_ui_screenshots DIR [README]\n";
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);

  test::Station st;
  st.port.ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
  st.show();
  TFrmMain& f = st.f();
  // The pages that bring their own state first, then back to the page shown
  // at start-up for the canned values below.
  const int shownFirst = f.pclPage.itemIndex();
  if (!runPageScreenshotSteps(st)) return 1;
  f.selectPageByOperator(shownFirst);
  f.rgpType.setItemIndex(3);
  f.click(f.rgpType);
  const int levels[6][5] = {{200, 10, 30, 30, 30}, {0, 0, 0, 0, 0}, {255, 255, 129, 128, 40},
                            {19, 20, 39, 40, 128}, {130, 131, 132, 133, 134}, {60, 70, 80, 90, 100}};
  for (int w = 0; w < 6; ++w) {
    for (int t = 0; t < 5; ++t) internalControls(f).gdTest.setCell(t + 1, w + 1, std::to_string(levels[w][t]));
  }
  const char* codes[] = {"0x10 1.00-1.25", "0x00 0.00-0.25", "0x1C 3.00-3.25", "0x00 0.00-0.25", "0x1F 5.00-5.25",
                         "0x0A"};
  Control* labels[] = {&internalControls(f).lblg, &internalControls(f).lbls, &internalControls(f).lblb, &internalControls(f).lblq, &internalControls(f).lblw, &internalControls(f).lblsw};
  for (int i = 0; i < 6; ++i) labels[i]->setCaption(codes[i]);
  internalControls(f).lblValue.setCaption("12345.678");
  internalControls(f).lblMType.setCaption("4位5管字轮");
  internalControls(f).lblMStatus.setCaption("阀开 电池正常");
  internalControls(f).lblPassword.setCaption("02454545");
  internalControls(f).lblLValue.setCaption("02 45 45 45");
  internalControls(f).lblStatus.setCaption("表自检成功");
  internalControls(f).lblStatus.setColors(colors::Green, colors::SkyBlue);
  internalControls(f).lblCount.setCaption("128/127");
  internalControls(f).Memo2.setLines({"Velmora meter firmware V2.3", "2020-08-12"});
  f.edtS.setText("FE FE FE 42 42 42 42 53 FF FF FF FF 54 1A 2B 45 ");
  f.edtR.setText("53 53 53 53 42 00 00 00 01 54 00 12 34 56 78 00 02 45 45 45 C8 0A 1E 1E 1E ");
  for (int i = 0; i < 40; ++i) f.Memo3.addLine("2026-12-20 09:30:" + std::to_string(10 + i) + " 00000001 读表成功");
  // The 188 page after a read with the long layout, its extended panel open.
  struct Shown {
    const char* name;
    const char* caption;
  };
  for (const Shown& v : {Shown{"lblMType188", "水表"}, Shown{"lblDs188", "000123.45"}, Shown{"lblDi01", "901F"},
                         Shown{"lblSer", "00"}, Shown{"lblS0", "25"}, Shown{"lblS1", "00"},
                         Shown{"lblMotorState188", "关"}, Shown{"lblBatteryState188", "欠压"},
                         Shown{"lblMagneticState188", "有"}, Shown{"lblDs188Cur", "000123.45"},
                         Shown{"lblDs188Dong", "000100.00"}, Shown{"lblDateTime188", "20181227130812"}}) {
    if (Control* c = f.find(v.name)) c->setCaption(v.caption);
  }
  if (Control* panel = f.find("pnl188ExtendData")) panel->setVisible(true);
  cjt188Controls(f).lblTxzt188.setCaption("读表数据成功");
  cjt188Controls(f).lblTxzt188.setColors(colors::Green, colors::SkyBlue);
  cjt188Controls(f).lblCount188.setCaption("12/11");
  dlt645Controls(f).lblTxzt.setCaption("失败");
  dlt645Controls(f).lblTxzt.setColors(colors::Black, colors::Red);

#ifdef VELMORA_HAS_RECORD
  // Today's record of a list pass on the internal page and some 645 reads.
  test::TempFolder recordFolder;
  ProductionRecord::Options options;
  options.path = recordFolder / "velmora-record.sqlite";
  options.stationId = "line-3";
  {
    RecordDatabase db(options.path);
    const QDate today = QDate::currentDate();
    std::vector<RecordEntry> batch;
    for (int i = 0; i < 60; ++i) {
      RecordEntry e;
      const bool ok = i % 9 != 4;
      char time[32];
      std::snprintf(time, sizeof time, "%04d-%02d-%02d 09:%02d:%02d", today.year(), today.month(), today.day(),
                    10 + i / 30, (i * 2) % 60);
      e.localTime = time;
      e.page = i % 4 == 3 ? "ts645" : "tsLB";
      e.protocol = i % 4 == 3 ? 1 : 0;
      e.command = i % 4 == 3 ? "btnDb" : "btnMeterTest";
      e.automatic = i % 4 != 3;
      e.listEntry = e.automatic ? i % 25 + 1 : 0;
      e.addressSent = e.protocol ? "000000000001" : "000000" + std::to_string(10 + i % 25);
      e.addressAnswered = ok ? e.addressSent : "";
      e.outcome = ok ? "answered" : "timeout";
      if (ok) e.values = {{"lblStatus", e.protocol ? "读表成功" : "表自检成功"}, {"lblValue", std::to_string(1000 + i)}};
      else e.values = {{"lblStatus", "失败"}};
      e.request = {0xFE, 0xFE, 0xFE, 0x42, 0x42, 0x42, 0x42, 0x53};
      if (ok) e.answer = {0x53, 0x53, 0x53, 0x53, 0x42};
      e.durationMs = ok ? 180 + i : 1800;
      batch.push_back(e);
    }
    // A plan's meter tests: two fail at the valve, one at its read, one is tested again and passes.
    const char* const failing[] = {"", "", "valve closed", "", "read", "", "valve closed", "", ""};
    for (int i = 0; i < 9; ++i) {
      auto t = std::make_shared<MeterTest>();
      t->id = "screenshot-" + std::to_string(i);
      t->planName = "read and valve";
      t->page = "tsLB";
      t->meter = "000000" + std::to_string(10 + (i == 8 ? 2 : i));
      t->start = t->end = {today.year(), today.month(), today.day(), 11, i, 0};
      t->failingStep = failing[i];
      t->passed = t->failingStep.empty();
      t->retest = i == 8;
      RecordEntry e;
      e.localTime = formatTimeStamp(t->start);
      e.meterTestRow = t;
      batch.push_back(e);
    }
    db.append(batch);
  }
  ProductionRecord record(f, options);
  MainWindow window(f, &record);
#else
  MainWindow window(f);
#endif
  window.showCentered();
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("pclPage"));
  for (int i = 0; i < tabs->count(); ++i) {
    // The model's tabs by the operator's choice, the window's own (the record) directly.
    if (i < f.tabCount()) f.selectPageByOperator(i);
    else tabs->setCurrentIndex(i);
    window.binder().refresh();
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    const QString file = QStringLiteral("%1/page_%2.png").arg(dir, tabs->widget(i)->objectName());
    window.grab().save(file);
    std::cout << file.toStdString() << '\n';
  }
  // The frame view of 通讯监视 after a 645 read of the meter 000000000001
  // (204851.36), the answer chosen and its reading's bytes marked.
  if (FrameView* view = window.frameView()) {
    const ProtocolPage& page645 = f.pageEntry<Dlt645Controls>();
    f.selectPageByOperator(page645.tab);
    dlt645Controls(f).edtDz.setText("000000000001");
    Bytes answer;
    parseHexText("68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53 19 16", answer);
    st.port.answerNext(test::ScriptedReply(answer, 90));
    f.click(dlt645Controls(f).btnDb);
    for (int i = 0; i < f.tabCount(); ++i) {
      if (f.page(i) == &f.tsTeleMemo) f.selectPageByOperator(i);
    }
    window.binder().refresh();
    tabs->setCurrentWidget(window.monitorTabs()->parentWidget());
    window.monitorTabs()->setCurrentWidget(view);
    view->model().takePending();
    const int rows = view->model().rowCount();
    view->table().selectRow(rows - 1);
    for (int r = 0; r < view->fields().rowCount(); ++r) {
      if (view->fields().item(r, 0)->text() != QStringLiteral("读数")) continue;
      view->fields().setCurrentCell(r, 0);
      view->fields().scrollToItem(view->fields().item(r, 0), QAbstractItemView::PositionAtCenter);
    }
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    const QString file = QStringLiteral("%1/frames_ts645.png").arg(dir);
    window.grab().save(file);
    std::cout << file.toStdString() << '\n';
  }
  if (argc == 3 && !writeReadmeTable(QString::fromLocal8Bit(argv[2]), dir, *tabs)) {
    std::cerr << "velmora_ui_screenshots: " << argv[2] << " has no table between \"" << kTableStart.trimmed().toStdString()
              << "\" and \"" << kTableEnd.toStdString() << "\", or cannot be written\n";
    return 1;
  }
  if (argc == 3 && !writePageSections(QString::fromLocal8Bit(argv[2]))) {
    std::cerr << "velmora_ui_screenshots: " << argv[2] << ": the pages' sections cannot be written\n";
    return 1;
  }
  return 0;
}
