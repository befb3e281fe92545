#pragma once
// A table's cells drawn as plain text from pictures made once: the style's
// item painting lays each cell's text out anew at every repaint, and a busy
// line repaints every shown row of the frame view at every batch (once the
// log is full, all rows move up) while only the newest rows are new. A cell's
// picture is kept by its text, colours and size, and copied at a repaint;
// the text is clipped at the cell's edge, not elided.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

namespace velmora {

class CellPictureDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // How many cell pictures were made so far: a repaint of cells already
  // drawn makes none.
  long long picturesMade() const { return made_; }

 private:
  // Some screens of cells; the pictures start over beyond it.
  static constexpr int kKept = 512;

  struct Key {
    QString text;
    QRgb pen, background;
    QSize size;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& k, size_t seed) {
    return qHashMulti(seed, k.text, k.pen, k.background, k.size.width(), k.size.height());
  }

  const QPixmap& picture(Key key, const QStyleOptionViewItem& option, qreal ratio) const;

  mutable QHash<Key, QPixmap> pictures_;
  mutable QFont font_;
  mutable qreal ratio_ = 1.0;
  mutable long long made_ = 0;
};

}  // namespace velmora
