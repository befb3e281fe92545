/*
 * Shows the production record as a filtered table with totals and keeps both up to date while
 * records arrive. reload() is the centre: it turns the controls into a filter, finds the newest
 * sequence number, hands both to the table model and the follower, and raises a generation number.
 * The follower's updates return through the window's event queue to apply(), which drops those of
 * another generation and keeps matching rows until showBatch() passes them to the model. Rows the
 * model can't take on top lead to another reload(). Hiding the page pauses the follower, and
 * showing it reloads.
 */
#include "ui/RecordPage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "model/FrmMain.h"
#include "model/RunState.h"
#include "record/MeterTestRecord.h"
#include "record/ProductionRecord.h"
#include "record/RecordCsv.h"
#include "record/RecordDatabase.h"
#include "record/RecordWriter.h"
#include "ui/CellPictureDelegate.h"
#include "ui/NewestFirstTableView.h"
#include "ui/RecordTotalsView.h"
#include "ui/RecordTableModel.h"

namespace velmora {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString tallyText(const RecordTally& t) {
  return QStringLiteral("测试%1 合格%2 不合格%3 一次合格率%4%")
      .arg(t.tested)
      .arg(t.passed)
      .arg(t.failed)
      .arg(t.yieldPercent(), 0, 'f', 1);
}

QLabel* caption(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

}  // namespace

RecordPage::RecordPage(ProductionRecord& record, const TFrmMain& f, QWidget* parent)
    : QWidget(parent), record_(record), station_(f), reader_(record.path()), model_(new RecordTableModel(&f, this)) {
  setObjectName(QStringLiteral("tsRecord"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  auto* filters = new QHBoxLayout;
  filters->setSpacing(4);
  from_ = new QDateEdit(QDate::currentDate(), this);
  to_ = new QDateEdit(QDate::currentDate(), this);
  for (QDateEdit* d : {from_, to_}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setMinimumWidth(112);
  }
  address_ = new QLineEdit(this);
  address_->setMaxLength(14);
  address_->setFixedWidth(120);
  outcome_ = new QComboBox(this);
  // filter() goes by the index, so the order matters: 1 is passed, 2 is failed, anything else is
  // both.
  outcome_->addItems({QStringLiteral("全部"), QStringLiteral("合格"), QStringLiteral("不合格")});
  page_ = new QComboBox(this);
  // The item's data becomes the filter's protocol; -1 stands for all pages.
  page_->addItem(QStringLiteral("全部"), -1);
  for (const ProtocolPage& p : f.pages) page_->addItem(recordPageCaption(&f, p.page->name()), p.protocol);
  query_ = new QPushButton(QStringLiteral("查询"), this);
  filters->addWidget(caption("日期：", this));
  filters->addWidget(from_);
  filters->addWidget(caption("至", this));
  filters->addWidget(to_);
  filters->addWidget(caption("表号：", this));
  filters->addWidget(address_);
  filters->addWidget(outcome_);
  filters->addWidget(page_);
  filters->addWidget(query_);
  filters->addStretch();
  layout->addLayout(filters);

  table_ = new NewestFirstTableView(this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Each cell drawn from a picture made once from its text: the rows shown
  // are drawn again whenever the view scrolls.
  table_->setWordWrap(false);
  table_->setItemDelegate(new CellPictureDelegate(table_));
  table_->verticalHeader()->setVisible(false);
  // Fixed row heights: the view never asks every row for its size.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(20);
  table_->horizontalHeader()->setStretchLastSection(true);
  const int widths[] = {140, 80, 110, 40, 110, 110, 60, 160, 55, 200};
  // Ten widths for eleven columns, as the last one stretches. The model must be set before this:
  // until then the header has no sections to size.
  for (int c = 0; c < 10; ++c) table_->setColumnWidth(c, widths[c]);
  layout->addWidget(table_, 1);

  auto* bottom = new QHBoxLayout;
  totals_ = new RecordTotalsView(this);
  export_ = new QPushButton(QStringLiteral("导出CSV"), this);
  bottom->addWidget(totals_, 1);
  bottom->addWidget(export_, 0, Qt::AlignBottom);
  layout->addLayout(bottom);

  // The news of one batch are shown together: one repaint for them all.
  batch_ = new QTimer(this);
  batch_->setSingleShot(true);
  connect(batch_, &QTimer::timeout, this, &RecordPage::showBatch);
  // Changing a control reads nothing by itself. shown_ keeps the filter of the last reload, so
  // news are matched against the rows on show, not against edits still being made.
  connect(query_, &QPushButton::clicked, this, &RecordPage::reload);
  connect(export_, &QPushButton::clicked, this, &RecordPage::exportClicked);
  // No timer: the writer tells the reader of each commit, and the reader
  // posts its news to the window's thread.
  follower_ = std::make_unique<RecordFollower>(record_.path(), [this](RecordFollower::Update u) {
    // The shared pointer lets the queued call be copied without copying the rows. The page is the
    // call's context, so Qt discards calls still queued when the page is destroyed.
    auto news = std::make_shared<RecordFollower::Update>(std::move(u));
    QMetaObject::invokeMethod(this, [this, news] { apply(std::move(*news)); }, Qt::QueuedConnection);
  });
  if (RecordWriter* w = record_.writer()) w->onCommitted([f = follower_.get()] { f->committed(); });
}

// The writer's hook holds a bare pointer to the follower, so the hook is cleared first; the other
// way round, a commit in between would reach a destroyed follower.
RecordPage::~RecordPage() {
  if (RecordWriter* w = record_.writer()) w->onCommitted({});
  follower_.reset();
}

RecordFilter RecordPage::filter() const {
  RecordFilter f;
  f.fromDay = from_->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  f.toDay = to_->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  f.address = address_->text().trimmed().toStdString();
  f.outcome = outcome_->currentIndex() == 1   ? RecordFilter::Outcome::Ok
              : outcome_->currentIndex() == 2 ? RecordFilter::Outcome::Failed
                                              : RecordFilter::Outcome::Any;
  f.protocol = page_->currentData().toInt();
  return f;
}

// The last sequence number is read once and given to both the table and the follower, so the two
// start from the same end of the record. If the file can't be read, the bound is 0 and the model
// gets no reader, which leaves the table empty.
void RecordPage::reload() {
  // The file the name gives now: after a set-aside, the new one.
  shown_ = filter();
  shown_.uptoSeq = 0;
  readable_ = reader_.read([&](RecordDatabase& db) { shown_.uptoSeq = db.lastSeq(); },
                           RecordFileReader::Look::TheFileNow) == RecordFileReader::Result::Read;
  if (!readable_) shown_.uptoSeq = 0;
  model_->reload(readable_ ? &reader_ : nullptr, shown_);
  // Updates already queued still carry the old number, and apply() drops them: after a step from 4
  // to 5, one marked 4 is ignored. The rows waiting for a batch go too, since the table has just
  // been read again under a filter they may not match.
  ++generation_;
  dropBatch();
  // The outcome filter would leave nothing to compare: totals count both.
  RecordFilter counted = shown_;
  counted.outcome = RecordFilter::Outcome::Any;
  follower_->follow(counted, shown_.uptoSeq, generation_);
  if (!readable_) {
    totals_->setMessage(QString::fromUtf8(record_.open() ? "无记录" : kRecordCannotWrite));
  } else {
    totals_->setMessage(QStringLiteral("统计中…"));
  }
}

void RecordPage::settle() {
  waitForReader();
  takeNews();
}

// The flush comes first, so that the follower has every submitted record to catch up with when it
// is waited for.
void RecordPage::waitForReader() {
  record_.flush();
  follower_->settle();
}

// Delivers the queued apply() calls now instead of at the next turn of the event loop. One of them
// may have started the batch timer; that batch is shown without waiting for the time to run out.
void RecordPage::takeNews() {
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  if (batch_->isActive()) {
    batch_->stop();
    showBatch();
  }
}

void RecordPage::apply(RecordFollower::Update u) {
  if (u.generation != generation_) return;
  if (u.fileChanged) {
    reload();
    return;
  }
  if (!readable_) {
    // Its count of no file failed as the page's own read did: the page
    // waits for a commit, which makes the file, rather than read again.
    if (u.counted && u.failed) return;
    // The file came since (made by the first record).
    reload();
    return;
  }
  // Totals from a whole count skip the batch and are shown at once; rows are taken only from the
  // other updates.
  if (u.counted) {
    if (!u.failed) showTotals(u.totals, u.tests);
    return;
  }
  // Kept for the batch: the rows the table's filter chooses, the newest totals.
  RecordFilter table = shown_;
  // The bound in shown_ ends at the rows the table already has, and new records lie beyond it, so
  // the copy used for matching drops it.
  table.uptoSeq = -1;
  for (RecordEntry& e : u.added) {
    if (recordMatches(table, e)) pendingRows_.push_back(std::move(e));
  }
  pendingUpto_ = u.uptoSeq;
  if (!u.failed) pendingTotals_ = Totals{std::move(u.totals), std::move(u.tests)};
  if (batch_->isActive()) return;
  // With the last batch 50 ms ago, the timer gets the remaining 150 ms; after 200 ms or more, or
  // when none was shown yet, the batch is shown at once. A running timer is left alone above, so a
  // steady stream of updates can't keep pushing the batch back.
  const qint64 since = shownAt_.isValid() ? shownAt_.elapsed() : kBatchMs;
  if (since >= kBatchMs) {
    showBatch();
  } else {
    batch_->start(static_cast<int>(kBatchMs - since));
  }
}

void RecordPage::showBatch() {
  shownAt_.start();
  std::vector<RecordEntry> rows = std::move(pendingRows_);
  pendingRows_.clear();
  std::optional<Totals> totals = std::move(pendingTotals_);
  // A moved-from optional still counts as holding a value, so it is reset; otherwise a later batch
  // without new totals would show the emptied ones.
  pendingTotals_.reset();
  // A record that sorts below the top (the clock was set back) needs
  // the table read again.
  if (!model_->addNewest(rows, pendingUpto_)) {
    reload();
    return;
  }
  // The model raises its bound even when no row matched the filter, so it is copied back here to
  // keep the two filters in step.
  shown_.uptoSeq = model_->uptoSeq();
  table_->layOutNow();
  if (totals) showTotals(totals->records, totals->tests);
}

void RecordPage::dropBatch() {
  batch_->stop();
  pendingRows_.clear();
  pendingTotals_.reset();
}

void RecordPage::showTotals(const RecordTotals& t, const MeterTestTotals& tests) {
  const RecordFilter& f = shown_;
  std::vector<RecordTotalsView::Line> lines;
  // In three items: most records change only the count of exchanges.
  lines.push_back({{},
                   {f.fromDay == f.toDay ? qs(f.fromDay) : qs(f.fromDay) + QStringLiteral("至") + qs(f.toDay),
                    tallyText(t.all), QStringLiteral("交互%1次").arg(t.all.exchanges)},
                   QStringLiteral("  ")});
  QStringList pages, commands;
  for (const RecordTally& p : t.perPage) pages << recordPageCaption(&station_, p.key) + QStringLiteral(" ") + tallyText(p);
  for (const RecordTally& c : t.perCommand) commands << qs(c.key) + QStringLiteral(" ") + tallyText(c);
  if (!pages.isEmpty()) lines.push_back({QStringLiteral("按页面："), pages});
  if (!commands.isEmpty()) lines.push_back({QStringLiteral("按命令："), commands});
  // The meter tests under a plan: the first-pass yield counts first tests only.
  QStringList plans, failing;
  for (const PlanYield& y : tests.perPlan) {
    plans << QStringLiteral("%1 测试%2 合格%3 不合格%4 一次合格率%5% 复测%6")
                 .arg(qs(y.plan))
                 .arg(y.meters)
                 .arg(y.passed)
                 .arg(y.meters - y.passed)
                 .arg(y.yieldPercent(), 0, 'f', 1)
                 .arg(y.retests);
  }
  // With eight failing steps, five are listed and the last item says that there are 3 more.
  const std::size_t shownSteps = std::min<std::size_t>(tests.failingSteps.size(), kFailingStepsShown);
  for (std::size_t i = 0; i < shownSteps; ++i) {
    const FailingStep& s = tests.failingSteps[i];
    failing << QStringLiteral("%1/%2 %3次").arg(qs(s.plan), qs(s.step)).arg(s.count);
  }
  if (tests.failingSteps.size() > shownSteps) failing << QStringLiteral("另有%1项").arg(tests.failingSteps.size() - shownSteps);
  if (!plans.isEmpty()) lines.push_back({QStringLiteral("按方案："), plans});
  if (!failing.isEmpty()) lines.push_back({QStringLiteral("失败步骤："), failing});
  totals_->setLines(lines);
}

void RecordPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden, it reads nothing; shown again, it reads again.
  follower_->pause();
  // Updates posted before the pause may still be in the event queue; the new number makes apply()
  // drop them, so none of them touches the hidden table.
  ++generation_;
  dropBatch();
}

void RecordPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

// The page is reloaded as well, so the table is read afresh after the flush and readable_ tells
// whether there is a file to export from. The result stays -1 when the file can't be read or the
// read fails; 0 means that nothing matched the filter.
long long RecordPage::exportTo(const QString& path) {
  // Everything submitted so far is in the file.
  record_.flush();
  reload();
  if (!readable_) return -1;
  long long written = -1;
  const auto read = reader_.read([&](RecordDatabase& db) { written = exportRecordCsv(db, filter(), path.toStdString()); });
  return read == RecordFileReader::Result::Read ? written : -1;
}

QString RecordPage::exportSuggestion() const {
  const QString name = QStringLiteral("生产记录_%1_%2.csv")
                           .arg(from_->date().toString(QStringLiteral("yyyyMMdd")),
                                to_->date().toString(QStringLiteral("yyyyMMdd")));
  // Falls back from the last export's folder to the documents folder, and to the home folder if Qt
  // names no documents folder.
  QString folder = exportFolder_;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  return QDir(folder).filePath(name);
}

void RecordPage::rememberExportFolder(const QString& path) { exportFolder_ = QFileInfo(path).absolutePath(); }

void RecordPage::exportClicked() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出CSV"), exportSuggestion(),
                                                    QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return;
  // Remembered before writing, so after a failed export the next dialog still opens in the chosen
  // folder.
  rememberExportFolder(path);
  const long long n = exportTo(path);
  if (n < 0) {
    QMessageBox::warning(this, QStringLiteral("提示窗口"), QStringLiteral("无法写入") + path);
  } else {
    QMessageBox::information(this, QStringLiteral("提示窗口"), QStringLiteral("已导出%1条记录").arg(n));
  }
}

}  // namespace velmora
