#pragma once
// The production record as a table, newest first, read in blocks from the
// SQLite file so that a record of any length scrolls without loading it.
#include <QAbstractTableModel>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "record/RecordEntry.h"
#include "record/RecordFilter.h"

namespace velmora {

class RecordFileReader;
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
  // empty table): the records up to the filter's uptoSeq, or all.
  void reload(RecordFileReader* reader, const RecordFilter& filter);
  // New records of the filter, oldest first, all after the ones shown, on
  // top: rows inserted, nothing read again. False (and nothing changed)
  // when one would not sort on top (a clock set back): read again then.
  bool addNewest(const std::vector<RecordEntry>& records, std::int64_t uptoSeq);
  // The newest record the table knows of.
  std::int64_t uptoSeq() const { return filter_.uptoSeq; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Rows read from the file in one query.
  static constexpr int kBlockRows = 200;

 private:
  const RecordEntry* row(int r) const;

  const TFrmMain* station_ = nullptr;
  // Of the file the page took; a block read finds nothing once another
  // file has its name (the page then reads again).
  RecordFileReader* reader_ = nullptr;
  RecordFilter filter_;
  int rows_ = 0;
  // A few blocks around where the view is; older ones are dropped. Blocks
  // count from the oldest record, oldest first within a block, so a new
  // record on top moves none of them: block k holds rows_ - 1 - r for r
  // in k * kBlockRows .. k * kBlockRows + kBlockRows - 1, from the oldest.
  mutable std::map<int, std::vector<RecordEntry>> blocks_;
  std::string newestTime_;  // local time of the top row
};

}  // namespace velmora
