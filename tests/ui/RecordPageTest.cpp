// The record page of the real window, offscreen: its tab after the monitor,
// a record of 100,000 rows read in blocks, the filters, the totals and the
// export.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/ExchangeOutcome.h"
#include "model/MeterTest.h"
#include "record/ProductionRecord.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "tests/store/TempFolder.h"
#include "tests/support/OpenConnections.h"
#include "tests/support/StationFixture.h"
#include "ui/Binder.h"
#include "ui/MainWindow.h"
#include "ui/RecordPage.h"
#include "ui/RecordTableModel.h"
#include "protocols/dlt645/Dlt645Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Writes 100,000 production records to a database file and checks that the record page of the real
// window lists, filters, sums up and exports them. fill() derives the varying fields from the
// record's index i, so the tests can work out the rows, counts and rates they expect from i alone.
// The fixture fills the file before it builds the record and the window on the same path. The
// filter tests then set the page's widgets and call reload() before they read the model, the
// totals or the export.
constexpr int kRecords = 100000;

// A read of the internal-protocol meter at the address, as its exchange
// ends, told to the station's listeners (the record among them).
ExchangeOutcome readOf(const std::string& address, ExchangeVerdict verdict, const LocalDateTime& at) {
  ExchangeOutcome o;
  o.protocol = 0;
  o.verdict = verdict;
  o.command = "btnReadMeter";
  o.addressSent = address;
  o.addressAnswered = verdict == ExchangeVerdict::Answered ? address : "";
  o.sentAt = at;
  return o;
}

void tellOutcome(TFrmMain& f, const ExchangeOutcome& o) {
  for (auto& listener : f.outcomeListeners) listener(o);
}

// Meter n % 50 on the internal page, every seventh one timed out; the last
// 1,000 on the next day.
void fill(const std::string& path) {
  RecordDatabase db(path);
  std::vector<RecordEntry> batch;
  batch.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    RecordEntry e;
    // Indexes divisible by 7 time out: 0, 7 and 14 do, 1 is answered.
    const bool ok = i % 7 != 0;
    e.localTime = i < kRecords - 1000 ? "2026-12-20 08:00:00" : "2026-12-21 08:00:00";
    e.timeUtc = "2026-12-20T00:00:00Z";
    e.stationId = "line-3";
    // Indexes divisible by 10 go to the 645 page, which puts 100 of the last 1,000 records there;
    // the page filter is checked against that count.
    e.page = i % 10 == 0 ? "ts645" : "tsLB";
    e.protocol = i % 10 == 0 ? 1 : 0;
    e.command = "btnReadMeter";
    e.addressSent = std::to_string(10000000 + i % 50);
    e.addressAnswered = ok ? e.addressSent : "";
    e.outcome = ok ? "answered" : "timeout";
    // The value is the index itself, so column 7 tells which record a row shows.
    e.values = {{"lblValue", std::to_string(i)}};
    e.request = {0xFE, 0x42};
    batch.push_back(std::move(e));
  }
  db.append(batch);
}

