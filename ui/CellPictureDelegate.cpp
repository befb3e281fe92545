/*
 * Paints a cell by copying a pixmap found by its text, colours and size, and draws a new one only
 * on a miss.
 */
#include "ui/CellPictureDelegate.h"

#include <QBrush>
#include <QPainter>

namespace velmora {

void CellPictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QVariant fg = index.data(Qt::ForegroundRole);
  const QColor pen = selected ? option.palette.highlightedText().color()
                     : fg.isValid() ? fg.value<QBrush>().color() : option.palette.text().color();
  const QColor background = selected ? option.palette.highlight().color() : option.palette.base().color();
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  painter->drawPixmap(option.rect.topLeft(),
                      picture({index.data(Qt::DisplayRole).toString(), pen.rgba(), background.rgba(), option.rect.size()},
                              option, ratio));
}

// The returned reference points into the hash, so it must be used before the next call, which may
// clear or rehash it.
const QPixmap& CellPictureDelegate::picture(Key key, const QStyleOptionViewItem& option, qreal ratio) const {
  // Font and ratio are not part of the key, so a change of either must empty the hash or outdated
  // pictures would match.
  if (option.font != font_ || ratio != ratio_) {
    pictures_.clear();
    font_ = option.font;
    ratio_ = ratio;
  }
  const auto it = pictures_.constFind(key);
  if (it != pictures_.constEnd()) return *it;
  if (pictures_.size() >= kKept) pictures_.clear();
  ++made_;
  // Sized in device pixels: a 100 by 20 cell at ratio 1.5 gets a 150 by 30 pixmap, while the
  // drawing below stays in cell coordinates.
  QPixmap cell(key.size * ratio);
  cell.setDevicePixelRatio(ratio);
  cell.fill(QColor::fromRgba(key.background));
  QPainter p(&cell);
  p.setFont(option.font);
  p.setPen(QColor::fromRgba(key.pen));
  p.drawText(QRect(QPoint(0, 0), key.size).adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             key.text);
  p.end();
  return *pictures_.insert(std::move(key), std::move(cell));
}

}  // namespace velmora
