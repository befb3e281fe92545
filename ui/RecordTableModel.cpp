/*
 * Serves the record to the table view newest first while holding only some of its rows in memory.
 * reload() just counts the matching records; row() reads a block of them when a cell in it is
 * first asked for. Blocks are numbered from the oldest record, so records added on top by
 * addNewest() leave the existing blocks where they are. The filter's upper sequence bound moves on
 * with each addition, which keeps the row count and later reads in agreement.
 */
#include "ui/RecordTableModel.h"

#include <QColor>
#include <algorithm>
#include <QString>

#include "model/FrmMain.h"
#include "record/RecordDatabase.h"
#include "record/RecordFileReader.h"

namespace velmora {

namespace {

// The order is shared with the header texts in headerData() and the column widths set by the page;
// Count must stay last, as it gives the number of columns.
enum Column { Time, Page, Command, Mode, Address, Answered, Outcome, Values, Duration, Request, Answer, Count };

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString outcomeText(const std::string& outcome) {
  if (outcome == "answered") return QStringLiteral("合格");
  if (outcome == "refused") return QStringLiteral("拒绝");
  if (outcome == "timeout") return QStringLiteral("超时");
  if (outcome == "corrupt") return QStringLiteral("错误帧");
  if (outcome == "port") return QStringLiteral("串口失败");
  return qs(outcome);
}

QString valuesText(const RecordValues& values) {
  QStringList parts;
  for (const auto& [name, text] : values) {
    if (!text.empty()) parts << qs(text);
  }
  return parts.join(QStringLiteral(" | "));
}

}  // namespace

// Falls back to the stored name when there is no station or the name isn't one of its pages, so
// such records still show a page.
QString recordPageCaption(const TFrmMain* f, const std::string& page) {
  const Control* tab = f ? f->find(page) : nullptr;
  if (!tab || tab->kind() != ControlKind::Page) return qs(page);
  return qs(tab->caption()).trimmed();
}

namespace {

QString bytesText(const Bytes& b) { return qs(hexText(b)).trimmed(); }

}  // namespace

RecordTableModel::RecordTableModel(const TFrmMain* station, QObject* parent)
    : QAbstractTableModel(parent), station_(station) {}

// Keeps the reader for later block reads, so it must stay alive while the model uses it; null
// gives an empty table. The newest time is kept for addNewest() to compare with.
void RecordTableModel::reload(RecordFileReader* reader, const RecordFilter& filter) {
  beginResetModel();
  reader_ = reader;
  filter_ = filter;
  blocks_.clear();
  rows_ = 0;
  newestTime_.clear();
  if (reader_) {
    const auto read = reader_->read([&](RecordDatabase& db) {
      rows_ = static_cast<int>(db.count(filter_));
      if (rows_ > 0) {
        const auto top = db.newestFirst(filter_, 0, 1);
        if (!top.empty()) newestTime_ = top.front().localTime;
      }
    });
    if (read != RecordFileReader::Result::Read) {
      rows_ = 0;
      newestTime_.clear();
    }
  }
  endResetModel();
}

// Expects the records oldest first. All times are checked before anything changes, so false leaves
// the model as it was; equal times are accepted.
bool RecordTableModel::addNewest(const std::vector<RecordEntry>& records, std::int64_t uptoSeq) {
  std::string newest = newestTime_;
  for (const RecordEntry& e : records) {
    if (e.localTime < newest) return false;
    newest = e.localTime;
  }
  filter_.uptoSeq = std::max(filter_.uptoSeq, uptoSeq);
  if (records.empty()) return true;
  const int n = static_cast<int>(records.size());
  beginInsertRows({}, 0, n - 1);
  for (const RecordEntry& e : records) {
    // Its place counted from the oldest: into the block that holds it when
    // that block is here and reaches it, else it is read when shown.
    const int b = rows_++;
    const int k = b / kBlockRows;
    auto it = blocks_.find(k);
    if (it != blocks_.end() && static_cast<int>(it->second.size()) == b % kBlockRows) {
      it->second.push_back(e);
    } else if (it != blocks_.end()) {
      blocks_.erase(it);
    } else if (b % kBlockRows == 0) {
      blocks_.emplace(k, std::vector<RecordEntry>{e});
    }
  }
  newestTime_ = newest;
  endInsertRows();
  return true;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count; }

// The pointer leads into a cached block, so use it before asking for another row, which may evict
// that block.
const RecordEntry* RecordTableModel::row(int r) const {
  if (!reader_ || r < 0 || r >= rows_) return nullptr;
  const int b = rows_ - 1 - r;  // from the oldest
  const int block = b / kBlockRows;
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    if (blocks_.size() >= 8) {
      // Keep the blocks nearest to this one.
      auto far = blocks_.begin();
      // The map is sorted by block number, so the block farthest away is either the first or the
      // last.
      if (std::abs(blocks_.rbegin()->first - block) > std::abs(far->first - block)) far = std::prev(blocks_.end());
      blocks_.erase(far);
    }
    // Newest first from the top: the block's newest row is this many rows down.
    const int first = block * kBlockRows;
    // With blocks of 100 and 250 rows, block 2 covers 200 to 249 and is read from offset 0, 50
    // rows; block 0 is read from offset 150, 100 rows.
    const int last = std::min(first + kBlockRows, rows_);
    std::vector<RecordEntry> rows;
    if (reader_->read([&](RecordDatabase& db) { rows = db.newestFirst(filter_, rows_ - last, last - first); }) !=
        RecordFileReader::Result::Read) {
      rows.clear();
    }
    // Read newest first but stored oldest first, so that the place is b % kBlockRows and
    // addNewest() can append. A failed read leaves an empty block, whose rows come out as null
    // below.
    std::reverse(rows.begin(), rows.end());
    it = blocks_.emplace(block, std::move(rows)).first;
  }
  const auto i = static_cast<std::size_t>(b % kBlockRows);
  return i < it->second.size() ? &it->second[i] : nullptr;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
  const RecordEntry* e = row(index.row());
  if (!e) return {};
  if (role == Qt::ForegroundRole && index.column() == Outcome) {
    return e->ok() ? QColor(0, 128, 0) : QColor(255, 0, 0);
  }
  if (role == Qt::ToolTipRole) return qs(e->timeUtc) + QStringLiteral("  ") + qs(e->stationId);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Time: return qs(e->localTime);
    case Page: return recordPageCaption(station_, e->page);
    case Command: return qs(e->command);
    case Mode: return e->automatic ? QStringLiteral("自动") : QStringLiteral("手动");
    case Address: return qs(e->addressSent);
    case Answered: return qs(e->addressAnswered);
    case Outcome: return outcomeText(e->outcome);
    case Values: return valuesText(e->values);
    case Duration: return QString::number(e->durationMs);
    case Request: return bytesText(e->request);
    case Answer: return bytesText(e->answer);
    default: return {};
  }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return {};
  static const char* const heads[] = {"时间", "页面", "命令", "方式", "表号", "应答地址",
                                      "结果", "数值", "耗时ms", "发送", "接收"};
  return section >= 0 && section < Count ? QString::fromUtf8(heads[section]) : QVariant();
}

}  // namespace velmora
