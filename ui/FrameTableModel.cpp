/*
 * Shows the frame log as a table whose rows are only sequence numbers, in ascending order; cell
 * contents are looked up in the log when a view asks. New and dropped frames are noted by the
 * listener calls and applied together when a short timer fires, while growth and exchange verdicts
 * update existing rows at once. Pausing holds the batch back, and the marks takenThrough_ and
 * droppedThrough_ let a later one catch up. A new filter or an emptied log rebuilds the rows from
 * scratch.
 */
#include "ui/FrameTableModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "model/FrmMain.h"
#include "station/FrameTrace.h"

namespace velmora {

namespace {

constexpr int kBatchMs = 50;

QString hexOf(const Bytes& b) {
  std::string text = hexText(b);
  // pop_back on an empty string is undefined, so a frame without bytes skips it.
  if (!text.empty()) text.pop_back();
  return QString::fromStdString(text);
}

}  // namespace

bool FrameFilter::passes(const LineFrame& frame) const {
  if (protocol >= 0 && frame.protocol != protocol) return false;
  // Direction 0 keeps sent frames, a higher value received ones, a negative value both.
  if (direction >= 0 && frame.tx != (direction == 0)) return false;
  // A frame whose exchange is still open passes until its outcome is known.
  if (!outcome.empty() && frame.exchange != 0 && !frame.ended) return true;
  return outcome.empty() || frameOutcomeName(frame) == outcome;
}

FrameTableModel::FrameTableModel(TFrmMain& f, QObject* parent) : QAbstractTableModel(parent), f_(f) {
  batch_.setSingleShot(true);
  batch_.setInterval(kBatchMs);
  connect(&batch_, &QTimer::timeout, this, [this] { takePending(); });
  f_.frames.addListener(this);
  rebuild();
}

FrameTableModel::~FrameTableModel() { f_.frames.removeListener(this); }

int FrameTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FrameTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

const LineFrame* FrameTableModel::frameAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return f_.frames.bySeq(rows_[static_cast<std::size_t>(row)]);
}

std::string FrameTableModel::pageName(int protocol) const {
  const ProtocolPage* page = f_.pageForProtocol(protocol);
  return page && page->page ? page->page->name() : "-";
}

QVariant FrameTableModel::data(const QModelIndex& index, int role) const {
  const LineFrame* frame = frameAt(index.row());
  // A row can outlast its frame until a batch removes it; its cells are blank meanwhile.
  if (!frame) return {};
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case Seq: return QString::number(frame->seq);
      case Time: return QString::fromStdString(formatTimeStampMs(frame->at));
      case Direction: return frame->tx ? QStringLiteral("TX") : QStringLiteral("RX");
      case Page: return QString::fromStdString(pageName(frame->protocol));
      case Bytes: return hexOf(frame->bytes);
      case Outcome: return QString::fromStdString(frameOutcomeName(*frame));
      default: return {};
    }
  }
  if (role == Qt::ForegroundRole && index.column() == Outcome) {
    const std::string outcome = frameOutcomeName(*frame);
    if (outcome == "answered") return QBrush(QColor(0, 128, 0));
    if (outcome != "open") return QBrush(QColor(192, 0, 0));
  }
  return {};
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  static const char* const names[] = {"序号", "时间", "方向", "页", "字节", "结果"};
  return section >= 0 && section < ColumnCount ? QString::fromUtf8(names[section]) : QVariant();
}

void FrameTableModel::setFilter(const FrameFilter& filter) {
  filter_ = filter;
  rebuild();
}

void FrameTableModel::setPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  if (!paused_) takePending();
}

void FrameTableModel::clearLog() { f_.frames.clear(); }

void FrameTableModel::rebuild() {
  beginResetModel();
  rows_.clear();
  for (std::size_t i = 0; i < f_.frames.size(); ++i) {
    const LineFrame& frame = f_.frames.at(i);
    if (filter_.passes(frame)) rows_.push_back(frame.seq);
  }
  // Marks the frames just read as taken, so a batch already pending does not add them a second
  // time.
  takenThrough_ = f_.frames.lastSeq();
  droppedThrough_ = 0;
  endResetModel();
}

