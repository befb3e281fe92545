/*
 * Keeps the state behind every control and announces changes to one listener shared by the whole
 * program. Most setters store a value and call touchModel only when it differs, so a view that
 * redraws on notice is not woken for nothing; calls that replace or append lists and lines, or
 * resize a grid, always announce. Selection, check marks and cell storage are kept in step with
 * the items, rows and columns they belong to.
 */
#include "model/Controls.h"

#include <algorithm>

namespace velmora {

namespace {
// Empty until a view registers, so changes made before that are dropped and a view has to read the
// present state when it starts.
std::function<void(const Control*)> g_changeListener;
}

void touchModel(const Control* changed) {
  if (g_changeListener) g_changeListener(changed);
}
void setModelChangeListener(std::function<void(const Control*)> listener) { g_changeListener = std::move(listener); }

const char* kindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Form: return "form";
    case ControlKind::Panel: return "panel";
    case ControlKind::PageControl: return "page control";
    case ControlKind::Page: return "page";
    case ControlKind::Label: return "label";
    case ControlKind::Edit: return "edit";
    case ControlKind::Button: return "button";
    case ControlKind::CheckBox: return "check box";
    case ControlKind::RadioGroup: return "radio group";
    case ControlKind::ComboBox: return "drop-down list";
    case ControlKind::ListBox: return "list box";
    case ControlKind::CheckList: return "check list";
    case ControlKind::SpinEdit: return "spin edit";
    case ControlKind::Memo: return "memo";
    case ControlKind::Grid: return "grid";
    case ControlKind::MenuItem: return "menu item";
    case ControlKind::StatusBar: return "status bar";
    case ControlKind::Timer: return "timer";
  }
  // Reached only by a value outside the enumeration. The switch has no default, which lets the
  // compiler warn when a new kind lacks a name.
  return "control";
}

Control::Control(std::string name, ControlKind kind, Control* parent)
    : name_(std::move(name)), kind_(kind), parent_(parent) {}

Control::Control(std::vector<Control*>& registry, std::string name, ControlKind kind, Control* parent)
    : Control(std::move(name), kind, parent) {
  // The list holds a plain pointer, so the control must live as long as anyone walks the list.
  registry.push_back(this);
}

// Climbs from the control itself to the root, so an enabled edit on a hidden page is not usable.
bool Control::usable() const {
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->enabled_ || !c->visible_) return false;
  }
  return true;
}

void Control::setText(const std::string& v) {
  // MaxLength limits the operator's typing only; the station's own writes
  // keep the whole text, as the toolkit does.
  set(text_, v);
}

void Control::setItems(std::vector<std::string> v) {
  items_ = std::move(v);
  // Keeps one check mark per item; itemChecked and setItemChecked take their bounds from this
  // vector.
  itemChecked_.assign(items_.size(), false);
  // A list whose items are replaced has no selection until one is made;
  // a radio group keeps its index.
  if (kind_ != ControlKind::RadioGroup) {
    itemIndex_ = -1;
    if (kind_ == ControlKind::ComboBox) text_.clear();
  }
  touchModel(this);
}

void Control::addItem(const std::string& v) {
  items_.push_back(v);
  itemChecked_.push_back(false);
  touchModel(this);
}

void Control::clearItems() {
  items_.clear();
  itemChecked_.clear();
  // Unlike setItems, this drops the selection of a radio group too.
  itemIndex_ = -1;
  if (kind_ == ControlKind::ComboBox) text_.clear();
  touchModel(this);
}

void Control::setItemIndex(int v) {
  // Choosing the same index again does nothing, so a combo box whose text was set separately keeps
  // that text.
  if (itemIndex_ == v) return;
  itemIndex_ = v;
  if (kind_ == ControlKind::ComboBox) {
    // With three items, index 5 is stored as 5 but the text becomes empty.
    text_ = (v >= 0 && v < static_cast<int>(items_.size())) ? items_[static_cast<std::size_t>(v)] : std::string();
  }
  touchModel(this);
}

bool Control::itemChecked(int i) const {
  return i >= 0 && i < static_cast<int>(itemChecked_.size()) && itemChecked_[static_cast<std::size_t>(i)];
}

void Control::setItemChecked(int i, bool v) {
  if (i < 0 || i >= static_cast<int>(itemChecked_.size())) return;
  if (itemChecked_[static_cast<std::size_t>(i)] != v) {
    itemChecked_[static_cast<std::size_t>(i)] = v;
    touchModel(this);
  }
}

void Control::setValue(int v) {
  // The default range 0..0 means no limit. With 1..9, a value of 12 is stored as 9.
  if (max_ > min_) v = std::clamp(v, min_, max_);
  set(value_, v);
}

void Control::addLine(const std::string& v) {
  lines_.push_back(v);
  touchModel(this);
}

void Control::clearLines() {
  if (!lines_.empty()) {
    lines_.clear();
    touchModel(this);
  }
}

void Control::setLines(std::vector<std::string> v) {
  lines_ = std::move(v);
  touchModel(this);
}

void Control::setRowCount(int v) {
  rowCount_ = std::max(0, v);
  if (cells_.size() < static_cast<std::size_t>(rowCount_)) cells_.resize(static_cast<std::size_t>(rowCount_));
  // Rows are widened here as well as in setColCount, so the two counts can be set in either order.
  for (auto& row : cells_) {
    if (row.size() < static_cast<std::size_t>(colCount_)) row.resize(static_cast<std::size_t>(colCount_));
  }
  touchModel(this);
}

void Control::setColCount(int v) {
  colCount_ = std::max(0, v);
  for (auto& row : cells_) {
    if (row.size() < static_cast<std::size_t>(colCount_)) row.resize(static_cast<std::size_t>(colCount_));
  }
  touchModel(this);
}

std::string Control::cell(int col, int row) const {
  // Bounded by the stored cells, not by rowCount_, so a row outside the visible count can still be
  // read.
  if (row < 0 || col < 0 || row >= static_cast<int>(cells_.size())) return {};
  const auto& r = cells_[static_cast<std::size_t>(row)];
  return col < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col)] : std::string();
}

// Cells beyond the visible rows keep their texts, as a string grid does when
// its row count shrinks and grows again.
void Control::setCell(int col, int row, const std::string& v) {
  if (row < 0 || col < 0) return;
  // Storage grows on demand: setCell(2, 4, ...) on an empty grid makes five rows and gives the
  // last one three cells, while rowCount_ stays as it was.
  if (row >= static_cast<int>(cells_.size())) cells_.resize(static_cast<std::size_t>(row) + 1);
  auto& r = cells_[static_cast<std::size_t>(row)];
  if (col >= static_cast<int>(r.size())) r.resize(static_cast<std::size_t>(col) + 1);
  if (r[static_cast<std::size_t>(col)] != v) {
    r[static_cast<std::size_t>(col)] = v;
    touchModel(this);
  }
}

}  // namespace velmora
