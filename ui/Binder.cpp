/*
 * Keeps a Qt window and a window model in step, in both directions. The constructor builds the
 * menus, then pairs each remaining control that has a matching widget with a Binding, whose draw()
 * compares widget and control and writes the differences. Change notices from the model mark
 * bindings and queue one refresh(), which draws the marked ones in creation order and then serves
 * a pending focus request. Input runs the other way: a widget's signal calls an operatorAction
 * function, then refresh() directly. Several draws block the widget's signals, so that a value
 * coming from the model is not taken for the operator's input.
 */
#include "ui/Binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QValidator>
#include <algorithm>

#include "model/FrmMain.h"
#include "model/OperatorActions.h"
#include "ui/TestGridDelegate.h"

namespace velmora {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString cssColor(Rgb c) { return QColor(c.r, c.g, c.b).name(QColor::HexRgb); }

// Text colour, and the background where the model gives one of its own; a
// label on the default background shows its parent's colour, as a
// parent-coloured label does.
void applyColors(QWidget* w, const Control& c, const char* cls, bool defaultBgIsParent) {
  // Red text (255,0,0) on the window's background gives QLabel{color:#ff0000;} for a label; a
  // background of its own adds a background-color entry before the closing brace.
  QString css = QStringLiteral("%1{color:%2;").arg(QLatin1String(cls), cssColor(c.color()));
  if (!defaultBgIsParent || !(c.bg() == colors::WindowBg)) css += QStringLiteral("background-color:%1;").arg(cssColor(c.bg()));
  css += QLatin1Char('}');
  // The rule text serves as the record of what was applied last; setting an equal sheet again
  // would make Qt restyle the widget for nothing.
  if (w->styleSheet() != css) w->setStyleSheet(css);
}

void applyBold(QWidget* w, bool bold) {
  if (w->font().bold() == bold) return;
  // Working on a copy keeps the family and pixel size the window gave the widget; just the weight
  // changes.
  QFont font = w->font();
  font.setBold(bold);
  w->setFont(font);
}

// MaxLength limits what the operator types; the station's own texts may be
// longer, as with the toolkit, so QLineEdit's own limit (which also cuts
// setText) is not used.
class MaxLengthValidator : public QValidator {
 public:
  MaxLengthValidator(QLineEdit* edit, int max) : QValidator(edit), edit_(edit), max_(max) {}
  State validate(QString& input, int& pos) const override {
    if (input.size() <= max_ || input.size() < edit_->text().size()) return Acceptable;
    // No room in a text the station made longer than the limit.
    if (edit_->text().size() > max_) return Invalid;
    input.truncate(max_);
    pos = std::min(pos, max_);
    return Acceptable;
  }
  // Lets EditBinding::draw tell whether the installed validator still carries the model's limit.
  int max() const { return max_; }

 private:
  QLineEdit* edit_;
  int max_;
};

}  // namespace

// One control and what shows it. The signal connections capture the binding's address, so bindings
// are held by unique_ptr and stay in place while the vector that owns them grows.
struct Binder::Binding {
  Binding(Binder& binder, TFrmMain& f, Control& c, QWidget* w) : binder(binder), f(f), c(c), widget(w) {}
  virtual ~Binding() = default;
  virtual void draw() = 0;

  std::size_t order = 0;  // place among the bindings: draws keep this order
  // True while the binding waits in changed_, so several notices for one control queue it once;
  // refresh() resets it before drawing.
  bool changed = false;

  // Enabled, visible and hint: every widget of the window has them.
  void drawCommon() {
    // Menus and their actions are bound with a null widget and set their state in their own
    // draw().
    if (!widget) return;
    // The widget's own flag; a disabled container disables it as well.
    if (widget->testAttribute(Qt::WA_ForceDisabled) == c.enabled()) widget->setEnabled(c.enabled());
    // isHidden() is the widget's own flag. isVisible() is also false for a widget on a tab that is
    // not in front, so comparing with it would repeat setVisible on each draw there.
    if (widget->isHidden() == c.visible()) widget->setVisible(c.visible());
    const QString hint = qs(c.hint());
    if (widget->toolTip() != hint) widget->setToolTip(hint);
  }
  // After an input: the handlers ran, draw what they changed at once.
  void inputDone() { binder.refresh(); }

