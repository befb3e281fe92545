#pragma once
// The record page's totals: lines of items (a heading before the first,
// then the tallies one after another, wrapped between items), each item's
// text laid out once. A new record changes a few numbers: only the items
// whose text changed are laid out again and repainted, and the page is laid
// out again only when the number of rows changes (a label lays out and
// paints all its text, and the whole page, at every change).
#include <QStaticText>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace velmora {

class RecordTotalsView : public QWidget {
  Q_OBJECT

 public:
  struct Line {
    QString heading;    // before the first item; may be empty
    QStringList items;  // read and drawn with the separator between them
    QString separator = QStringLiteral("；");
  };
  explicit RecordTotalsView(QWidget* parent = nullptr);

  void setLines(const std::vector<Line>& lines);
  // A message in place of the totals ("统计中…").
  void setMessage(const QString& text);
  // The totals as one text: each line its heading and items, lines by "\n".
  QString text() const;
  // Items laid out so far (tests, benchmarks).
  long long layouts() const { return layouts_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Item {
    QString text;  // as drawn, with the separator after it
    bool startsLine = false;
    QStaticText laid;
    QRect rect;
  };
  // Places the items at this width; returns the height they take.
  int place(int width, std::vector<Item>& items) const;
  void layOut(Item& item);
  // Places items_ at the current width; the page is laid out again when the height changes.
  void placeAll();

  std::vector<Line> lines_;
  std::vector<Item> items_;
  int height_ = 0;
  long long layouts_ = 0;
};

}  // namespace velmora