// What a widget was asked to paint, over its paint events.
struct PaintSpy : QObject {
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

struct RecordWindow : ::testing::Test {
  RecordWindow() {
    fill(folder / "velmora-record.sqlite");
    st.show();
    ProductionRecord::Options o;
    o.path = folder / "velmora-record.sqlite";
    o.stationId = "line-3";
    record = std::make_unique<ProductionRecord>(st.f(), o);
    window = std::make_unique<MainWindow>(st.f(), record.get());
    window->show();
    tabs = window->findChild<QTabWidget*>(QStringLiteral("pclPage"));
    page = window->recordPage();
  }
  void chooseDays(const QDate& from, const QDate& to) {
    page->fromDate().setDate(from);
    page->toDate().setDate(to);
    page->reload();
    page->settle();
  }
  TempFolder folder;
  Station st;
  std::unique_ptr<ProductionRecord> record;
  std::unique_ptr<MainWindow> window;
  QTabWidget* tabs = nullptr;
  RecordPage* page = nullptr;
};

TEST_F(RecordWindow, TheRecordTabFollowsTheMonitorAndStaysChosen) {
  ASSERT_NE(page, nullptr);
  const int monitor = tabNamed(st.f(), "tsTeleMemo");
  const int recordTab = tabs->indexOf(page);
  EXPECT_EQ(recordTab, monitor + 1);
  EXPECT_EQ(tabs->tabText(monitor), QStringLiteral("通讯监视"));
  EXPECT_EQ(tabs->tabText(recordTab), QStringLiteral("生产记录"));
  for (int i = 0; i < st.f().tabCount(); ++i) EXPECT_EQ(tabs->widget(i)->objectName().toStdString(), st.f().page(i)->name());

  const ProtocolPage& page645 = st.f().pageEntry<Dlt645Controls>();
  st.f().selectPageByOperator(page645.tab);
  window->binder().refresh();
  tabs->setCurrentIndex(recordTab);  // the operator's choice
  dlt645Controls(st.f()).lblTxzt.setCaption("读表成功");  // an exchange redraws the window
  window->binder().refresh();
  EXPECT_EQ(tabs->currentIndex(), recordTab);
  EXPECT_EQ(st.f().activePage(), page645.tab);  // the 645 page still decodes
  EXPECT_EQ(st.f().state.ActiveProtocol, page645.protocol);
  // A page the program chooses is shown again.
  const int lead = tabNamed(st.f(), "tsLB");
  st.f().setActivePage(lead);
  window->binder().refresh();
  EXPECT_EQ(tabs->currentIndex(), lead);
}

// The README's pictures of the window are pictures of its tabs, named by
// their pages, in the order of the tabs, with the tab's caption, each file
// in docs/. A tab without a picture yet is not one of them: the screenshot
// program adds it.
TEST_F(RecordWindow, TheReadmePicturesAreTheTabsInTabOrder) {
  // The operator's guide shows the window's pages, beside their pictures in docs/.
  std::ifstream in(VELMORA_SOURCE_DIR "/docs/operator-guide.md");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const auto from = text.find("## The window");
  ASSERT_NE(from, std::string::npos);
  const std::string section = text.substr(from, text.find("\n## ", from + 1) - from);
  const std::regex picture(R"(!\[([^\]]*)\]\((page_(\w+)\.png)\))");
  std::vector<std::string> shown, captions;
  for (std::sregex_iterator it(section.begin(), section.end(), picture), end; it != end; ++it) {
    shown.push_back((*it)[3]);
    captions.push_back((*it)[1]);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(VELMORA_SOURCE_DIR "/docs/") + (*it)[2].str()))
        << (*it)[2] << ": draw it with velmora_ui_screenshots docs";
  }
  ASSERT_FALSE(shown.empty());
  // Each picture matched to its tab, after the tab of the picture before it.
  int tab = -1;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    int found = -1;
    for (int i = tab + 1; i < tabs->count() && found < 0; ++i) {
      if (tabs->widget(i)->objectName().toStdString() == shown[k]) found = i;
    }
    ASSERT_GE(found, 0) << shown[k] << ": no tab of that page after the picture before it";
    EXPECT_EQ(captions[k], tabs->tabText(found).trimmed().toStdString()) << shown[k];
    tab = found;
  }
}

TEST_F(RecordWindow, AHundredThousandRecordsNewestFirstReadInBlocks) {
  chooseDays(QDate(2026, 12, 20), QDate(2026, 12, 21));
  RecordTableModel& m = page->model();
  ASSERT_EQ(m.rowCount(), kRecords);
  // Newest first: the top row is the last record written, the bottom the first.
  EXPECT_EQ(m.data(m.index(0, 7), Qt::DisplayRole).toString(), QString::number(kRecords - 1));
  // The bottom row is i = 0, a time-out on the 645 page; the row above it is i = 1, which was
  // answered.
  EXPECT_EQ(m.data(m.index(kRecords - 1, 7), Qt::DisplayRole).toString(), QStringLiteral("0"));
  EXPECT_EQ(m.data(m.index(kRecords - 1, 6), Qt::DisplayRole).toString(), QStringLiteral("超时"));
  EXPECT_EQ(m.data(m.index(kRecords - 2, 6), Qt::DisplayRole).toString(), QStringLiteral("合格"));
  EXPECT_EQ(m.data(m.index(kRecords - 1, 1), Qt::DisplayRole).toString(), QStringLiteral("645协议"));
  EXPECT_FALSE(m.data(m.index(kRecords, 0), Qt::DisplayRole).isValid());
  page->table().scrollToBottom();
  QCoreApplication::processEvents();
  page->table().scrollToTop();
  QCoreApplication::processEvents();
}

