/*
 * Turns operator input into a new state on a control, then runs the handler that input triggers.
 * The state is stored before the handler starts, so a handler reads the new value. Change handlers
 * go through f.dispatch and clicks through f.click. reachable is a separate test that none of the
 * other routines makes.
 */
#include "model/OperatorActions.h"

#include "model/FrmMain.h"

namespace velmora::operatorAction {

namespace {

bool inItems(const Control& c, int index) { return index >= 0 && index < static_cast<int>(c.items().size()); }

void runChange(TFrmMain& f, Control& c) {
  if (c.onChange) f.dispatch([&c] { c.onChange(&c); });
}

}  // namespace

bool reachable(const Control& c) { return c.usable(); }

std::string typedText(const Control& edit, const std::string& typed) {
  std::string text;
  text.reserve(typed.size());
  for (char ch : typed) {
    if (ch != '\r' && ch != '\n') text.push_back(ch);
  }
  const int max = edit.maxLength();
  if (max <= 0) return text;
  int chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // The cut falls just before the first character over the limit. With max 2, the bytes 61 C3 A9
    // 31 count 1 and 2, A9 starts nothing, and 31 makes 3, so the first three bytes return.
    if (starts && ++chars > max) return text.substr(0, i);
  }
  return text;
}

bool type(TFrmMain& f, Control& edit, const std::string& typed) {
  if (edit.readOnly()) return false;
  edit.setText(typedText(edit, typed));
  runChange(f, edit);
  return true;
}

void setChecked(TFrmMain& f, Control& box, bool on) {
  if (box.checked() == on) return;
  box.setChecked(on);
  f.click(box);
}

bool choose(TFrmMain& f, Control& list, int index) {
  if (!inItems(list, index)) return false;
  switch (list.kind()) {
    case ControlKind::RadioGroup:
      if (list.itemIndex() == index) return true;
      list.setItemIndex(index);
      f.click(list);
      return true;
    case ControlKind::ComboBox:
      list.setItemIndex(index);
      f.click(list);
      return true;
    default:
      list.setItemIndex(index);
      return true;
  }
}

bool setItemChecked(TFrmMain& f, Control& list, int index, bool on) {
  if (!inItems(list, index)) return false;
  if (list.itemChecked(index) == on) return true;
  list.setItemChecked(index, on);
  if (list.onClick) f.click(list);
  return true;
}

void setValue(TFrmMain& f, Control& spin, int value) {
  const int before = spin.value();
  spin.setValue(value);
  // The value is read back because the spin edit may limit it: at its maximum of 10, a request for
  // 12 changes nothing and runs nothing.
  if (spin.value() != before) runChange(f, spin);
}

void click(TFrmMain& f, Control& c) { f.click(c); }

void choosePage(TFrmMain& f, int index) { f.selectPageByOperator(index); }

}  // namespace velmora::operatorAction
