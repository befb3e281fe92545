#pragma once
// Plain model objects for the window's controls. The Qt binder draws widgets
// from them and forwards the operator's input to their handlers; the headless
// runner and the tests use them directly.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

namespace colors {
inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb White{255, 255, 255};
inline constexpr Rgb Red{255, 0, 0};
inline constexpr Rgb Green{0, 128, 0};
inline constexpr Rgb Blue{0, 0, 255};
inline constexpr Rgb Yellow{255, 255, 0};
inline constexpr Rgb SkyBlue{166, 202, 240};
inline constexpr Rgb MoneyGreen{192, 220, 192};
inline constexpr Rgb WindowBg{255, 255, 255};
}  // namespace colors

// Colours of one owner-drawn grid cell.
struct CellColors {
  Rgb background;
  Rgb text;
  bool operator==(const CellColors&) const = default;
};

enum class ControlKind {
  Form, Panel, PageControl, Page, Label, Edit, Button, CheckBox, RadioGroup,
  ComboBox, ListBox, CheckList, SpinEdit, Memo, Grid, MenuItem, StatusBar, Timer,
};

const char* kindName(ControlKind kind);

class Control;
using Handler = std::function<void(Control* sender)>;

// Every model change is told to the view with the control that changed
// (nullptr: a change that belongs to no one control), so the view redraws
// only when something changed, and only what changed.
void touchModel(const Control* changed = nullptr);
// The view's change notice: called at every change, on the thread that made
// it; it should only note that a redraw is due. Empty: no listener.
void setModelChangeListener(std::function<void(const Control* changed)> listener);

class Control {
 public:
  Control(std::string name, ControlKind kind, Control* parent = nullptr);
  // Also appends itself to the owner's list of controls.
  Control(std::vector<Control*>& registry, std::string name, ControlKind kind, Control* parent);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  ControlKind kind() const { return kind_; }
  // A change of what the control shows that its setters do not see (the
  // status bar's panel texts, held by the window).
  void touch() const { touchModel(this); }
  Control* parent() const { return parent_; }

  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& v) { set(caption_, v); }
  const std::string& text() const { return text_; }
  void setText(const std::string& v);
  const std::string& hint() const { return hint_; }
  void setHint(const std::string& v) { set(hint_, v); }

  bool enabled() const { return enabled_; }
  void setEnabled(bool v) { set(enabled_, v); }
  bool visible() const { return visible_; }
  void setVisible(bool v) { set(visible_, v); }
  // Enabled and visible, and so is every container above it: what an
  // operator can reach.
  bool usable() const;

  Rgb color() const { return color_; }
  Rgb bg() const { return bg_; }
  void setColor(Rgb v) { set(color_, v); }
  void setBg(Rgb v) { set(bg_, v); }
  void setColors(Rgb text, Rgb background) { setColor(text); setBg(background); }
  bool bold() const { return bold_; }
  void setBold(bool v) { set(bold_, v); }

  // Check boxes.
  bool checked() const { return checked_; }
  void setChecked(bool v) { set(checked_, v); }

  // Radio groups, drop-down lists, list boxes, check lists.
  const std::vector<std::string>& items() const { return items_; }
  void setItems(std::vector<std::string> v);
  void addItem(const std::string& v);
  void clearItems();
  int itemIndex() const { return itemIndex_; }
  // Radio groups and lists: -1 selects nothing; other values outside the
  // items are kept as given (a list with no selection).
  void setItemIndex(int v);
  bool itemChecked(int i) const;
  void setItemChecked(int i, bool v);
  int columns() const { return columns_; }
  void setColumns(int v) { set(columns_, v); }

  // Edits.
  int maxLength() const { return maxLength_; }
  void setMaxLength(int v) { set(maxLength_, v); }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool v) { set(readOnly_, v); }

  // Spin edit.
  int value() const { return value_; }
  void setValue(int v);
  int minValue() const { return min_; }
  int maxValue() const { return max_; }
  void setRange(int lo, int hi) {
    set(min_, lo);
    set(max_, hi);
  }

  // Memos.
  const std::vector<std::string>& lines() const { return lines_; }
  void addLine(const std::string& v);
  void clearLines();
  void setLines(std::vector<std::string> v);

  // Grid.
  int rowCount() const { return rowCount_; }
  int colCount() const { return colCount_; }
  void setRowCount(int v);
  void setColCount(int v);
  int colWidth() const { return colWidth_; }
  void setColWidth(int v) { set(colWidth_, v); }
  std::string cell(int col, int row) const;
  void setCell(int col, int row, const std::string& v);

  // Owner-drawn grid colours, popup menus and other extras are kept by name.
  Control* popupMenu() const { return popup_; }
  void setPopupMenu(Control* menu) { popup_ = menu; }

  // Owner-drawn grid: the colours of a data cell from its text; empty, the
  // grid's usual colours.
  std::function<CellColors(const std::string& cellText)> cellColors;

  Handler onClick;   // buttons, check boxes, radio groups, menu items, list close-up
  Handler onChange;  // edits and the spin edit

 private:
  template <class T>
  void set(T& field, const T& v) {
    if (field != v) {
      field = v;
      touchModel(this);
    }
  }

  std::string name_;
  ControlKind kind_;
  Control* parent_;
  std::string caption_, text_, hint_;
  bool enabled_ = true, visible_ = true, bold_ = false;
  Rgb color_ = colors::Black, bg_ = colors::WindowBg;
  bool checked_ = false;
  std::vector<std::string> items_;
  std::vector<bool> itemChecked_;
  int itemIndex_ = -1;
  int columns_ = 1;
  int maxLength_ = 0;
  bool readOnly_ = false;
  int value_ = 0, min_ = 0, max_ = 0;
  std::vector<std::string> lines_;
  int rowCount_ = 0, colCount_ = 0, colWidth_ = 64;
  std::vector<std::vector<std::string>> cells_;
  Control* popup_ = nullptr;
};

// Every protocol page's status and counter labels: bold on sky blue, the
// counter from "0/0".
inline void styleStatusLabel(Control& label) {
  label.setBold(true);
  label.setBg(colors::SkyBlue);
}
inline void styleCounterLabel(Control& label) {
  styleStatusLabel(label);
  label.setCaption("0/0");
}

// A button disabled while its exchange runs and usable again however the
// exchange ends, an error or a refused port opening included.
class DisabledWhileSending {
 public:
  explicit DisabledWhileSending(Control& button) : button_(button) { button_.setEnabled(false); }
  ~DisabledWhileSending() { button_.setEnabled(true); }
  DisabledWhileSending(const DisabledWhileSending&) = delete;
  DisabledWhileSending& operator=(const DisabledWhileSending&) = delete;

 private:
  Control& button_;
};

}  // namespace velmora
