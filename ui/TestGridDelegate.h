#pragma once
// Draws the cells of the self-test grid: headings in the grid's usual way,
// tube levels on the colours that their level band selects.
#include <QStyledItemDelegate>

namespace velmora {

class TestGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace velmora