TEST_F(RecordWindow, TheExportStartsInTheDocumentsFolderThenTheLastOne) {
  chooseDays(QDate(2026, 12, 21), QDate(2026, 12, 22));
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_FALSE(documents.isEmpty());
  const QString first = page->exportSuggestion();
  EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(documents).absolutePath()) << first.toStdString();
  EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("生产记录_20261221_20261222.csv"));
  EXPECT_NE(QFileInfo(first).absolutePath(), QCoreApplication::applicationDirPath());

  page->rememberExportFolder(QStringLiteral("/srv/line3/exports/day.csv"));
  EXPECT_EQ(page->exportSuggestion(), QStringLiteral("/srv/line3/exports/生产记录_20261221_20261222.csv"));
}

TEST_F(RecordWindow, FiltersTotalsAndExport) {
  chooseDays(QDate(2026, 12, 21), QDate(2026, 12, 21));
  EXPECT_EQ(page->model().rowCount(), 1000);
  // 50 meters that day: a meter's last record decides its pass, its first
  // one the first pass.
  int passed = 0, firstPass = 0;
  for (int m = 0; m < 50; ++m) {
    int first = -1, last = -1;
    for (int i = kRecords - 1000; i < kRecords; ++i) {
      if (i % 50 != m) continue;
      if (first < 0) first = i;
      last = i;
    }
    passed += last % 7 != 0;
    firstPass += first % 7 != 0;
  }
  const QString totals = page->totals().text();
  const QString all = QStringLiteral("测试50 合格%1 不合格%2 一次合格率%3%")
                          .arg(passed)
                          .arg(50 - passed)
                          .arg(100.0 * firstPass / 50, 0, 'f', 1);
  EXPECT_TRUE(totals.startsWith(QStringLiteral("2026-12-21  ") + all)) << totals.toStdString() << " / " << all.toStdString();
  EXPECT_TRUE(totals.contains(QStringLiteral("按页面："))) << totals.toStdString();

  page->address().setText(QStringLiteral("10000007"));
  page->outcome().setCurrentIndex(2);  // 不合格
  page->reload();
  page->settle();
  // Of the day's records, meter 07 is i % 50 == 7; timed out when i % 7 == 0 too.
  int expected = 0;
  for (int i = kRecords - 1000; i < kRecords; ++i) expected += i % 50 == 7 && i % 7 == 0;
  EXPECT_EQ(page->model().rowCount(), expected);
  for (int r = 0; r < page->model().rowCount(); ++r) {
    EXPECT_EQ(page->model().data(page->model().index(r, 4), Qt::DisplayRole).toString(), QStringLiteral("10000007"));
  }

  page->address().clear();
  page->outcome().setCurrentIndex(0);
  page->page().setCurrentIndex(2);  // 645协议
  page->reload();
  EXPECT_EQ(page->model().rowCount(), 100);
  EXPECT_EQ(page->exportTo(QString::fromStdString(folder / "645.csv")), 100);
  EXPECT_EQ(page->exportTo(QString::fromStdString(folder / "no/folder/x.csv")), -1);
}

// While the page is shown, each new record adds a row on top and moves the
// totals on; the table is never read again, and a record the filter does
// not choose changes nothing.
TEST_F(RecordWindow, ANewRecordAddsARowAndMovesTheTotalsOnWithoutReadingAgain) {
  tabs->setCurrentWidget(page);
  QCoreApplication::processEvents();
  chooseDays(QDate(2026, 12, 21), QDate(2026, 12, 21));
  RecordTableModel& m = page->model();
  ASSERT_EQ(m.rowCount(), 1000);
  const QString before = page->totals().text();
  ASSERT_TRUE(before.startsWith(QStringLiteral("2026-12-21  测试50 "))) << before.toStdString();
  int resets = 0, inserted = 0;
  QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
    EXPECT_EQ(first, 0);
    inserted += last - first + 1;
  });
  // A block deep down is read before; it stays right after rows come on top.
  const QString deep = m.data(m.index(900, 7), Qt::DisplayRole).toString();

  auto tell = [&](const char* address, ExchangeVerdict verdict, int day) {
    tellOutcome(st.f(), readOf(address, verdict, {2026, 12, day, 9, 0, 0}));
    page->settle();
  };
  tell("20000001", ExchangeVerdict::Answered, 21);  // a new meter that passes
  EXPECT_EQ(m.rowCount(), 1001);
  EXPECT_EQ(m.data(m.index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("20000001"));
  EXPECT_TRUE(page->totals().text().startsWith(QStringLiteral("2026-12-21  测试51 "))) << page->totals().text().toStdString();
  tell("20000001", ExchangeVerdict::TimedOut, 21);  // it fails afterwards
  tell("20000002", ExchangeVerdict::TimedOut, 22);  // another day: not chosen
  EXPECT_EQ(m.rowCount(), 1002);
  EXPECT_EQ(m.data(m.index(0, 6), Qt::DisplayRole).toString(), QStringLiteral("超时"));
  EXPECT_EQ(m.data(m.index(1, 6), Qt::DisplayRole).toString(), QStringLiteral("合格"));
  EXPECT_EQ(m.data(m.index(902, 7), Qt::DisplayRole).toString(), deep);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(inserted, 2);

  // The totals moved on are the totals counted anew.
  const QString movedOn = page->totals().text();
  page->reload();
  page->settle();
  EXPECT_EQ(page->totals().text(), movedOn);
  EXPECT_EQ(m.rowCount(), 1002);
}

}  // namespace