  Binder& binder;
  TFrmMain& f;
  Control& c;
  QWidget* widget;
};

namespace {

using Binding = Binder::Binding;

struct FormBinding : Binding {
  using Binding::Binding;
  // drawCommon is not called: the window's enabled, visible and hint states are not taken from the
  // model, and showing the window is left to its owner.
  void draw() override {
    const QString title = qs(c.caption());
    if (widget->windowTitle() != title) widget->setWindowTitle(title);
    const QColor bg(c.bg().r, c.bg().g, c.bg().b);
    if (widget->palette().color(QPalette::Window) != bg) {
      // A changed copy keeps the other roles, such as the greyed text colours the main window sets
      // before it creates the binder.
      QPalette pal = widget->palette();
      pal.setColor(QPalette::Window, bg);
      widget->setPalette(pal);
      widget->setAutoFillBackground(true);
    }
  }
};

struct PanelBinding : Binding {
  using Binding::Binding;
  void draw() override { drawCommon(); }
};

struct LabelBinding : Binding {
  LabelBinding(Binder& b, TFrmMain& f, Control& c, QLabel* label) : Binding(b, f, c, label), label(label) {
    // Captions are shown literally; under QLabel's default, one that looks like HTML would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
  }
  void draw() override {
    drawCommon();
    const QString text = qs(c.caption());
    if (label->text() != text) label->setText(text);
    applyColors(label, c, "QLabel", true);
    applyBold(label, c.bold());
  }
  QLabel* label;
};

struct EditBinding : Binding {
  EditBinding(Binder& b, TFrmMain& f, Control& c, QLineEdit* edit) : Binding(b, f, c, edit), edit(edit) {
    // textEdited reports the operator's typing and not setText, so draw() can write the text
    // without blocking signals.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& text) {
      operatorAction::type(this->f, this->c, text.toStdString());
      inputDone();
    });
  }
  void draw() override {
    drawCommon();
    const QString text = qs(c.text());
    // setText puts the cursor at the end and drops the undo history. Skipping it when the texts
    // agree lets the operator type in the middle of a text whose every keystroke leads to a
    // redraw.
    if (edit->text() != text) edit->setText(text);
    if (edit->isReadOnly() != c.readOnly()) edit->setReadOnly(c.readOnly());
    // A limit of 0 or less means none, and the validator is taken off. A change from 8 to 10
    // installs a new validator, while an unchanged limit keeps the one in place.
    const int max = c.maxLength();
    auto* v = dynamic_cast<const MaxLengthValidator*>(edit->validator());
    if (max > 0 && (!v || v->max() != max)) edit->setValidator(new MaxLengthValidator(edit, max));
    if (max <= 0 && v) edit->setValidator(nullptr);
    // Black on white is drawn without a style sheet, so the field keeps its native look. Another
    // pair writes out both colours, even a background equal to the window's, because the last
    // argument is false.
    if (!(c.color() == colors::Black) || !(c.bg() == colors::White)) applyColors(edit, c, "QLineEdit", false);
    else if (!edit->styleSheet().isEmpty()) edit->setStyleSheet(QString());
  }
  QLineEdit* edit;
};

struct ButtonBinding : Binding {
  ButtonBinding(Binder& b, TFrmMain& f, Control& c, QPushButton* button) : Binding(b, f, c, button), button(button) {
    QObject::connect(button, &QPushButton::clicked, button, [this] {
      // The model's handler runs inside the signal; what it changed is drawn before control goes
      // back to the event loop.
      operatorAction::click(this->f, this->c);
      inputDone();
    });
  }
  void draw() override {
    drawCommon();
    const QString text = qs(c.caption());
    if (button->text() != text) button->setText(text);
  }
  QPushButton* button;
};

struct CheckBoxBinding : Binding {
  CheckBoxBinding(Binder& b, TFrmMain& f, Control& c, QCheckBox* box) : Binding(b, f, c, box), box(box) {
    // clicked comes from the operator and not from setChecked. The box already has its new state
    // by then, and that state is passed on instead of a request to toggle.
    QObject::connect(box, &QCheckBox::clicked, box, [this](bool checked) {
      operatorAction::setChecked(this->f, this->c, checked);
      inputDone();
    });
  }
  void draw() override {
    drawCommon();
    const QString text = qs(c.caption());
    if (box->text() != text) box->setText(text);
    if (box->isChecked() != c.checked()) {
      QSignalBlocker block(box);
      box->setChecked(c.checked());
    }
  }
  QCheckBox* box;
};

