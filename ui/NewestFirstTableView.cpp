#include "ui/NewestFirstTableView.h"

#include <QHeaderView>
#include <algorithm>
#include <optional>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

namespace velmora {

namespace {

// A scroll bar that is not repainted when its range grows without moving
// its slider: with many rows the slider stays where it is under each new
// row, and its repaint (with the view's frame and the page under it)
// would cost more than the row.
class RangeScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override {
    if (change == SliderRangeChange && painted_ && look() == painted_->look) return;
    QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent* event) override {
    painted_ = Painted{look()};
    QScrollBar::paintEvent(event);
  }

 private:
  struct Look {
    QRect slider;
    bool atStart, atEnd;
    bool operator==(const Look&) const = default;
  };
  Look look() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
  }
  struct Painted {
    Look look;
  };
  std::optional<Painted> painted_;
};

}  // namespace

NewestFirstTableView::NewestFirstTableView(QWidget* parent) : QTableView(parent) {
  setVerticalScrollBar(new RangeScrollBar(Qt::Vertical, this));
}

void NewestFirstTableView::setModel(QAbstractItemModel* m) {
  if (model()) disconnect(model(), nullptr, this, nullptr);
  QTableView::setModel(m);
  insertedOnTop_ = -1;
  if (!m) return;
  connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
    if (insertedOnTop_ >= 0 && !parent.isValid() && first == 0) {
      insertedOnTop_ += last - first + 1;
    } else {
      insertedOnTop_ = -1;
    }
  });
  auto other = [this] { insertedOnTop_ = -1; };
  connect(m, &QAbstractItemModel::modelReset, this, other);
  connect(m, &QAbstractItemModel::layoutChanged, this, other);
  connect(m, &QAbstractItemModel::rowsRemoved, this, other);
  connect(m, &QAbstractItemModel::rowsMoved, this, other);
  connect(m, &QAbstractItemModel::columnsInserted, this, other);
  connect(m, &QAbstractItemModel::columnsRemoved, this, other);
  connect(m, &QAbstractItemModel::columnsMoved, this, other);
}

void NewestFirstTableView::doItemsLayout() {
  const int inserted = insertedOnTop_;
  insertedOnTop_ = 0;
  const int h = verticalHeader()->defaultSectionSize();
  const int shown = std::max(1, viewport()->height() / std::max(1, h));
  const int rows = model() ? model()->rowCount() : 0;
  if (inserted <= 0 || !isVisible() || verticalScrollMode() != ScrollPerItem ||
      verticalHeader()->sectionResizeMode(0) != QHeaderView::Fixed || inserted * h >= viewport()->height() ||
      rows <= shown) {
    QTableView::doItemsLayout();
    return;
  }
  // What the table's layout changes for rows on top, the scroll bar's
  // range (as the table counts it: the rows below the last full page), and
  // the rows shown moved instead of painted. The columns stay as they were.
  // Quietly: the scroll area would lay its bars out again, and repaint
  // them and the frame under them; a bar already shown stays shown.
  {
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setRange(0, rows - shown);
  }
  viewport()->scroll(0, inserted * h);
  ++moved_;
}

}  // namespace velmora