// The record file found damaged while the station writes (the disk lost
// most of it): the writer sets it aside and starts a new one, and the page
// shown at the time turns to the new file at once, its rows and its totals.
TEST_F(RecordWindow, AFileSetAsideWhileShownIsFollowedByTheNewOneAtOnce) {
  tabs->setCurrentWidget(page);
  QCoreApplication::processEvents();
  chooseDays(QDate(2026, 12, 21), QDate(2026, 12, 21));
  ASSERT_EQ(page->model().rowCount(), 1000);
  std::filesystem::resize_file(record->path(), 8192);

  const LocalDateTime at{2026, 12, 21, 9, 0, 0};
  tellOutcome(st.f(), readOf("20000001", ExchangeVerdict::Answered, at));
  page->settle();
  ASSERT_EQ(record->writer()->lost(), 0u);
  bool setAside = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    setAside = setAside || entry.path().filename().string().find("velmora-record.sqlite.damaged-") == 0;
  }
  ASSERT_TRUE(setAside) << "the damage was not found: no file set aside";
  // The page's news come one after another: the swap, then the new file read.
  for (int i = 0; i < 3; ++i) page->settle();
  RecordTableModel& m = page->model();
  ASSERT_EQ(m.rowCount(), 1);
  EXPECT_EQ(m.data(m.index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("20000001"));
  EXPECT_TRUE(page->totals().text().startsWith(QStringLiteral("2026-12-21  测试1 合格1 "))) << page->totals().text().toStdString();

  tellOutcome(st.f(), readOf("20000002", ExchangeVerdict::Answered, at));
  page->settle();
  EXPECT_EQ(m.rowCount(), 2);
  EXPECT_TRUE(page->totals().text().startsWith(QStringLiteral("2026-12-21  测试2 合格2 "))) << page->totals().text().toStdString();
}

#ifdef __linux__
// Between its reads the shown page keeps no connection to the file, neither
// its table (which reads a block as it is shown) nor its reader thread: the
// station must be free to set the file aside, and Windows renames no file
// that is open. The writer and its syncer keep theirs.
TEST_F(RecordWindow, TheShownPageHoldsTheFileOnlyWhileItReads) {
  const LocalDateTime at{2026, 12, 21, 9, 0, 0};
  tellOutcome(st.f(), readOf("20000001", ExchangeVerdict::Answered, at));
  record->writer()->flushToDisk();
  const int station = openConnectionsTo(record->path());
  ASSERT_GT(station, 0) << "the count sees the writer's and the syncer's connections";

  tabs->setCurrentWidget(page);
  QCoreApplication::processEvents();
  chooseDays(QDate(2026, 12, 20), QDate(2026, 12, 21));
  ASSERT_EQ(page->model().rowCount(), kRecords + 1);
  page->table().scrollToBottom();
  QCoreApplication::processEvents();
  EXPECT_EQ(page->model().data(page->model().index(kRecords, 4), Qt::DisplayRole).toString(),
            QStringLiteral("10000000"));
  EXPECT_EQ(openConnectionsTo(record->path()), station) << "shown";

  tellOutcome(st.f(), readOf("20000002", ExchangeVerdict::Answered, at));
  page->settle();
  record->writer()->flushToDisk();
  EXPECT_EQ(page->model().rowCount(), kRecords + 2);
  EXPECT_EQ(openConnectionsTo(record->path()), station) << "after a new record";
}
#endif