// A group box with one radio button per item, filled column by column.
struct RadioGroupBinding : Binding {
  RadioGroupBinding(Binder& b, TFrmMain& f, Control& c, QGroupBox* group) : Binding(b, f, c, group), group(group) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(4, 0, 0, 2);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(0);
  }
  // Replaces the buttons when the item list differs from the one last drawn. The layout made in
  // the constructor is reused.
  void rebuild() {
    // This can run inside the clicked signal of one of these buttons, by way of choose, inputDone
    // and refresh, so deletion has to wait for the event loop.
    for (QRadioButton* r : buttons) r->deleteLater();
    buttons.clear();
    auto* grid = static_cast<QGridLayout*>(group->layout());
    const int n = static_cast<int>(c.items().size());
    // At least one column, so the division below cannot be by zero.
    const int cols = std::max(1, c.columns());
    // Rounded up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows. Items 0 to 2 fill the first
    // column, and item 4 lands in row 4 % 3 = 1, column 4 / 3 = 1.
    const int rows = std::max(1, (n + cols - 1) / cols);
    for (int i = 0; i < n; ++i) {
      auto* r = new QRadioButton(qs(c.items()[static_cast<std::size_t>(i)]), group);
      grid->addWidget(r, i % rows, i / rows);
      // The index is captured by value, and the button is the context object, so the connection
      // goes away with the button.
      QObject::connect(r, &QRadioButton::clicked, r, [this, i] {
        operatorAction::choose(this->f, this->c, i);
        inputDone();
      });
      buttons.push_back(r);
    }
    drawnItems = c.items();
  }
  void draw() override {
    drawCommon();
    const QString title = qs(c.caption());
    if (group->title() != title) group->setTitle(title);
    // An empty button list forces the first build. With no items the rebuild simply repeats and
    // creates nothing.
    if (drawnItems != c.items() || buttons.empty()) rebuild();
    // Buttons are set one by one. When the index goes from 2 to 0, button 0 is checked first and
    // button 2 is cleared as the loop reaches it; an index outside the list leaves them unchecked.
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
      QRadioButton* r = buttons[static_cast<std::size_t>(i)];
      const bool on = c.itemIndex() == i;
      if (r->isChecked() == on) continue;
      // Exclusive buttons cannot all be cleared; an index of -1 clears them.
      QSignalBlocker block(r);
      r->setAutoExclusive(false);
      r->setChecked(on);
      r->setAutoExclusive(true);
    }
  }
  QGroupBox* group;
  std::vector<QRadioButton*> buttons;
  std::vector<std::string> drawnItems;
};

QStringList qlist(const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& s : items) list << qs(s);
  return list;
}

struct ComboBinding : Binding {
  ComboBinding(Binder& b, TFrmMain& f, Control& c, QComboBox* combo) : Binding(b, f, c, combo), combo(combo) {
    // The list closes up after the operator's choice, whichever item it was.
    QObject::connect(combo, &QComboBox::activated, combo, [this](int index) {
      operatorAction::choose(this->f, this->c, index);
      inputDone();
    });
  }
  void draw() override {
    drawCommon();
    // Refilling and setting the index here is the model's doing, so listeners on the combo box are
    // not told of it.
    QSignalBlocker block(combo);
    const QStringList items = qlist(c.items());
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    // The whole list is compared, since a text can change while the count stays the same.
    if (shown != items) {
      combo->clear();
      combo->addItems(items);
    }
    // Applied after the refill, because Qt selects the first item by itself when an empty combo
    // box gets items. An index past the end, say 3 with 3 items, becomes -1 and shows no choice.
    const int index = c.itemIndex() < combo->count() ? c.itemIndex() : -1;
    if (combo->currentIndex() != index) combo->setCurrentIndex(index);
  }
  QComboBox* combo;
};

