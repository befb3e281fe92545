#pragma once
// The record page after "通讯监视": the production record newest first,
// filtered by dates, address, outcome and page, the totals of the chosen
// days (of the records, and of the meter tests: yield per plan, failing
// steps by count), and "导出CSV" of what the filter shows. The totals are
// counted off the window's thread; while the page is shown, new records
// add rows and move the totals on, in batches (one repaint for the
// records of a batch), and nothing is read again.
#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "record/RecordFileReader.h"
#include "record/RecordFilter.h"
#include "record/RecordFollower.h"
#include "ui/NewestFirstTableView.h"
#include "ui/RecordTotalsView.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace velmora {

class ProductionRecord;
class RecordTableModel;
class TFrmMain;

class RecordPage : public QWidget {
  Q_OBJECT

 public:
  // The page filter offers the window's protocol pages.
  RecordPage(ProductionRecord& record, const TFrmMain& f, QWidget* parent = nullptr);
  ~RecordPage() override;

  // The filter the controls make.
  RecordFilter filter() const;
  // Reads the record again: the table here, the totals off the window's
  // thread (shown when counted).
  void reload();
  // Waits until the record has written what was submitted and the page's
  // reader has read it, then takes the reader's news (tests, benchmarks).
  void settle();
  // settle() in its two halves: the waiting (the writer's and the reader's
  // threads work), and the news taken on the window's thread.
  void waitForReader();
  void takeNews();
  // Writes the filtered records; the number written, -1 on an error.
  long long exportTo(const QString& path);
  // Where "导出CSV"'s dialog starts: the file name of the chosen days in the
  // folder of the last export of this run, at first the operator's
  // documents folder (never the program's folder, which an installed
  // station may not write and its uninstall would leave behind).
  QString exportSuggestion() const;
  // The folder the next dialog starts in, after a file was chosen there.
  void rememberExportFolder(const QString& path);

  RecordTableModel& model() { return *model_; }
  NewestFirstTableView& table() { return *table_; }
  RecordTotalsView& totals() { return *totals_; }
  QDateEdit& fromDate() { return *from_; }
  QDateEdit& toDate() { return *to_; }
  QLineEdit& address() { return *address_; }
  QComboBox& outcome() { return *outcome_; }
  QComboBox& page() { return *page_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void exportClicked();
  void showTotals(const RecordTotals& t, const MeterTestTotals& tests);
  // The reader's news, on the window's thread: kept for the batch.
  void apply(RecordFollower::Update update);
  // The batch's rows on top and its totals, in one repaint.
  void showBatch();
  void dropBatch();

  ProductionRecord& record_;
  const TFrmMain& station_;
  QString exportFolder_;
  // The table's reads, each on a connection of its own (the file stays
  // free to be set aside); readable_: the last reload could read the file.
  RecordFileReader reader_;
  bool readable_ = false;
  RecordTableModel* model_;
  QDateEdit* from_;
  QDateEdit* to_;
  QLineEdit* address_;
  QComboBox* outcome_;
  QComboBox* page_;
  QPushButton* query_;
  QPushButton* export_;
  NewestFirstTableView* table_;
  RecordTotalsView* totals_;
  // News of the reader are shown at once, unless a batch was shown less
  // than this long ago: then together when the time is up. At a record
  // every 50 ms, a few records per repaint; a record waits this long at most.
  static constexpr int kBatchMs = 200;
  QTimer* batch_;
  QElapsedTimer shownAt_;  // the last batch shown
  std::vector<RecordEntry> pendingRows_;
  struct Totals {
    RecordTotals records;
    MeterTestTotals tests;
  };
  std::optional<Totals> pendingTotals_;
  // The failing steps shown, most failures first; the rest are counted.
  static constexpr std::size_t kFailingStepsShown = 5;
  std::int64_t pendingUpto_ = 0;
  // The filter of the rows shown (with the newest record they reach).
  RecordFilter shown_;
  std::unique_ptr<RecordFollower> follower_;
  // Of the last reload: news of an earlier one are dropped.
  std::uint64_t generation_ = 0;
};

}  // namespace velmora
