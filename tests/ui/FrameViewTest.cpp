// The frame view of 通讯监视: the frame log in a virtual list, filtered,
// paused, cleared and saved; the chosen frame's fields and marked bytes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QImage>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/internal/InternalControls.h"
#include "station/FrameTrace.h"
#include "tests/support/Hex.h"
#include "tests/support/StationFixture.h"
#include "ui/CellPictureDelegate.h"
#include "ui/FrameTableModel.h"
#include "ui/FrameView.h"
#include "ui/MainWindow.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The check byte is the sum modulo 256 from the first 68 up to the byte before it, leaving the FE
// preamble out: 68+01+68+01+02+43+C3 = 1DA, so DA.
const Bytes kRead = hexBytes("FE FE FE 68 01 00 00 00 00 00 68 01 02 43 C3 DA 16");
// Data bytes travel with 33H added: 69 84 7B 53 less 33H each is 36 51 48 20, low byte first, so
// 20485136 with two decimals, of which the tests expect the whole part 204851.
const Bytes kAnswer = hexBytes("68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53 19 16");

// Frames are put straight into the station's log, so no port traffic is needed; a test then calls
// settle() to turn them into rows and reads the model, the table or the painted cells.
struct FrameViewFixture : ::testing::Test {
  FrameViewFixture() {
    st.show();
    window = std::make_unique<MainWindow>(st.f());
    view = window->frameView();
  }
  int protocol645() { return st.f().pageEntry<Dlt645Controls>().protocol; }
  // The page filter's item of a page: after "全部页", in the order of the tabs.
  int pageItem(const ProtocolPage& page) { return 1 + page.tab; }
  // One exchange of the 645 page: the read and its answer, then its outcome.
  void exchange(unsigned serial, ExchangeVerdict verdict, bool answered = true) {
    // The serial ties the read, its answer and the verdict together and also sets the time: serial
    // 2 is written at 2000 ms and answered at 2090 ms. An answered exchange gives two rows, an
    // unanswered one gives one.
    FrameLog& log = st.f().frames;
    log.written(ScriptedPort::stampAt(serial * 1000), serial * 1000, protocol645(), serial, kRead);
    if (answered) log.received(ScriptedPort::stampAt(serial * 1000 + 90), serial * 1000 + 90, protocol645(), serial, kAnswer);
    log.exchangeEnded(serial, verdict);
  }
  // Logged frames become rows only when the model takes its pending batch, so a test calls this
  // before it counts or selects new rows.
  void settle() { view->model().takePending(); }
  // The frame view on screen, as the operator has it open on 通讯监视.
  void showView() {
    // The tabs are nested: the outer page holding the monitor tabs has to be in front as well as
    // the inner frame tab, or the table would not be visible and nothing would be painted.
    window->findChild<QTabWidget*>(QStringLiteral("pclPage"))->setCurrentWidget(window->monitorTabs()->parentWidget());
    window->monitorTabs()->setCurrentWidget(view);
    window->show();
    QCoreApplication::processEvents();
  }
  QImage cellPicture(int row, int column) {
    // repaint() paints at once instead of queueing, so the delegate has drawn the current text
    // before the grab. The row must be scrolled into view, because visualRect() is in viewport
    // coordinates.
    view->table().viewport()->repaint();
    return view->table().viewport()->grab(view->table().visualRect(view->model().index(row, column))).toImage();
  }
  int rows() { return view->model().rowCount(); }

  // Declared before the window, which is built on this station's form, so that the window is
  // destroyed first.
  Station st;
  std::unique_ptr<MainWindow> window;
  FrameView* view = nullptr;
};

TEST_F(FrameViewFixture, SitsBesideTheMemoWhichStaysAsItIs) {
  ASSERT_NE(view, nullptr);
  QTabWidget* sub = window->monitorTabs();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->count(), 2);
  EXPECT_EQ(sub->tabText(0), QStringLiteral("通讯记录"));
  EXPECT_EQ(sub->tabText(1), QStringLiteral("通讯帧"));
  auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("Memo3"));
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(sub->widget(0)->isAncestorOf(memo));
  // The check boxes of the bottom strip stay where they were.
  EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("ckLogOKMeterRead")), nullptr);
  EXPECT_FALSE(sub->isAncestorOf(window->findChild<QWidget*>(QStringLiteral("ckLogOKMeterRead"))));
}