struct ListBinding : Binding {
  ListBinding(Binder& b, TFrmMain& f, Control& c, QListWidget* list, bool checkable)
      : Binding(b, f, c, list), list(list), checkable(checkable) {
    QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int row) {
      // When choose returns false the model's index is set to -1, so the next draw of this list
      // takes the highlight off the row as well. The row is itself -1 when the list has no current
      // row.
      if (!operatorAction::choose(this->f, this->c, row)) this->c.setItemIndex(-1);
      inputDone();
    });
    if (checkable) {
      QObject::connect(list, &QListWidget::itemChanged, list, [this](QListWidgetItem* item) {
        const int row = this->list->row(item);
        const bool on = item->checkState() == Qt::Checked;
        // itemChanged also reports changes other than the check mark, such as a new text; if the
        // model already agrees on the mark there is nothing to forward.
        if (this->c.itemChecked(row) == on) return;
        operatorAction::setItemChecked(this->f, this->c, row, on);
        inputDone();
      });
    }
  }
  void draw() override {
    drawCommon();
    // Without this, clear() and setCurrentRow() would emit currentRowChanged, and a mere redraw
    // would reach the model as the operator's choice.
    QSignalBlocker block(list);
    const auto& items = c.items();
    // Only a different count refills the list. With an equal count the loop below rewrites the
    // texts that differ, which leaves the items themselves in place.
    if (list->count() != static_cast<int>(items.size())) {
      list->clear();
      for (const auto& s : items) {
        // Giving the list as parent appends the item and hands its ownership to the list.
        auto* item = new QListWidgetItem(qs(s), list);
        if (checkable) {
          // An item without a check state shows no box to click.
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
          item->setCheckState(Qt::Unchecked);
        }
      }
    }
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      const QString text = qs(items[static_cast<std::size_t>(i)]);
      if (item->text() != text) item->setText(text);
      if (checkable) {
        const Qt::CheckState state = c.itemChecked(i) ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) item->setCheckState(state);
      }
    }
    // An index past the end counts as no selection, as in the combo box.
    const int index = c.itemIndex() < list->count() ? c.itemIndex() : -1;
    if (list->currentRow() != index) list->setCurrentRow(index);
  }
  QListWidget* list;
  bool checkable;
};

struct SpinBinding : Binding {
  SpinBinding(Binder& b, TFrmMain& f, Control& c, QSpinBox* spin) : Binding(b, f, c, spin), spin(spin) {
    // valueChanged is also emitted when code changes the value, which is why draw() blocks the
    // signals of the spin box.
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [this](int value) {
      operatorAction::setValue(this->f, this->c, value);
      inputDone();
    });
  }
  void draw() override {
    drawCommon();
    QSignalBlocker block(spin);
    // A maximum not above the minimum, such as 0 and 0, is taken as no range, and the widget keeps
    // its own. The range has to come before the value: with 0 to 99 still set, a value of 150
    // would be cut to 99 even if the model now allows 200.
    if (c.maxValue() > c.minValue() && (spin->minimum() != c.minValue() || spin->maximum() != c.maxValue())) {
      spin->setRange(c.minValue(), c.maxValue());
    }
    if (spin->value() != c.value()) spin->setValue(c.value());
  }
  QSpinBox* spin;
};

// Memos show the model's lines; what the station appends is appended, so
// the view follows the newest line.
struct MemoBinding : Binding {
  MemoBinding(Binder& b, TFrmMain& f, Control& c, QPlainTextEdit* memo) : Binding(b, f, c, memo), memo(memo) {
    // The operator cannot type here, so no signal is connected and text flows from the model to
    // the view alone.
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  void draw() override {
    drawCommon();
    const auto& lines = c.lines();
    if (lines == drawn) return;
    // True when the old lines are an unchanged beginning of the new ones. After a, b the lines a,
    // b, c just append c; b, c, with the first line dropped, rewrites the text. The size is tested
    // first so that std::equal cannot read past the end of the shorter list.
    const bool appended = lines.size() > drawn.size() && std::equal(drawn.begin(), drawn.end(), lines.begin());
    if (appended) {
      for (std::size_t i = drawn.size(); i < lines.size(); ++i) memo->appendPlainText(qs(lines[i]));
    } else {
      QString all;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // The newline goes between lines and not after the last, which would show as an extra
        // empty line.
        if (i) all += QLatin1Char('\n');
        all += qs(lines[i]);
      }
      memo->setPlainText(all);
    }
    // Runs after each change, so a reader who has scrolled up is taken back to the newest line as
    // well.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    // Kept as a copy, the reference against which the next draw decides between appending and
    // rewriting.
    drawn = lines;
  }
  QPlainTextEdit* memo;
  std::vector<std::string> drawn;
};

