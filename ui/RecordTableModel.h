#pragma once
// The production record as a table, newest first, read in blocks from the
// SQLite file so that a record of any length scrolls without loading it.
#include <QAbstractTableModel>
#include <cstdint>
#include <map>
#include <vector>

#include "record/RecordEntry.h"
#include "record/RecordFilter.h"

namespace velmora {

class RecordDatabase;
class TFrmMain;

// The caption of a page the record names: its tab's caption without the
// blanks around it; the name itself for a page the window does not have.
QString recordPageCaption(const TFrmMain* f, const std::string& page);

class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // station: the window whose pages name the rows (may be null).
  explicit RecordTableModel(const TFrmMain* station = nullptr, QObject* parent = nullptr);

  // Reads again with this reader and filter (the reader may be null: an
  // empty table).
  void reload(RecordDatabase* reader, const RecordFilter& filter);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Rows read from the file in one query.
  static constexpr int kBlockRows = 200;

 private:
  const RecordEntry* row(int r) const;

  const TFrmMain* station_ = nullptr;
  RecordDatabase* reader_ = nullptr;
  RecordFilter filter_;
  int rows_ = 0;
  // A few blocks around where the view is; older ones are dropped.
  mutable std::map<int, std::vector<RecordEntry>> blocks_;
};

}  // namespace velmora