TEST_F(FrameViewFixture, RowsComeInBatchesAndFollowTheFilters) {
  exchange(1, ExchangeVerdict::Answered);
  exchange(2, ExchangeVerdict::TimedOut, false);
  // Serial 0 belongs to no exchange, which is why this row's outcome reads "stray" below.
  st.f().frames.received(ScriptedPort::stampAt(5000), 5000, protocol645(), 0, hexBytes("00 FF"));
  EXPECT_EQ(rows(), 0) << "taken in a batch, not one by one";
  settle();
  EXPECT_EQ(rows(), 4);
  const auto cell = [this](int row, int column) {
    return view->model().data(view->model().index(row, column), Qt::DisplayRole).toString().toStdString();
  };
  EXPECT_EQ(cell(0, FrameTableModel::Time), "2027-01-04 00:00:01.000");
  EXPECT_EQ(cell(0, FrameTableModel::Direction), "TX");
  EXPECT_EQ(cell(0, FrameTableModel::Page), "ts645");
  EXPECT_EQ(cell(1, FrameTableModel::Outcome), "answered");
  EXPECT_EQ(cell(2, FrameTableModel::Outcome), "timeout");
  EXPECT_EQ(cell(3, FrameTableModel::Outcome), "stray");
  EXPECT_EQ(cell(3, FrameTableModel::Bytes), "00 FF");

  // Item 0 of each filter lets everything through, so outcome items are written as 1 + position: 1
  // + 6 is stray, 1 + 2 is timeout. Either direction leaves two rows: the two reads, or the answer
  // and the stray bytes.
  const struct {
    const char* box;
    int item;
    int rows;
  } filters[] = {{"direction", 1, 2}, {"direction", 2, 2}, {"outcome", 1 + 6, 1}, {"outcome", 1 + 2, 1}};
  for (const auto& c : filters) {
    SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.item));
    // Both boxes go back to item 0 first, so each case filters all four rows and not what the
    // previous case left.
    view->directionFilter().setCurrentIndex(0);
    view->outcomeFilter().setCurrentIndex(0);
    (std::string(c.box) == "direction" ? view->directionFilter() : view->outcomeFilter()).setCurrentIndex(c.item);
    EXPECT_EQ(rows(), c.rows);
  }
  // The last case left the timeout filter on; without this reset the page filter would be counted
  // on one row instead of four.
  view->outcomeFilter().setCurrentIndex(0);
  view->pageFilter().setCurrentIndex(pageItem(st.f().pageEntry<InternalControls>()));
  EXPECT_EQ(rows(), 0);
  view->pageFilter().setCurrentIndex(pageItem(st.f().pageEntry<Dlt645Controls>()));
  EXPECT_EQ(rows(), 4);
}

TEST_F(FrameViewFixture, AnOpenExchangeLeavesAnOutcomeFilterWhenItEndsOtherwise) {
  view->outcomeFilter().setCurrentIndex(1);  // answered
  FrameLog& log = st.f().frames;
  log.written(ScriptedPort::stampAt(0), 0, protocol645(), 7, kRead);
  settle();
  EXPECT_EQ(rows(), 1) << "still open: it may yet be answered";
  log.exchangeEnded(7, ExchangeVerdict::TimedOut);
  // There is no settle() before this check: a verdict has to reach a row already shown, and
  // refilter it, without waiting for the next batch.
  EXPECT_EQ(rows(), 0);
}

TEST_F(FrameViewFixture, PauseKeepsTheRowsClearEmptiesTheLogAndTheOldestGo) {
  exchange(1, ExchangeVerdict::Answered);
  settle();
  view->pauseButton().click();
  exchange(2, ExchangeVerdict::Answered);
  settle();
  // The batch was asked for while paused, so the two frames of exchange 2 stay in the log but out
  // of the table.
  EXPECT_EQ(rows(), 2);
  view->pauseButton().click();
  // Releasing the button brings in the held frames by itself, with no settle() needed.
  EXPECT_EQ(rows(), 4);
  st.f().frames.setLimit(3);
  settle();
  EXPECT_EQ(rows(), 3);
  // The log held seq 1 to 4; a limit of 3 drops the oldest, so the first row is now seq 2.
  EXPECT_EQ(view->model().frameAt(0)->seq, 2u);
  view->clearButton().click();
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(st.f().frames.size(), 0u);
}