// A display-only table: editing, selection and focus are switched off, and no input is forwarded
// to the model.
struct GridBinding : Binding {
  GridBinding(Binder& b, TFrmMain& f, Control& c, QTableWidget* grid) : Binding(b, f, c, grid), grid(grid) {
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setItemDelegate(new TestGridDelegate(c, grid));
    // The style's minimum section size could exceed the sizes set below and stretch rows or narrow
    // columns; 1 px lets the model's sizes stand.
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->horizontalHeader()->setMinimumSectionSize(1);
    // Rows 16 px and columns as the model says, each with its 1 px grid line.
    grid->verticalHeader()->setDefaultSectionSize(17);
  }
  void draw() override {
    drawCommon();
    if (grid->rowCount() != c.rowCount()) grid->setRowCount(c.rowCount());
    if (grid->columnCount() != c.colCount()) grid->setColumnCount(c.colCount());
    for (int col = 0; col < c.colCount(); ++col) {
      // A model width of 40 becomes a 41 px section, the extra pixel being the grid line.
      if (grid->columnWidth(col) != c.colWidth() + 1) grid->setColumnWidth(col, c.colWidth() + 1);
    }
    for (int row = 0; row < c.rowCount(); ++row) {
      if (grid->rowHeight(row) != 17) grid->setRowHeight(row, 17);
      for (int col = 0; col < c.colCount(); ++col) {
        // The model takes column before row, while QTableWidget takes row before column.
        const QString text = qs(c.cell(col, row));
        QTableWidgetItem* item = grid->item(row, col);
        // Cells start without an item, and so do rows or columns added by a larger count; one is
        // created at the first draw, and the table owns it.
        if (!item) grid->setItem(row, col, new QTableWidgetItem(text));
        else if (item->text() != text) item->setText(text);
      }
    }
  }
  QTableWidget* grid;
};

struct PageControlBinding : Binding {
  PageControlBinding(Binder& b, TFrmMain& f, Control& c, QTabWidget* tabs) : Binding(b, f, c, tabs), tabs(tabs) {
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int index) {
      // Qt reports -1 when no tab is left. The index of the window's own tab is passed on too,
      // although the model has no page there.
      if (index < 0) return;
      operatorAction::choosePage(this->f, index);
      inputDone();
    });
  }
  void draw() override {
    drawCommon();
    // A tab of the window's own (the production record) has no page in the
    // model: it stays shown until the model's page changes.
    const bool ownTab = f.page(tabs->currentIndex()) == nullptr;
    // With the operator on the window's own tab and the model still at page 2, drawnPage is 2 as
    // well and the tab stays. Once the model moves to page 3 the two differ and the window
    // follows. On a page of the model, the tab is simply brought in line with activePage().
    if (tabs->currentIndex() != f.activePage() && (!ownTab || f.activePage() != drawnPage)) {
      QSignalBlocker block(tabs);
      tabs->setCurrentIndex(f.activePage());
    }
    drawnPage = f.activePage();
  }
  QTabWidget* tabs;
  // -1 until the first draw.
  int drawnPage = -1;
};

struct PageBinding : Binding {
  PageBinding(Binder& b, TFrmMain& f, Control& c, QWidget* page, QTabWidget* tabs)
      : Binding(b, f, c, page), tabs(tabs) {}
  // State goes to the tab and not through drawCommon to the page widget: QTabWidget itself shows
  // the current page and hides the others, and calling setVisible on a page would interfere with
  // that.
  void draw() override {
    // Looked up at each draw, so the binding stores no tab position that could go stale.
    const int i = tabs->indexOf(widget);
    if (i < 0) return;
    const QString caption = qs(c.caption());
    if (tabs->tabText(i) != caption) tabs->setTabText(i, caption);
    if (tabs->isTabEnabled(i) != c.enabled()) tabs->setTabEnabled(i, c.enabled());
    if (tabs->isTabVisible(i) != c.visible()) tabs->setTabVisible(i, c.visible());
    if (tabs->tabToolTip(i) != qs(c.hint())) tabs->setTabToolTip(i, qs(c.hint()));
  }
  QTabWidget* tabs;
};

