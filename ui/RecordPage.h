#pragma once
// The record page after "通讯监视": the production record newest first,
// filtered by dates, address, outcome and page, the totals of the chosen
// days, and "导出CSV" of what the filter shows.
#include <QWidget>
#include <memory>

#include "record/RecordFilter.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace velmora {

class ProductionRecord;
class RecordDatabase;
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
  // Reads the record again (the table and the totals).
  void reload();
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
  QTableView& table() { return *table_; }
  QLabel& totals() { return *totals_; }
  QDateEdit& fromDate() { return *from_; }
  QDateEdit& toDate() { return *to_; }
  QLineEdit& address() { return *address_; }
  QComboBox& outcome() { return *outcome_; }
  QComboBox& page() { return *page_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void exportClicked();
  void showTotals();
  // New records since the last reading.
  void poll();

  ProductionRecord& record_;
  const TFrmMain& station_;
  QString exportFolder_;
  std::unique_ptr<RecordDatabase> reader_;
  RecordTableModel* model_;
  QDateEdit* from_;
  QDateEdit* to_;
  QLineEdit* address_;
  QComboBox* outcome_;
  QComboBox* page_;
  QPushButton* query_;
  QPushButton* export_;
  QTableView* table_;
  QLabel* totals_;
  QTimer* poll_;
  long long shownSeq_ = -1;
};

}  // namespace velmora