TEST_F(FrameViewFixture, TheChosenFrameShowsItsFieldsAndAChosenFieldMarksItsBytes) {
  exchange(1, ExchangeVerdict::Answered);
  settle();
  // Row 0 is the read, row 1 its answer, the frame that carries a reading.
  view->table().selectRow(1);
  ASSERT_TRUE(view->shown().accepted);
  QTableWidget& fields = view->fields();
  ASSERT_EQ(fields.rowCount(), static_cast<int>(view->shown().fields.size()));
  // The field is looked up by name so that the test does not depend on the order in which the
  // decoder lists fields. Column 1 holds the raw bytes, column 2 the decoded value and column 3
  // the check result.
  int reading = -1;
  for (int r = 0; r < fields.rowCount(); ++r) {
    if (fields.item(r, 0)->text() == QStringLiteral("读数")) reading = r;
  }
  ASSERT_GE(reading, 0);
  EXPECT_EQ(fields.item(reading, 1)->text(), QStringLiteral("69 84 7B 53"));
  EXPECT_EQ(fields.item(reading, 2)->text(), QStringLiteral("204851"));
  EXPECT_EQ(view->hex().toHtml().count(QStringLiteral("#FFD700")), 0);
  fields.setCurrentCell(reading, 0);
  const QString html = view->hex().toHtml();
  const int marked = html.indexOf(QStringLiteral("#ffd700"), 0, Qt::CaseInsensitive);
  ASSERT_GE(marked, 0) << html.toStdString();
  // The first ">" after the colour closes the tag that carries it, so the reading's bytes must
  // follow immediately: the mark starts exactly at the field's first byte.
  EXPECT_EQ(html.mid(marked).indexOf(QStringLiteral("69 84 7B 53")), html.mid(marked).indexOf(QStringLiteral(">")) + 1);

  // A corrupted answer shows its failing check.
  st.f().frames.received(ScriptedPort::stampAt(9000), 9000, protocol645(), 0,
                         hexBytes("68 01 00 00 00 00 00 68 81 06 43 C3 69 84 7B 53 18 16"));
  st.f().frames.written(ScriptedPort::stampAt(9500), 9500, protocol645(), 0, kRead);
  settle();
  // Rows 0 and 1 are the earlier exchange; row 2 is the corrupted answer, whose check byte is 18
  // where the sum gives 19.
  view->table().selectRow(2);
  bool bad = false;
  for (int r = 0; r < fields.rowCount(); ++r) {
    if (fields.item(r, 3)->text() == QStringLiteral("bad")) bad = fields.item(r, 0)->text() == QStringLiteral("校验和");
  }
  EXPECT_TRUE(bad);
}

TEST_F(FrameViewFixture, AFullLogMovesTheRowsUpAndTheChosenFrameStaysChosen) {
  st.f().frames.setLimit(4);
  exchange(1, ExchangeVerdict::Answered);
  exchange(2, ExchangeVerdict::Answered);
  settle();
  view->table().selectRow(3);  // the second answer
  // The seq identifies the frame however its row number shifts; here it is 4, the last of the four
  // frames that fill the log.
  const std::uint64_t chosen = view->model().frameAt(3)->seq;
  exchange(3, ExchangeVerdict::TimedOut, false);
  settle();
  EXPECT_EQ(rows(), 4);
  // Seq 5 pushed out seq 1, so the rows now hold seq 2 to 5 and the chosen frame has moved from
  // row 3 to row 2. A selection kept by row number would have landed on seq 5.
  EXPECT_EQ(view->model().frameAt(0)->seq, 2u);
  EXPECT_EQ(view->model().frameAt(3)->seq, 5u);
  EXPECT_EQ(view->model().frameAt(view->table().currentIndex().row())->seq, chosen);
  EXPECT_EQ(view->model().data(view->model().index(3, FrameTableModel::Outcome), Qt::DisplayRole).toString(),
            QStringLiteral("timeout"));
}