struct StatusBarBinding : Binding {
  StatusBarBinding(Binder& b, TFrmMain& f, Control& c, QStatusBar* bar) : Binding(b, f, c, bar) {
    bar->setSizeGripEnabled(false);
    const int widths[] = {200, 150};
    for (int w : widths) {
      auto* panel = new QLabel(bar);
      panel->setAlignment(Qt::AlignCenter);
      // The first panel widens for a port event's reason rather than cut it.
      if (panels.empty()) panel->setMinimumWidth(w);
      else panel->setFixedWidth(w);
      panel->setFrameShape(QFrame::Panel);
      panel->setFrameShadow(QFrame::Sunken);
      bar->addWidget(panel);
      panels.push_back(panel);
    }
  }
  void draw() override {
    drawCommon();
    // The texts come from the model's statusPanels and not from the control, so a new text appears
    // when the status bar's control is noted as changed or everything is redrawn. The shorter of
    // the two lists sets the end.
    for (std::size_t i = 0; i < panels.size() && i < f.statusPanels.size(); ++i) {
      const QString text = qs(f.statusPanels[i]);
      if (panels[i]->text() != text) {
        panels[i]->setText(text);
        // The tooltip carries the whole text for a panel too narrow to show it.
        panels[i]->setToolTip(text);
      }
    }
  }
  std::vector<QLabel*> panels;
};

struct MenuBinding : Binding {
  MenuBinding(Binder& b, TFrmMain& f, Control& c, QMenu* menu) : Binding(b, f, c, nullptr), menu(menu) {}
  void draw() override {
    // Just the enabled state is drawn; the menu appears when the right-click handler set up in the
    // constructor opens it.
    if (menu->isEnabled() != c.enabled()) menu->setEnabled(c.enabled());
  }
  QMenu* menu;
};

struct MenuItemBinding : Binding {
  MenuItemBinding(Binder& b, TFrmMain& f, Control& c, QAction* action) : Binding(b, f, c, nullptr), action(action) {
    // Queued: the command runs after the menu has closed, not inside it.
    QObject::connect(
        action, &QAction::triggered, action,
        [this] {
          operatorAction::click(this->f, this->c);
          inputDone();
        },
        Qt::QueuedConnection);
  }
  void draw() override {
    // A separator stands for the caption "-", which must not be drawn as text.
    if (!action->isSeparator() && action->text() != qs(c.caption())) action->setText(qs(c.caption()));
    if (action->isEnabled() != c.enabled()) action->setEnabled(c.enabled());
    if (action->isVisible() != c.visible()) action->setVisible(c.visible());
  }
  QAction* action;
};

// QTabWidget keeps its pages inside an inner stacked widget, so a page's direct parent is not the
// tab widget and the search goes on upwards. Null if the page is in no tab widget.
QTabWidget* tabWidgetOf(QWidget* page) {
  for (QWidget* p = page->parentWidget(); p; p = p->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(p)) return tabs;
  }
  return nullptr;
}

// The window whose binder hears the model's change notices (the latest).
Binder* g_listening = nullptr;

}  // namespace

Binder::Binder(TFrmMain& f, QWidget* window) : QObject(window), f_(f), window_(window) {
  // Has to run first: the loop below looks up popup menus in menus_.
  bindMenus(window);
  for (Control* c : f.controls()) {
    // Timers have nothing to show, and menu items were handled by bindMenus.
    if (c->kind() == ControlKind::Timer || c->kind() == ControlKind::MenuItem) continue;
    // findChild searches below the window and not the window itself, so the form's own control is
    // matched by name first.
    QObject* object = c->name() == window->objectName().toStdString()
                          ? window
                          : window->findChild<QObject*>(QString::fromStdString(c->name()));
    std::unique_ptr<Binding> binding = object ? makeBinding(*c, object) : nullptr;
    if (!binding) {
      unbound_.push_back(c->name());
      continue;
    }
    objects_[c->name()] = object;
    // The control's popup menu opens on a right click.
    if (Control* popup = c->popupMenu(); popup && binding->widget && menus_.count(popup->name())) {
      QWidget* w = binding->widget;
      QMenu* m = menus_[popup->name()];
      w->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(w, &QWidget::customContextMenuRequested, w, [w, m](const QPoint& pos) {
        // exec waits in its own event loop until the menu closes. The position arrives in the
        // widget's coordinates, the menu wants the screen's.
        m->exec(w->mapToGlobal(pos));
      });
    }
    bindings_.push_back(std::move(binding));
  }
  // Done once the vector is complete: menu bindings come first, then the others in the order of
  // the model's controls. byControl_ holds plain pointers into bindings_, which therefore must not
  // lose entries later.
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    bindings_[i]->order = i;
    byControl_.emplace(&bindings_[i]->c, bindings_[i].get());
  }
  // A burst of changes gives one redraw, once the handler that made them
  // returns to the event loop; nothing wakes the window while nothing changes.
  g_listening = this;
  setModelChangeListener([this](const Control* changed) {
    // Noted before the early return, so a change that arrives while a redraw is queued is still
    // drawn by it.
    noteChanged(changed);
    if (redrawQueued_) return;
    redrawQueued_ = true;
    // The binder is the context object, so a call still queued when the binder is destroyed is
    // dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before drawing, so a notice raised during the draws queues another redraw
          // instead of being swallowed.
          redrawQueued_ = false;
          refresh();
        },
        Qt::QueuedConnection);
  });
  // allChanged_ starts out true, so this first call draws all bindings.
  refresh();
}

