/*
 * Builds the frame log's screen: a filtered table on top, below it the chosen frame as coloured
 * hex beside a table of its fields. Choosing a row leads to showRow, which fills annotation_,
 * bytes_ and the field table and ends in renderHex; choosing a field goes through markField, which
 * only redraws the hex from that kept state. The three filter boxes are read together by
 * applyFilter and handed to the model, which decides the rows shown. The model's signals come back
 * here to keep the scroll position and the chosen frame right as batches arrive.
 */
#include "ui/FrameView.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QFile>

#include "model/FrmMain.h"
#include "station/FrameTrace.h"
#include "ui/CellPictureDelegate.h"
#include "ui/FrameTableModel.h"

namespace velmora {

namespace {

// Each word is both the label and the data of its filter entry and reaches FrameFilter::outcome
// unchanged, so it has to be spelled as frameOutcomeName spells it, or choosing it finds no
// frames.
const char* const kOutcomes[] = {"answered", "refused", "timeout", "corrupt", "port", "abandoned", "stray", "open"};

// Field backgrounds, taken in turn so that neighbours differ.
const char* const kShades[] = {"#DDEBF7", "#FCE4D6", "#E2EFDA", "#FFF2CC", "#EDE1F5", "#D9F2F2"};

// Makes text fit for the HTML of renderHex. Double quotes are escaped as well, which the title
// attribute there needs.
QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

}  // namespace

// The connections come after all the widgets exist and the boxes are filled: the first addItem to
// an empty box already changes its current index, and applyFilter reads all three boxes.
FrameView::FrameView(TFrmMain& f, QWidget* parent) : QWidget(parent), f_(f), model_(new FrameTableModel(f, this)) {
  auto* top = new QHBoxLayout;
  top->setContentsMargins(2, 2, 2, 2);
  page_ = new QComboBox;
  // The data of the first entries (-1, -1 and an empty string) are the values by which FrameFilter
  // lets everything pass.
  page_->addItem(QStringLiteral("全部页"), -1);
  for (const ProtocolPage& p : f_.pages) {
    page_->addItem(QString::fromStdString(p.page ? p.page->caption() : "").trimmed(), p.protocol);
  }
  direction_ = new QComboBox;
  direction_->addItem(QStringLiteral("收发"), -1);
  direction_->addItem(QStringLiteral("TX 发送"), 0);
  direction_->addItem(QStringLiteral("RX 接收"), 1);
  outcome_ = new QComboBox;
  outcome_->addItem(QStringLiteral("全部结果"), QString());
  for (const char* o : kOutcomes) outcome_->addItem(QString::fromLatin1(o), QString::fromLatin1(o));
  pause_ = new QPushButton(QStringLiteral("暂停"));
  pause_->setCheckable(true);
  clear_ = new QPushButton(QStringLiteral("清空"));
  save_ = new QPushButton(QStringLiteral("保存"));
  for (QWidget* w : {static_cast<QWidget*>(page_), static_cast<QWidget*>(direction_), static_cast<QWidget*>(outcome_)}) {
    top->addWidget(w);
  }
  top->addStretch();
  for (QPushButton* b : {pause_, clear_, save_}) top->addWidget(b);

  table_ = new QTableView;
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  // Every row as high as the font: the view never measures 100,000 rows.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(18);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setColumnWidth(FrameTableModel::Seq, 52);
  table_->setColumnWidth(FrameTableModel::Time, 168);
  table_->setColumnWidth(FrameTableModel::Direction, 34);
  table_->setColumnWidth(FrameTableModel::Page, 70);
  table_->setColumnWidth(FrameTableModel::Bytes, 300);
  table_->setColumnWidth(FrameTableModel::Outcome, 70);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideNone);
  cells_ = new CellPictureDelegate(table_);
  table_->setItemDelegate(cells_);

