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

// The caption of a page the record names (tsLB: "内部协议").
QString recordPageCaption(const std::string& page);

class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RecordTableModel(QObject* parent = nullptr);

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

  RecordDatabase* reader_ = nullptr;
  RecordFilter filter_;
  int rows_ = 0;
  // A few blocks around where the view is; older ones are dropped.
  mutable std::map<int, std::vector<RecordEntry>> blocks_;
};

}  // namespace velmora