Binder::~Binder() {
  // If a later binder has taken over the notices, its listener must stay. Otherwise the listener
  // still holds this object's address and has to be removed.
  if (g_listening != this) return;
  setModelChangeListener(nullptr);
  g_listening = nullptr;
}

// A menu item whose parent is not itself a menu item becomes a QMenu owned by the window; an item
// below it becomes an action in that menu.
void Binder::bindMenus(QWidget* window) {
  for (Control* c : f_.controls()) {
    if (c->kind() != ControlKind::MenuItem) continue;
    Control* parent = c->parent();
    if (!parent || parent->kind() != ControlKind::MenuItem) {
      auto* menu = new QMenu(window);
      menu->setObjectName(QString::fromStdString(c->name()));
      menus_[c->name()] = menu;
      objects_[c->name()] = menu;
      bindings_.push_back(std::make_unique<MenuBinding>(*this, f_, *c, menu));
      continue;
    }
    // The parent must come earlier in controls(), or its menu does not exist yet. An item below an
    // action is not found either, as actions are not in menus_; both end up in unbound_.
    auto it = menus_.find(parent->name());
    if (it == menus_.end()) {
      unbound_.push_back(c->name());
      continue;
    }
    QAction* action = c->caption() == "-" ? it->second->addSeparator() : it->second->addAction(QString::fromStdString(c->caption()));
    action->setObjectName(QString::fromStdString(c->name()));
    objects_[c->name()] = action;
    bindings_.push_back(std::make_unique<MenuItemBinding>(*this, f_, *c, action));
  }
}

