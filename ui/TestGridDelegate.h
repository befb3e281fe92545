#pragma once
// Draws the cells of an owner-drawn grid: headings in the grid's usual way,
// data cells on the colours that the grid's model control gives their text.
#include <QStyledItemDelegate>

namespace velmora {

class Control;

class TestGridDelegate : public QStyledItemDelegate {
 public:
  TestGridDelegate(const Control& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const Control& grid_;
};

}  // namespace velmora
