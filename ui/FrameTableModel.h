#pragma once
// The frame log as a table for a QTableView: a virtual list (the view asks
// for the rows it draws), filtered by page, direction and outcome. New
// frames are taken in batches, at most every few milliseconds, so a busy
// line costs the window's thread one row insertion per batch rather than
// one per frame; paused, the table keeps what it shows until resumed. Once
// the log is full, as many rows leave at the top as come at the bottom: the
// rows then move up in place (one data change) instead of being removed
// and inserted, which would make the view's header go over every row.
#include <QAbstractTableModel>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "model/FrameLog.h"

namespace velmora {

class TFrmMain;

struct FrameFilter {
  int protocol = -1;           // -1: every page
  int direction = -1;          // -1 both, 0 TX, 1 RX
  std::string outcome;         // empty: every outcome; else frameOutcomeName's word
  bool passes(const LineFrame& frame) const;
};

class FrameTableModel : public QAbstractTableModel, public FrameLogListener {
  Q_OBJECT

 public:
  enum Column { Seq, Time, Direction, Page, Bytes, Outcome, ColumnCount };

  explicit FrameTableModel(TFrmMain& f, QObject* parent = nullptr);
  ~FrameTableModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void setFilter(const FrameFilter& filter);
  const FrameFilter& filter() const { return filter_; }
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  // Empties the frame log (and so the table).
  void clearLog();
  // Takes the frames that came since the last batch now.
  void takePending();

  // The frame shown in row; null when the row is gone from the log.
  const LineFrame* frameAt(int row) const;
  // The trace lines of the rows shown, in their order.
  std::string shownAsTrace() const;
  std::string pageName(int protocol) const;

  void frameAdded(const LineFrame& frame) override;
  void frameGrew(const LineFrame& frame) override;
  void exchangeEnded(unsigned exchange, ExchangeVerdict verdict, std::uint64_t firstSeq,
                     std::uint64_t lastSeq) override;
  void framesDropped(std::uint64_t throughSeq) override;

 signals:
  // The rows moved up by count in place (the oldest left, as many came):
  // a view keeps its chosen frame by moving its choice up as well.
  void rowsMovedUp(int count);

 private:
  void rebuild();
  int rowOf(std::uint64_t seq) const;

  TFrmMain& f_;
  FrameFilter filter_;
  std::deque<std::uint64_t> rows_;  // the seqs shown, ascending
  std::uint64_t takenThrough_ = 0;  // every frame up to this seq has been looked at
  std::uint64_t droppedThrough_ = 0;  // frames up to this seq have left the log; their rows go at the batch
  bool paused_ = false;
  QTimer batch_;
};

}  // namespace velmora