// The meter tests of the chosen days in the totals: the first-pass yield
// per plan (a retest is never a first pass) and the failing steps, most
// failures first, moved on as tests end while the page is shown.
TEST_F(RecordWindow, TheTotalsGiveTheYieldPerPlanAndWhatFailsMost) {
  tabs->setCurrentWidget(page);
  QCoreApplication::processEvents();
  chooseDays(QDate(2026, 12, 21), QDate(2026, 12, 21));
  EXPECT_FALSE(page->totals().text().contains(QStringLiteral("按方案："))) << "no meter test yet";
  int n = 0;
  auto tested = [&](const char* plan, const char* meter, bool passed, const char* step, bool retest, int day = 21) {
    MeterTest t;
    t.id = "test-" + std::to_string(++n);
    t.planName = plan;
    t.page = "tsLB";
    t.meter = meter;
    t.start = t.end = {2026, 12, day, 10, 0, n};
    t.passed = passed;
    t.retest = retest;
    t.failingStep = step;
    for (auto& listener : st.f().meterTestListeners) listener(t);
  };
  tested("read and valve", "30000001", true, "", false);
  tested("read and valve", "30000002", false, "valve closed", false);
  tested("read and valve", "30000003", false, "read", false);
  tested("read and valve", "30000002", true, "", true);  // tested again: passes
  tested("read only", "30000004", false, "read", false);
  tested("read and valve", "30000005", false, "valve closed", false);
  tested("read and valve", "30000006", false, "valve closed", false, 22);  // another day
  page->settle();
  const QString text = page->totals().text();
  EXPECT_TRUE(text.contains(QStringLiteral("\n按方案：read and valve 测试4 合格2 不合格2 一次合格率25.0% 复测1；"
                                           "read only 测试1 合格0 不合格1 一次合格率0.0% 复测0\n")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("\n失败步骤：read and valve/valve closed 2次；read and valve/read 1次；"
                                           "read only/read 1次")))
      << text.toStdString();
  // Counted anew, the same.
  page->reload();
  page->settle();
  EXPECT_EQ(page->totals().text(), text);
}

// What a new record costs the window's thread is mostly what it repaints.
// A record is shown at once, and those that come within a batch's time
// after it are shown together (one insertion, one repaint); rows on top move the rows shown down and only
// the new rows are painted, and what the window shows is what a repaint
// of the whole table would show, the scroll bar's range as the table
// counts it.
TEST_F(RecordWindow, NewRecordsComeInBatchesAndOnlyTheNewRowsArePainted) {
  tabs->setCurrentWidget(page);
  QCoreApplication::processEvents();
  chooseDays(QDate(2026, 12, 21), QDate(2026, 12, 21));
  RecordTableModel& m = page->model();
  ASSERT_EQ(m.rowCount(), 1000);
  for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
  int insertions = 0;
  QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
  QTableView& table = page->table();
  PaintSpy spy;
  table.viewport()->installEventFilter(&spy);
  int serial = 0;
  auto tell = [&] {
    ++serial;
    tellOutcome(st.f(), readOf(std::to_string(40000000 + serial), ExchangeVerdict::Answered, {2026, 12, 21, 11, 0, serial}));
    page->waitForReader();
    QCoreApplication::sendPostedEvents(page, QEvent::MetaCall);  // the reader's news, not the batch
  };
  // The first at once, the next two in a batch after it.
  for (int i = 0; i < 3; ++i) tell();
  EXPECT_EQ(m.rowCount(), 1001) << "the first is shown at once, the others after the batch's time";
  QEventLoop wait;
  QTimer::singleShot(600, &wait, &QEventLoop::quit);
  wait.exec();
  ASSERT_EQ(m.rowCount(), 1003);
  EXPECT_EQ(insertions, 2);
  EXPECT_EQ(m.data(m.index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("40000003"));
  const int rowHeight = table.verticalHeader()->defaultSectionSize();
  // The first row painted, then the batch's two: at most two rows' strip.
  EXPECT_EQ(spy.painted.boundingRect(), QRect(0, 0, table.viewport()->width(), 2 * rowHeight));

  // The window's picture of the table against a repaint of every row.
  auto shown = [&] {
    const QPoint at = table.viewport()->mapTo(window.get(), QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), table.viewport()->width(), table.viewport()->height())
        .toImage();
  };
  const QImage moved = shown();
  const int rangeMoved = table.verticalScrollBar()->maximum();
  spy.painted = {};
  table.QTableView::doItemsLayout();  // the table's own layout: every row shown painted
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.painted.boundingRect(), table.viewport()->rect());
  EXPECT_EQ(shown(), moved);
  EXPECT_EQ(table.verticalScrollBar()->maximum(), rangeMoved);
}