  hex_ = new QTextEdit;
  hex_->setReadOnly(true);
  fields_ = new QTableWidget(0, 4);
  fields_->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("字节"), QStringLiteral("值"),
                                      QStringLiteral("校验")});
  fields_->verticalHeader()->hide();
  fields_->verticalHeader()->setDefaultSectionSize(18);
  fields_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fields_->setSelectionMode(QAbstractItemView::SingleSelection);
  fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fields_->setColumnWidth(0, 86);
  fields_->setColumnWidth(1, 110);
  fields_->setColumnWidth(2, 110);
  fields_->setColumnWidth(3, 40);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(hex_, 1);
  bottom->addWidget(fields_, 1);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->setSpacing(2);
  all->addLayout(top);
  all->addWidget(table_, 3);
  all->addLayout(bottom, 2);

  // An invalid index means that no row is current any more; -1 then empties the lower half.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { showRow(current.isValid() ? current.row() : -1); });
  connect(fields_, &QTableWidget::currentCellChanged, this, [this](int row) { markField(row); });
  for (QComboBox* box : {page_, direction_, outcome_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
  }
  connect(pause_, &QPushButton::toggled, this, [this](bool on) {
    model_->setPaused(on);
    pause_->setText(on ? QStringLiteral("继续") : QStringLiteral("暂停"));
  });
  connect(clear_, &QPushButton::clicked, this, [this] {
    model_->clearLog();
    showRow(-1);
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QStringLiteral("通讯帧.txt"),
                                                      QStringLiteral("文本 (*.txt)"));
    if (path.isEmpty()) return;
    if (!saveTo(path.toStdString())) {
      QMessageBox::warning(this, QStringLiteral("保存"), QStringLiteral("无法写入") + path);
    }
  });
  // A reset clears the selection model without a currentRowChanged signal, so the old frame's
  // details have to be cleared here.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showRow(-1); });
  // A view at its newest row follows the new rows, once per batch; one
  // scrolled up to read stays where it is.
  connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
    // Has to be read before the rows go in, as the range grows with them: a bar at 50 of 50 is at
    // the newest row, but after 20 more rows 50 of 70 would look like one scrolled up.
    const QScrollBar* bar = table_->verticalScrollBar();
    following_ = bar->value() == bar->maximum();
  });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    if (following_) table_->scrollToBottom();
  });
  // The chosen frame stays chosen while the rows move up under it.
  connect(model_, &FrameTableModel::rowsMovedUp, this, [this](int count) {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return;
    // The frame stays the same and only its row number changes. Without the blocker,
    // currentRowChanged would run showRow again and lose the marked field.
    const QSignalBlocker quiet(table_->selectionModel());
    // With count 3, row 2 held a frame that has left the table, while the frame in row 10 is now
    // in row 7. As the signals are blocked, the details of a departed frame are cleared by hand.
    if (current.row() < count) {
      table_->selectionModel()->clear();
      showRow(-1);
      return;
    }
    table_->selectionModel()->setCurrentIndex(model_->index(current.row() - count, current.column()),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
}

// Reads all three boxes whichever one changed, so the model gets a complete filter each time. The
// empty string of the first outcome entry stays empty and means every outcome.
void FrameView::applyFilter() {
  FrameFilter filter;
  filter.protocol = page_->currentData().toInt();
  filter.direction = direction_->currentData().toInt();
  filter.outcome = outcome_->currentData().toString().toStdString();
  model_->setFilter(filter);
}

// Clears the old frame's state first and fills it again only if the model still has a frame for
// row, so -1 or a row gone from the log leaves both lower panes empty.
void FrameView::showRow(int row) {
  annotation_ = {};
  bytes_.clear();
  marked_ = -1;
  // Removing rows can change the current cell and so call markField in the middle of this method;
  // bytes_ and annotation_ are already empty by then, so that call just clears the hex.
  fields_->setRowCount(0);
  if (const LineFrame* frame = model_->frameAt(row)) {
    bytes_ = frame->bytes;
    const ProtocolPage* page = f_.pageForProtocol(frame->protocol);
    // The page's own annotate gets the direction too, a sent frame being described as a request
    // and a received one as an answer. Without such a function, completeAnnotation works on an
    // empty annotation from the byte count alone.
    if (page && page->annotate) {
      annotation_ = page->annotate(bytes_, frame->tx ? FrameDirection::Request : FrameDirection::Answer);
    } else {
      completeAnnotation(annotation_, bytes_.size());
    }
    fields_->setRowCount(static_cast<int>(annotation_.fields.size()));
    for (int i = 0; i < static_cast<int>(annotation_.fields.size()); ++i) {
      const FrameField& field = annotation_.fields[static_cast<std::size_t>(i)];
      // A field that is neither Ok nor Bad leaves the check column blank.
      const QString check = field.check == FieldCheck::Ok ? QStringLiteral("ok")
                            : field.check == FieldCheck::Bad ? QStringLiteral("bad")
                                                             : QString();
      const QString cells[] = {QString::fromStdString(field.name), QString::fromStdString(fieldBytesText(bytes_, field)),
                               QString::fromStdString(field.value), check};
      for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setToolTip(cells[c]);
        if (field.check == FieldCheck::Bad) item->setForeground(QColor(192, 0, 0));
        fields_->setItem(i, c, item);
      }
    }
  }
  renderHex();
}

// An index outside the fields counts as no mark: with 3 fields, 0 to 2 mark and 3 or -1 unmark.
void FrameView::markField(int i) {
  marked_ = i >= 0 && i < static_cast<int>(annotation_.fields.size()) ? i : -1;
  renderHex();
}

// Writes the whole HTML anew from bytes_, annotation_ and marked_. The bytes are drawn field by
// field, so a byte shows up only through a field that covers it.
void FrameView::renderHex() {
  if (bytes_.empty()) {
    hex_->clear();
    return;
  }
  QString html = QStringLiteral("<div style=\"font-family:monospace\">");
  if (!annotation_.accepted && !annotation_.why.empty()) {
    html += QStringLiteral("<div style=\"color:#C00000\">") + escaped(annotation_.why) + QStringLiteral("</div>");
  }
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t f = 0; f < annotation_.fields.size(); ++f) {
    const FrameField& field = annotation_.fields[f];
    const bool marked = static_cast<int>(f) == marked_;
    // The shades repeat after the sixth field, so field 6 has the colour of field 0. The marked
    // field's gold replaces its shade.
    QString style = QStringLiteral("background:") +
                    (marked ? QStringLiteral("#FFD700") : QString::fromLatin1(kShades[f % std::size(kShades)]));
    if (field.check == FieldCheck::Bad) style += QStringLiteral(";color:#C00000");
    // Comes after the red of a failed check, so grey is the text colour that holds if both apply.
    if (field.name == kUnplacedField) style += QStringLiteral(";color:#808080");
    if (marked) style += QStringLiteral(";font-weight:bold");
    html += QStringLiteral("<span title=\"") + escaped(field.name) + QStringLiteral("\" style=\"") + style +
            QStringLiteral("\">");
    // Stops at the end of the frame even if the field claims more: start 4 and length 4 in a frame
    // of 6 bytes draws bytes 4 and 5.
    for (std::size_t i = field.start; i < field.start + field.length && i < bytes_.size(); ++i) {
      // High half first: 0xA5 gives A, then 5.
      html += QChar(digits[bytes_[i] >> 4]);
      html += QChar(digits[bytes_[i] & 0x0F]);
      if (i + 1 < field.start + field.length) html += QChar(' ');
    }
    html += QStringLiteral("</span> ");
  }
  html += QStringLiteral("</div>");
  hex_->setHtml(html);
}

// Replaces an existing file. A short write or a failed flush also counts as failure, by which time
// the old content is already gone. The file is not opened in text mode, so line ends are written
// as they are in the text.
bool FrameView::saveTo(const std::string& path) const {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const std::string text = traceHeading("velmora") + "\n" + model_->shownAsTrace();
  return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
         file.flush();
}

}  // namespace velmora
