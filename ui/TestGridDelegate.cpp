/*
 * Paints grid cells itself instead of using the style's item drawing. Row 0 and column 0 become
 * raised headings in palette colours; the other cells ask the model control's colour callback,
 * which decides from the cell's text. The control is held by reference and must outlive the
 * delegate.
 */
#include "ui/TestGridDelegate.h"

#include <QPainter>

#include "model/Controls.h"

namespace velmora {

namespace {

QColor qcolor(Rgb c) { return QColor(c.r, c.g, c.b); }
Rgb qrgb(const QColor& c) {
  return Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}

// Text sits 2 px right of and 3 px below the cell's top-left corner.
void drawCellText(QPainter* painter, const QRect& cell, const QString& text, const QColor& color) {
  painter->setPen(color);
  painter->drawText(cell.adjusted(2, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}  // namespace

// Font and pen are changed here, so the painter's state is saved and restored for the cells drawn
// after this one.
void TestGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect cell = option.rect;
  const QString text = index.data(Qt::DisplayRole).toString();
  painter->save();
  painter->setFont(option.font);
  if (index.row() == 0 || index.column() == 0) {
    // Headings: raised like buttons.
    const QPalette& pal = option.palette;
    painter->fillRect(cell, pal.button());
    painter->setPen(pal.light().color());
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.topLeft(), cell.bottomLeft());
    // Light edges above and left with darker ones below and right give the raised look. The darker
    // lines come second and so own the two corners where they meet the light ones.
    painter->setPen(pal.mid().color());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->drawLine(cell.topRight(), cell.bottomRight());
    drawCellText(painter, cell, text, pal.buttonText().color());
  } else {
    // An empty level cell reads "0", and is coloured as one.
    const QString shown = text.isEmpty() ? QStringLiteral("0") : text;
    // The callback gets the shown text, so an empty cell is judged as "0". A grid without a
    // callback uses the palette's base and text colours.
    const CellColors colors =
        grid_.cellColors ? grid_.cellColors(shown.toStdString()) : CellColors{qrgb(option.palette.base().color()), qrgb(option.palette.text().color())};
    painter->fillRect(cell, qcolor(colors.background));
    drawCellText(painter, cell, shown, qcolor(colors.text));
  }
  painter->restore();
}

}  // namespace velmora