// The totals' items: one whose text changed is laid out and painted again,
// alone in its row; the others keep their layout. Read as text, the totals
// are their lines; items wrap between them on a narrow page.
TEST(RecordTotals, AChangedItemAloneIsLaidOutAndPaintedAgain) {
  RecordTotalsView view;
  view.resize(600, 80);
  view.show();
  auto lines = [](int exchanges, int tested) {
    return std::vector<RecordTotalsView::Line>{
        {{}, {QStringLiteral("2026-12-21"), QStringLiteral("测试%1 合格%1").arg(tested), QStringLiteral("交互%1次").arg(exchanges)},
         QStringLiteral("  ")},
        {QStringLiteral("按命令："), {QStringLiteral("btnReadMeter 测试%1").arg(tested), QStringLiteral("btnDb 测试1")}}};
  };
  view.setLines(lines(10, 5));
  for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
  EXPECT_EQ(view.text(), QStringLiteral("2026-12-21  测试5 合格5  交互10次\n按命令：btnReadMeter 测试5；btnDb 测试1"));
  const long long laid = view.layouts();
  EXPECT_EQ(laid, 5);
  PaintSpy spy;
  view.installEventFilter(&spy);
  view.setLines(lines(11, 5));
  for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
  EXPECT_EQ(view.layouts(), laid + 1) << "only 交互11次";
  const int row = view.fontMetrics().height();
  EXPECT_LE(spy.painted.boundingRect().height(), row);
  EXPECT_FALSE(spy.painted.intersects(QRect(0, 3 + row, view.width(), row))) << "the second row was painted";
  // The same text again: nothing laid out, nothing painted.
  spy.painted = {};
  view.setLines(lines(11, 5));
  for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
  EXPECT_EQ(view.layouts(), laid + 1);
  EXPECT_TRUE(spy.painted.isEmpty());
  // Narrow: more rows, and the page lays the view out taller.
  EXPECT_GT(view.heightForWidth(120), view.heightForWidth(600));
}

// Counts the results the follower hands the page.
struct MetaCallSpy : QObject {
  int calls = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MetaCall) ++calls;
    return false;
  }
};

// With no record file to read (its folder cannot hold one yet), the shown
// page says so and waits for the next record: it does not read again and
// again. The record that the folder then takes is shown.
TEST(RecordPageWithoutAFile, SaysSoAndReadsNoMoreUntilARecordComes) {
  TempFolder folder;
  const std::filesystem::path blocker = utf8Path(folder / "later-a-folder");
  std::ofstream(blocker) << "x";
  Station st;
  st.show();
  ProductionRecord::Options o;
  o.path = folder / "later-a-folder/velmora-record.sqlite";
  o.stationId = "line-3";
  ProductionRecord record(st.f(), o);
  MainWindow window(st.f(), &record);
  window.show();
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("pclPage"));
  RecordPage* page = window.recordPage();
  MetaCallSpy spy;
  page->installEventFilter(&spy);
  tabs->setCurrentWidget(page);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_LE(spy.calls, 3);
  EXPECT_EQ(page->totals().text(), QString::fromUtf8(kRecordCannotWrite));

  std::filesystem::remove(blocker);
  std::filesystem::create_directory(blocker);
  const QDate shown = page->fromDate().date();  // the day the page shows
  tellOutcome(st.f(), readOf("00000001", ExchangeVerdict::Answered, {shown.year(), shown.month(), shown.day(), 9, 0, 0}));
  page->settle();  // the commit, which the page follows to the file
  page->settle();  // the new file's count
  EXPECT_EQ(RecordDatabase(o.path, RecordDatabase::Mode::ReadOnly).lastSeq(), 1);
  EXPECT_EQ(page->model().rowCount(), 1);
}
