/*
 * Turns lines of headings and tallies into a flat list of text pieces, wraps them into rows and
 * paints them. setLines() builds the new pieces, takes over or makes their layouts, places them
 * and compares them with the old ones before replacing those. Layout has to come before placing,
 * because place() reads the laid-out widths. A resize therefore only places the pieces again,
 * while a font change lays them out first.
 */
#include "ui/RecordTotalsView.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int kMargin = 3;
constexpr int kLeastHeight = 54;  // three rows: the page does not jump for a short text
// Value fields of the station are money green.
const QColor kBackground(0xC0, 0xDC, 0xC0);

}  // namespace

RecordTotalsView::RecordTotalsView(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background, so paintEvent() must fill the whole exposed rectangle
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The totals are copied with the menu, not selected.
  auto* copy = new QAction(QStringLiteral("复制"), this);
  connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(text()); });
  addAction(copy);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void RecordTotalsView::layOut(Item& item) {
  item.laid = QStaticText(item.text);
  item.laid.setTextFormat(Qt::PlainText);
  // Prepared with the font that paintEvent() sets, so the width place() measures is the width
  // drawn.
  item.laid.prepare(QTransform(), font());
  ++layouts_;
}

// At width 200 the limit is 197: widths 120 and 60 end at 183, and a third of 40 would reach 223,
// so it wraps. With 16-pixel rows that gives 3 + 2 * 16 + 3 = 38, raised to 54.
int RecordTotalsView::place(int width, std::vector<Item>& items) const {
  const int rowHeight = fontMetrics().height();
  int x = kMargin, y = kMargin;
  bool first = true;
  for (Item& item : items) {
    const int w = static_cast<int>(std::ceil(item.laid.size().width()));
    // The first item never wraps, which would leave an empty top row; an item wider than the row
    // is not split.
    if (!first && (item.startsLine || x + w > width - kMargin)) {
      x = kMargin;
      y += rowHeight;
    }
    item.rect = QRect(x, y, w, rowHeight);
    x += w;
    first = false;
  }
  return std::max(kLeastHeight, items.empty() ? 0 : y + rowHeight + kMargin);
}

void RecordTotalsView::placeAll() {
  const int h = place(width(), items_);
  if (h != height_) {
    height_ = h;
    updateGeometry();
  }
}

void RecordTotalsView::setLines(const std::vector<Line>& lines) {
  std::vector<Item> next;
  for (const Line& line : lines) {
    if (line.items.isEmpty()) {
      // A heading without items still becomes a piece; setMessage() relies on this.
      next.push_back({line.heading, true, {}, {}});
      continue;
    }
    for (qsizetype k = 0; k < line.items.size(); ++k) {
      QString text = (k == 0 ? line.heading : QString()) + line.items[k];
      if (k + 1 < line.items.size()) text += line.separator;
      next.push_back({std::move(text), k == 0, {}, {}});
    }
  }
  // An item whose text stays keeps its layout.
  for (std::size_t i = 0; i < next.size(); ++i) {
    // Compared by position, so an item inserted in front makes the shifted ones after it be laid
    // out again.
    if (i < items_.size() && items_[i].text == next[i].text) {
      next[i].laid = items_[i].laid;
    } else {
      layOut(next[i]);
    }
  }
  const int h = place(width(), next);
  QRegion changed;
  // Runs to the longer list, so the places of removed items are cleared too.
  for (std::size_t i = 0; i < std::max(next.size(), items_.size()); ++i) {
    const Item* before = i < items_.size() ? &items_[i] : nullptr;
    const Item* after = i < next.size() ? &next[i] : nullptr;
    if (before && after && before->text == after->text && before->rect == after->rect) continue;
    // The old text's place is cleared, the new one's drawn, to the row's end.
    for (const Item* item : {before, after}) {
      if (item) changed += QRect(item->rect.left(), item->rect.top(), width() - item->rect.left(), item->rect.height());
    }
  }
  lines_ = lines;
  items_ = std::move(next);
  if (h != height_) {
    height_ = h;
    updateGeometry();
    update();
  } else if (!changed.isEmpty()) {
    update(changed);
  }
}

void RecordTotalsView::setMessage(const QString& text) { setLines({Line{text, {}}}); }

QString RecordTotalsView::text() const {
  QStringList out;
  for (const Line& line : lines_) out << line.heading + line.items.join(line.separator);
  return out.join(QLatin1Char('\n'));
}

int RecordTotalsView::heightForWidth(int width) const {
  // place() writes the rectangles, so a trial width works on a copy.
  std::vector<Item> items = items_;
  return place(width, items);
}

QSize RecordTotalsView::sizeHint() const { return {400, height_ > 0 ? height_ : kLeastHeight}; }

QSize RecordTotalsView::minimumSizeHint() const { return {100, kLeastHeight}; }

void RecordTotalsView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), kBackground);
  p.setPen(palette().color(QPalette::WindowText));
  p.setFont(font());
  for (const Item& item : items_) {
    if (item.rect.intersects(event->rect())) p.drawStaticText(item.rect.topLeft(), item.laid);
  }
}

void RecordTotalsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAll();
  update();
}

void RecordTotalsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // setLines() compares only texts, so layouts in the old font must be replaced here.
    for (Item& item : items_) layOut(item);
    placeAll();
    update();
  }
}

}  // namespace velmora