// Picks the binding by the control's kind and checks that the widget is of a class that can show
// it. Null otherwise, which the constructor records in unbound_.
std::unique_ptr<Binder::Binding> Binder::makeBinding(Control& c, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  switch (c.kind()) {
    case ControlKind::Form: return std::make_unique<FormBinding>(*this, f_, c, w);
    case ControlKind::Panel: return std::make_unique<PanelBinding>(*this, f_, c, w);
    case ControlKind::PageControl:
      if (auto* tabs = qobject_cast<QTabWidget*>(w)) return std::make_unique<PageControlBinding>(*this, f_, c, tabs);
      return nullptr;
    case ControlKind::Page:
      // The page must already sit in its tab widget when the binder is created.
      if (QTabWidget* tabs = tabWidgetOf(w)) return std::make_unique<PageBinding>(*this, f_, c, w, tabs);
      return nullptr;
    case ControlKind::Label:
      if (auto* label = qobject_cast<QLabel*>(w)) return std::make_unique<LabelBinding>(*this, f_, c, label);
      return nullptr;
    case ControlKind::Edit:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) return std::make_unique<EditBinding>(*this, f_, c, edit);
      return nullptr;
    case ControlKind::Button:
      if (auto* button = qobject_cast<QPushButton*>(w)) return std::make_unique<ButtonBinding>(*this, f_, c, button);
      return nullptr;
    case ControlKind::CheckBox:
      if (auto* box = qobject_cast<QCheckBox*>(w)) return std::make_unique<CheckBoxBinding>(*this, f_, c, box);
      return nullptr;
    case ControlKind::RadioGroup:
      if (auto* group = qobject_cast<QGroupBox*>(w)) return std::make_unique<RadioGroupBinding>(*this, f_, c, group);
      return nullptr;
    case ControlKind::ComboBox:
      if (auto* combo = qobject_cast<QComboBox*>(w)) return std::make_unique<ComboBinding>(*this, f_, c, combo);
      return nullptr;
    case ControlKind::ListBox:
    case ControlKind::CheckList:
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        // Both kinds share one binding; the flag adds the check boxes and their signal.
        return std::make_unique<ListBinding>(*this, f_, c, list, c.kind() == ControlKind::CheckList);
      }
      return nullptr;
    case ControlKind::SpinEdit:
      if (auto* spin = qobject_cast<QSpinBox*>(w)) return std::make_unique<SpinBinding>(*this, f_, c, spin);
      return nullptr;
    case ControlKind::Memo:
      if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return std::make_unique<MemoBinding>(*this, f_, c, memo);
      return nullptr;
    case ControlKind::Grid:
      if (auto* grid = qobject_cast<QTableWidget*>(w)) return std::make_unique<GridBinding>(*this, f_, c, grid);
      return nullptr;
    case ControlKind::StatusBar:
      if (auto* bar = qobject_cast<QStatusBar*>(w)) return std::make_unique<StatusBarBinding>(*this, f_, c, bar);
      return nullptr;
    case ControlKind::MenuItem:
    case ControlKind::Timer:
      return nullptr;
  }
  return nullptr;
}

void Binder::noteChanged(const Control* changed) {
  if (allChanged_) return;
  // A null control means the change cannot be tied to one control, so everything is redrawn and
  // later names add nothing until then.
  if (!changed) {
    allChanged_ = true;
    return;
  }
  // A timer or a control without a widget has nothing to draw.
  auto it = byControl_.find(changed);
  if (it == byControl_.end() || it->second->changed) return;
  it->second->changed = true;
  changed_.push_back(it->second);
}

void Binder::refresh() {
  if (allChanged_) {
    // Flags and list are reset before the draws, so changes noted while drawing are kept for the
    // next refresh.
    allChanged_ = false;
    for (Binding* b : changed_) b->changed = false;
    changed_.clear();
    for (auto& b : bindings_) b->draw();
    drawnBindings_ += bindings_.size();
  } else if (!changed_.empty()) {
    // Taken first: a draw that changes the model again is drawn next time.
    std::vector<Binding*> drawing;
    drawing.swap(changed_);
    // Notices arrive in the order the model changed: bindings 7 and then 2 are drawn as 2, then 7,
    // the same order as in a full redraw.
    std::sort(drawing.begin(), drawing.end(), [](const Binding* a, const Binding* b) { return a->order < b->order; });
    // A separate pass, so that a draw which changes a control further down the list can queue that
    // binding again.
    for (Binding* b : drawing) b->changed = false;
    for (Binding* b : drawing) b->draw();
    drawnBindings_ += drawing.size();
  }
  // After the draws, because a widget that was just enabled or shown has to be so before it can
  // take the focus.
  serveFocus();
}

void Binder::serveFocus() {
  // The model counts its focus requests. Comparing counts serves a repeated request for the same
  // control, yet does not pull the focus back once the operator has moved on.
  if (servedFocus_ == f_.focusRequests()) return;
  // Stored before the checks below, so a request whose target has no widget is dropped and not
  // retried.
  servedFocus_ = f_.focusRequests();
  Control* target = f_.focused();
  if (!target) return;
  auto it = objects_.find(target->name());
  auto* w = it == objects_.end() ? nullptr : qobject_cast<QWidget*>(it->second);
  if (!w) return;
  w->setFocus(Qt::OtherFocusReason);
  // With the text selected, the next key typed replaces it.
  if (auto* edit = qobject_cast<QLineEdit*>(w); edit && f_.focusSelectsAll()) edit->selectAll();
}

// Null for a name that was not bound.
QObject* Binder::objectFor(const std::string& name) const {
  auto it = objects_.find(name);
  return it == objects_.end() ? nullptr : it->second;
}

// Covers the menus themselves; their items are found through objectFor.
QMenu* Binder::menu(const std::string& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

}  // namespace velmora
