#pragma once
// What an operator does to the window's controls: typing into an edit box,
// checking a box, choosing an item, checking a list item, turning the spin
// edit, clicking, choosing a tab. The window's binder and the headless
// runner both act through these, so both do exactly what an operator at the
// window does: the same limits, the same handlers, nothing more.
#include <string>

namespace velmora {

class Control;
class TFrmMain;

namespace operatorAction {

// Whether an operator can reach the control at all (enabled and visible,
// and so is every container above it).
bool reachable(const Control& c);

// The text an edit box takes from what was typed: line breaks never enter
// a one-line box, and at most MaxLength characters (UTF-8 sequences kept
// whole; 0 is no limit).
std::string typedText(const Control& edit, const std::string& typed);

// Typing into an edit box: the box takes typedText and its change handler
// runs. A read-only box takes nothing. Returns whether the box took it.
bool type(TFrmMain& f, Control& edit, const std::string& typed);

// Clicking a check box to the given mark: a click that would not change it
// is no click; otherwise the mark changes and the click handler runs.
void setChecked(TFrmMain& f, Control& box, bool on);

// Choosing item index of a radio group, a drop-down list or a list box.
// Radio group: choosing the selected item again runs nothing. Drop-down
// list: it closes up after every choice, so its handler runs each time.
// List box: the selection moves, no handler runs. Returns false for an
// index outside the items.
bool choose(TFrmMain& f, Control& list, int index);

// Checking or clearing item index of a check list; a change runs its click
// handler. Returns false for an index outside the items.
bool setItemChecked(TFrmMain& f, Control& list, int index, bool on);

// Setting the spin edit: it keeps the value within its range; a change runs
// its change handler.
void setValue(TFrmMain& f, Control& spin, int value);

// A click on a button or a menu item.
void click(TFrmMain& f, Control& c);

// Choosing tab index of pclPage: the page change runs when the tab changes.
void choosePage(TFrmMain& f, int index);

}  // namespace operatorAction
}  // namespace velmora
