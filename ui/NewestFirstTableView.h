#pragma once
// A table whose new rows come on top, all rows of one height: rows
// inserted at row 0 move every row shown down, so the view moves the
// pixels it has down by their height and paints only the rows that came
// into sight, instead of painting every row shown again (the whole cost of
// a new record on a shown page would be that repaint). Any other change
// of the model is laid out and painted as a table view does it.
#include <QTableView>

namespace velmora {

class NewestFirstTableView : public QTableView {
  Q_OBJECT

 public:
  explicit NewestFirstTableView(QWidget* parent = nullptr);
  void setModel(QAbstractItemModel* model) override;
  void doItemsLayout() override;
  // The layout the model's change asked for, now rather than at the next
  // turn of the event loop (one wake-up of the window's thread less).
  void layOutNow() { executeDelayedItemsLayout(); }

  // Layouts done by moving the rows shown (tests, benchmarks).
  long long movedLayouts() const { return moved_; }

 private:
  // Rows inserted on top since the last layout; -1: another change came.
  int insertedOnTop_ = 0;
  long long moved_ = 0;
};

}  // namespace velmora
