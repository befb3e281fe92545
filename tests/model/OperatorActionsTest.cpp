// What an operator's actions do to the controls and which handlers they run;
// the window's binder and the headless runner both act through them.
#include <gtest/gtest.h>

#include "model/OperatorActions.h"
#include "tests/support/StationFixture.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/frm01/Frm01Controls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Acts on a station's controls through the operatorAction functions and compares two results: the
// state the control ends in and how often its handlers ran. A test takes a control, puts counting
// handlers on it with count(), acts, then reads the counter. count() replaces onClick and
// onChange, so whatever the station had set there no longer runs for that control. The tab test
// installs no counter and reads the form's state instead.
class Actions : public ::testing::Test {
 protected:
  TFrmMain& f() { return st.f(); }
  // Counts the handler runs of c.
  int* count(Control& c) {
    // The handlers and the fixture share the counter, so the returned raw pointer stays valid for
    // the whole test even if a handler is replaced.
    auto n = std::make_shared<int>(0);
    counters.push_back(n);
    c.onClick = [n](Control*) { ++*n; };
    c.onChange = [n](Control*) { ++*n; };
    return n.get();
  }
  Station st;
  std::vector<std::shared_ptr<int>> counters;
};

}  // namespace

TEST_F(Actions, TypingKeepsMaxLengthWholeCharactersAndNoLineBreak) {
  Control& edit = internalControls(f()).edtAddress;  // MaxLength 8
  int* changes = count(edit);
  EXPECT_TRUE(operatorAction::type(f(), edit, "123456789"));
  EXPECT_EQ(edit.text(), "12345678");
  // Typing replaces the whole text instead of adding to it, and both line break characters are
  // dropped before the result is stored.
  EXPECT_TRUE(operatorAction::type(f(), edit, "12\r\n34"));
  EXPECT_EQ(edit.text(), "1234");
  Control wide("wide", ControlKind::Edit);
  wide.setMaxLength(3);
  // The limit counts characters, not bytes: each of these takes three bytes in UTF-8, so 3 keeps
  // nine bytes and cuts none in half.
  EXPECT_EQ(operatorAction::typedText(wide, "读表成功"), "读表成");
  // Zero means no limit, not an empty box.
  wide.setMaxLength(0);
  EXPECT_EQ(operatorAction::typedText(wide, "读表成功"), "读表成功");
  EXPECT_EQ(*changes, 2);
}

TEST_F(Actions, AReadOnlyBoxTakesNothingAndRunsNothing) {
  Control& edit = internalControls(f()).edtAddress;
  edit.setReadOnly(true);
  int* changes = count(edit);
  EXPECT_FALSE(operatorAction::type(f(), edit, "99999999"));
  EXPECT_EQ(edit.text(), "00000000");
  EXPECT_EQ(*changes, 0);
}

TEST_F(Actions, ACheckBoxClickOnlyWhenTheMarkChanges) {
  Control& box = f().ckLogOKMeterRead;
  int* clicks = count(box);
  operatorAction::setChecked(f(), box, false);
  EXPECT_EQ(*clicks, 0);
  operatorAction::setChecked(f(), box, true);
  operatorAction::setChecked(f(), box, true);
  EXPECT_TRUE(box.checked());
  EXPECT_EQ(*clicks, 1);
}

TEST_F(Actions, RadioGroupsIgnoreTheSelectedItemDropDownsCloseUpEveryTime) {
  Control& radio = f().rgpBaud;
  Control& combo = f().cbMachType;
  int* radioClicks = count(radio);
  int* comboClicks = count(combo);
  // The result says that the item exists, not that anything changed: choosing the selected item
  // gives true without a click.
  EXPECT_TRUE(operatorAction::choose(f(), radio, radio.itemIndex()));
  EXPECT_TRUE(operatorAction::choose(f(), radio, 3));
  EXPECT_EQ(*radioClicks, 1);
  EXPECT_TRUE(operatorAction::choose(f(), combo, 2));
  EXPECT_TRUE(operatorAction::choose(f(), combo, 2));
  EXPECT_EQ(*comboClicks, 2);
  // An index outside the items is refused and leaves the earlier choices, 3 and 2, in place.
  EXPECT_FALSE(operatorAction::choose(f(), radio, 4));
  EXPECT_FALSE(operatorAction::choose(f(), combo, -1));
  EXPECT_EQ(radio.itemIndex(), 3);
  EXPECT_EQ(combo.itemIndex(), 2);
}

TEST_F(Actions, CheckListItemsAndTheSpinEdit) {
  st.show();  // fills the meter list
  Control& list = f().cklbMeterList;
  int* clicks = count(list);
  EXPECT_TRUE(operatorAction::setItemChecked(f(), list, 4, true));
  EXPECT_TRUE(operatorAction::setItemChecked(f(), list, 4, true));
  EXPECT_FALSE(operatorAction::setItemChecked(f(), list, 25, true));
  EXPECT_TRUE(list.itemChecked(4));
  EXPECT_EQ(*clicks, 1);

  Control& spin = f().setTime;  // 1 to 9
  int* changes = count(spin);
  // 42 is cut to the upper bound 9, which is one change; setting 9 again finds the same value and
  // adds none.
  operatorAction::setValue(f(), spin, 42);
  EXPECT_EQ(spin.value(), 9);
  operatorAction::setValue(f(), spin, 9);
  EXPECT_EQ(*changes, 1);
}

TEST_F(Actions, ChoosingTheShownTabChangesNoPage) {
  st.show();
  operatorAction::choosePage(f(), tabNamed(f(), "tsLB"));
  EXPECT_EQ(f().state.ActiveProtocol, f().pageEntry<InternalControls>().protocol);
  operatorAction::choosePage(f(), tabNamed(f(), "tsKLM"));
  EXPECT_EQ(f().state.ActiveProtocol, f().pageEntry<Frm01Controls>().protocol);
  operatorAction::choosePage(f(), tabNamed(f(), "tsMode"));  // the mode page keeps the protocol
  EXPECT_EQ(f().activePage(), tabNamed(f(), "tsMode"));
  EXPECT_EQ(f().state.ActiveProtocol, f().pageEntry<Frm01Controls>().protocol);
}