void FrameTableModel::takePending() {
  batch_.stop();
  // Both marks stay as they are, so the batch run on resuming picks up what arrived meanwhile.
  if (paused_) return;
  // Rows whose frames left the log: counted from the top.
  std::size_t gone = 0;
  while (gone < rows_.size() && rows_[gone] <= droppedThrough_) ++gone;
  std::vector<std::uint64_t> added;
  const std::uint64_t last = f_.frames.lastSeq();
  for (std::uint64_t seq = takenThrough_ + 1; seq <= last; ++seq) {
    const LineFrame* frame = f_.frames.bySeq(seq);
    if (frame && filter_.passes(*frame)) added.push_back(seq);
  }
  takenThrough_ = std::max(takenThrough_, last);
  if (gone == 0 && added.empty()) return;
  // As many rows as leave at the top move up in place.
  const std::size_t moved = std::min(gone, added.size());
  if (moved > 0) {
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(moved));
    rows_.insert(rows_.end(), added.begin(), added.begin() + static_cast<std::ptrdiff_t>(moved));
    // The row count is the same as before, so no insert or removal is announced.
    emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, ColumnCount - 1));
  }
  if (gone > moved) {
    beginRemoveRows({}, 0, static_cast<int>(gone - moved) - 1);
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone - moved));
    endRemoveRows();
  }
  if (added.size() > moved) {
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size() - moved) - 1);
    rows_.insert(rows_.end(), added.begin() + static_cast<std::ptrdiff_t>(moved), added.end());
    endInsertRows();
  }
  // Sent last, when the rows are final, because dataChanged does not say that frames shifted to
  // other row numbers.
  if (moved > 0) emit rowsMovedUp(static_cast<int>(moved));
}

int FrameTableModel::rowOf(std::uint64_t seq) const {
  // The binary search needs rows_ ascending. The result -1 also covers frames filtered out or not
  // yet taken.
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), seq);
  return it != rows_.end() && *it == seq ? static_cast<int>(it - rows_.begin()) : -1;
}

void FrameTableModel::frameAdded(const LineFrame&) {
  // A running timer is left alone: restarting it at each frame would put the batch off for as long
  // as frames come faster than the interval.
  if (!paused_ && !batch_.isActive()) batch_.start();
}

void FrameTableModel::frameGrew(const LineFrame& frame) {
  const int row = rowOf(frame.seq);
  if (row >= 0) emit dataChanged(index(row, Bytes), index(row, Bytes));
}

void FrameTableModel::exchangeEnded(unsigned, ExchangeVerdict, std::uint64_t firstSeq, std::uint64_t lastSeq) {
  // The exchange's frames are among the newest rows.
  for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
    const std::uint64_t seq = rows_[static_cast<std::size_t>(row)];
    if (seq < firstSeq) break;
    if (seq > lastSeq) continue;
    const LineFrame* frame = f_.frames.bySeq(seq);
    // The verdict can make a frame fail the outcome filter that it passed while open. Going from
    // the last row up keeps the row numbers still to be visited valid after an erase.
    if (frame && !filter_.passes(*frame)) {
      beginRemoveRows({}, row, row);
      rows_.erase(rows_.begin() + row);
      endRemoveRows();
    } else {
      emit dataChanged(index(row, Outcome), index(row, Outcome));
    }
  }
}

void FrameTableModel::framesDropped(std::uint64_t throughSeq) {
  // Only noted here: the removal waits for the batch, where it can be paired with new rows.
  droppedThrough_ = std::max(droppedThrough_, throughSeq);
  // The log emptied: nothing of the table stands.
  if (f_.frames.size() == 0) {
    rebuild();
    return;
  }
  if (!paused_ && !batch_.isActive()) batch_.start();
}

std::string FrameTableModel::shownAsTrace() const {
  std::string out;
  for (std::uint64_t seq : rows_) {
    // Rows whose frames have left the log are skipped.
    if (const LineFrame* frame = f_.frames.bySeq(seq)) out += traceLine(*frame, pageName(frame->protocol)) + "\n";
  }
  return out;
}

}  // namespace velmora