TEST_F(FrameViewFixture, SaveWritesTheRowsShownAsTraceLines) {
  exchange(1, ExchangeVerdict::Answered);
  exchange(2, ExchangeVerdict::TimedOut, false);
  settle();
  // Only the read of exchange 2 passes this filter, so the file must hold the heading and one
  // line, although the log has three frames.
  view->outcomeFilter().setCurrentIndex(1 + 2);  // timeout
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("帧.txt"));
  ASSERT_TRUE(view->saveTo(path.toStdString()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QString::fromStdString(traceHeading("velmora") + "\n") + QStringLiteral("2027-01-04 00:00:02.000 TX ts645 FE FE FE 68 01 00 00 00 00 00 68 01 02 43 C3 DA 16 timeout\n"));
  // A folder that does not exist makes the save report failure through its return value.
  EXPECT_FALSE(view->saveTo(dir.filePath(QStringLiteral("no/such/folder.txt")).toStdString()));
}

// A busy line repaints the shown rows at every batch: the cells already
// drawn are copied, and only new texts (the newest rows, an outcome that
// came) are drawn anew.
TEST_F(FrameViewFixture, ARepaintDrawsOnlyTheCellsWhoseTextIsNew) {
  showView();
  // Eighty rows are more than the viewport shows, so the table scrolls and only part of the rows
  // is painted.
  for (unsigned e = 1; e <= 40; ++e) exchange(e, ExchangeVerdict::Answered);
  settle();
  const QTableView& table = view->table();
  ASSERT_EQ(table.verticalScrollBar()->value(), table.verticalScrollBar()->maximum());
  view->table().viewport()->repaint();
  const long long first = view->cells().picturesMade();
  ASSERT_GT(first, 0);
  view->table().viewport()->repaint();
  EXPECT_EQ(view->cells().picturesMade(), first) << "nothing new to draw";

  // One more exchange, still open: its two rows come at the bottom and the
  // rows above move up. Their seq and time are new texts; direction, page,
  // bytes and outcome are texts already drawn.
  FrameLog& log = st.f().frames;
  log.written(ScriptedPort::stampAt(41000), 41000, protocol645(), 41, kRead);
  log.received(ScriptedPort::stampAt(41090), 41090, protocol645(), 41, kAnswer);
  settle();
  const int last = rows() - 1;
  const QImage open = cellPicture(last, FrameTableModel::Outcome);
  // Two rows with a new seq and a new time each make four pictures; the fifth allows for the
  // outcome "open", which no row painted so far has shown.
  EXPECT_LE(view->cells().picturesMade() - first, 2 * 2 + 1);
  log.exchangeEnded(41, ExchangeVerdict::Answered);
  const QImage answered = cellPicture(last, FrameTableModel::Outcome);
  EXPECT_NE(open, answered) << "the outcome that came is drawn, not the picture of \"open\"";
  // Two rows up is the answer of exchange 40, already ended as answered; the row between is the
  // read of exchange 41.
  EXPECT_EQ(answered, cellPicture(last - 2, FrameTableModel::Outcome)) << "the same text, the same picture";
}

// The view shows the newest frames while it is at its last row, taking them
// a batch at a time; scrolled up to read, it stays where it is.
TEST_F(FrameViewFixture, AtItsLastRowTheViewFollowsTheNewRowsScrolledUpItStays) {
  showView();
  QScrollBar* bar = view->table().verticalScrollBar();
  unsigned serial = 0;
  for (; serial < 40; ++serial) exchange(serial + 1, ExchangeVerdict::Answered);
  settle();
  // With no scroll range, value and maximum would both be 0 and the checks for following the last
  // row would prove nothing.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  exchange(++serial, ExchangeVerdict::TimedOut, false);
  settle();
  EXPECT_EQ(bar->value(), bar->maximum());
  const QModelIndex newest = view->model().index(rows() - 1, 0);
  EXPECT_TRUE(view->table().viewport()->rect().contains(view->table().visualRect(newest)));

  // Row 3 is far from the end of 81 rows, so the view counts as scrolled up and the next two rows
  // must not move it.
  bar->setValue(3);
  exchange(++serial, ExchangeVerdict::Answered);
  settle();
  EXPECT_EQ(bar->value(), 3);
}

}  // namespace
