// The page table as the station assembles it: one entry per meter page, in
// the order of registration, each complete, and what the shared parts reach
// through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "protocols/cjt188/Cjt188Controls.h"
#include "protocols/common/Send645Frame.h"
#include "protocols/dlt645/Dlt645Controls.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/frm01/Frm01Frame.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/internal/InternalFrame.h"
#include "protocols/modbus/ModbusControls.h"
#include "protocols/modbus/ModbusFrame.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Walks up the parent chain starting at c itself, so a box nested in panels on the page counts,
// and so does the page itself. A null c skips the loop and gives false.
bool inside(const Control* c, const Control* page) {
  for (; c; c = c->parent()) {
    if (c == page) return true;
  }
  return false;
}

}  // namespace

// Ties three numbers together for each entry: its place in f.pages, its tab and its protocol. The
// third entry, for example, has index 2, so both fields must be 2, and looking up tab 2 must lead
// back to that same entry by address, not to a copy. A page registered out of turn breaks this at
// once.
TEST(PageTable, EveryRegisteredPageIsCompleteAndTakesTheTabOfItsPlace) {
  Station st;
  TFrmMain& f = st.f();
  ASSERT_FALSE(f.pages.empty());
  const int count = static_cast<int>(f.pages.size());
  for (int i = 0; i < count; ++i) {
    const ProtocolPage& p = f.pages[static_cast<std::size_t>(i)];
    // Has to stop the test, since the next line reads the name through this pointer.
    ASSERT_NE(p.page, nullptr) << i;
    const std::string name = p.page->name();
    EXPECT_EQ(p.tab, i) << name;
    EXPECT_EQ(p.protocol, i) << name;
    EXPECT_EQ(f.pageForTab(i), &p) << name;
    EXPECT_EQ(f.page(i), p.page) << name;
    EXPECT_EQ(p.page->parent(), &f.pclPage) << name;
    EXPECT_EQ(f.find(name), p.page) << name;
    // Its boxes sit on the page and are found by name.
    for (const Control* c : {p.statusLabel, p.addressBox}) {
      ASSERT_NE(c, nullptr) << name;
      EXPECT_TRUE(inside(c, p.page)) << c->name();
      EXPECT_EQ(f.find(c->name()), c) << c->name();
    }
    EXPECT_FALSE(p.busyDuring.empty()) << name;
    EXPECT_TRUE(p.decode) << name;
    EXPECT_TRUE(p.tickCommand) << name;
    // Counting is optional. A page that brings counters must also bring a label on its own page
    // and a name for them; a page without them is not asked for either.
    if (p.counts) {
      ASSERT_NE(p.countLabel, nullptr) << name;
      EXPECT_TRUE(inside(p.countLabel, p.page)) << name;
      EXPECT_NE(std::string(p.countsName), "") << name;
    }
  }
  // The mode page and the monitor follow the meter pages, with no entry.
  EXPECT_EQ(f.tabCount(), count + 2);
  EXPECT_EQ(f.page(count), &f.tsMode);
  EXPECT_EQ(f.page(count + 1), &f.tsTeleMemo);
  EXPECT_EQ(f.page(count + 2), nullptr);
  EXPECT_EQ(f.pageForTab(count), nullptr);
  EXPECT_EQ(f.pageForTab(count + 1), nullptr);
  EXPECT_EQ(f.leadPage(), &f.pages.front());
}

// The test above takes its expectations from the table itself, so it would still pass if two pages
// swapped places. Here the order and the boxes are written out, and registering the pages in
// another order fails.
TEST(PageTable, TheStationsPagesKeepTheirTabsBoxesAndCounters) {
  Station st;
  TFrmMain& f = st.f();
  EXPECT_EQ(f.pageEntry<InternalControls>().tab, 0);
  EXPECT_EQ(f.pageEntry<Dlt645Controls>().tab, 1);
  EXPECT_EQ(f.pageEntry<Cjt188Controls>().tab, 2);
  EXPECT_EQ(f.pageEntry<Frm01Controls>().tab, 3);
  EXPECT_EQ(f.pageEntry<ModbusControls>().tab, 4);
  EXPECT_EQ(f.leadStatusLabel(), &internalControls(f).lblStatus);
  EXPECT_EQ(f.textMemo(), &internalControls(f).Memo2);
  EXPECT_EQ(f.pageEntry<InternalControls>().addressBox, &internalControls(f).edtAddress);
  EXPECT_EQ(f.pageEntry<Dlt645Controls>().statusLabel, &dlt645Controls(f).lblTxzt);
  EXPECT_EQ(f.pageEntry<Dlt645Controls>().addressBox, &dlt645Controls(f).edtDz);
  EXPECT_EQ(f.pageEntry<Cjt188Controls>().statusLabel, &cjt188Controls(f).lblTxzt188);
  EXPECT_EQ(f.pageEntry<Cjt188Controls>().addressBox, &cjt188Controls(f).edtDz188);
  EXPECT_EQ(f.pageEntry<Frm01Controls>().statusLabel, &frm01Controls(f).lblKLMtxzt);
  EXPECT_EQ(f.pageEntry<Frm01Controls>().addressBox, &frm01Controls(f).edtKLMbdz);
  EXPECT_EQ(f.pageEntry<ModbusControls>().statusLabel, &modbusControls(f).lblTxztMODBUS);
  EXPECT_EQ(f.pageEntry<ModbusControls>().addressBox, &modbusControls(f).edMODBUSAddr);
  // Every page but the Modbus one counts its exchanges.
  EXPECT_EQ(f.pageEntry<InternalControls>().counts, &internalControls(f).InternalCounts);
  EXPECT_EQ(f.pageEntry<Dlt645Controls>().counts, &dlt645Controls(f).Dlt645Counts);
  EXPECT_EQ(f.pageEntry<Cjt188Controls>().counts, &cjt188Controls(f).Cjt188Counts);
  EXPECT_EQ(f.pageEntry<Frm01Controls>().counts, &frm01Controls(f).Frm01Counts);
  EXPECT_EQ(f.pageEntry<ModbusControls>().counts, nullptr);
}

TEST(PageTable, TheValveOptionReachesTheValveButtonsOfEveryPage) {
  Station st;
  TFrmMain& f = st.f();
  std::set<std::string> named;
  for (const ProtocolPage& p : f.pages) {
    for (const Control* c : p.valveButtons) named.insert(c->name());
  }
  // These names must be present, but pages may list further valve buttons. The loop below works on
  // all the names collected, so the extra ones have to follow the option too. Both sets are
  // sorted, as std::includes requires.
  const std::set<std::string> stations{"btnO",    "btnC",     "btnFk",      "btnFg",     "btnFK1",     "btnFG1",
                                       "btnFK2", "btnFG2", "btnFk188", "btnFg188", "btnFk188JD", "btnFg188JD"};
  EXPECT_TRUE(std::includes(named.begin(), named.end(), stations.begin(), stations.end()));
  // Item 1 comes first because a fresh window starts with the valve off: the buttons must first
  // become enabled, and then be disabled again by item 0.
  for (int item : {1, 0}) {
    f.rgpFa.setItemIndex(item);
    f.click(f.rgpFa);
    for (const std::string& name : named) EXPECT_EQ(f.find(name)->enabled(), item == 1) << name << " item " << item;
  }
}

namespace {

// The expected set is compared whole, so a label that shows progress without being listed fails
// just as a missing one does.
struct BusyCase {
  const char* name;
  std::function<void(TFrmMain&)> send;
  std::set<std::string> busy;  // the status labels that read "进行中" while it waits
};

}  // namespace

// Which pages' status labels show a routine's "进行中" is said by the pages
// and the routines themselves, none naming another page's routine.
TEST(PageTable, EachRoutineShowsItsProgressOnThePagesThatServeIt) {
  const std::vector<BusyCase> cases = {
      {"SendInternalFrame", [](TFrmMain& f) { SendInternalFrame(f, {0xFF, 0xFF, 0xFF, 0xFF, 0x52}); },
       {"lblStatus", "lblKLMtxzt"}},
      {"Send645Frame", [](TFrmMain& f) { Send645Frame(f, {0x68, 1, 2, 3, 4, 5, 6, 0x68, 0x01, 0x00}); },
       {"lblTxzt", "lblTxzt188", "lblKLMtxzt"}},
      {"SendFrm01Frame", [](TFrmMain& f) { SendFrm01Frame(f, {0xDD, 0x12, 0x34}); }, {"lblKLMtxzt"}},
      {"SendModbusFrame", [](TFrmMain& f) { SendModbusFrame(f, {0x01, 0x03, 0x00, 0x00, 0x00, 0x02}); },
       {"lblStatus", "lblTxztMODBUS"}},
  };
  for (const BusyCase& c : cases) {
    // A station of its own for each case, so that no label text or recorded write carries over
    // from the routine before.
    Station st;
    st.show();
    TFrmMain& f = st.f();
    if (!st.port.connected()) st.port.setConnected(true);
    std::set<std::string> busy;
    // Looks at the labels at the moment the frame goes out. After send returns it would be too
    // late, as the end of the exchange may already have replaced the text. The empty reply list
    // means nobody answers.
    st.port.responder = [&](const Bytes&) {
      for (const ProtocolPage& p : f.pages) {
        if (p.statusLabel->caption() == "进行中") busy.insert(p.statusLabel->name());
      }
      return std::vector<ScriptedReply>{};
    };
    // Start-up leaves its own text in a status label; clearing them all means that whatever is
    // seen later was written by this routine.
    for (const ProtocolPage& p : f.pages) p.statusLabel->setCaption("");
    c.send(f);
    // One write means one look at the labels. Without this check, a routine that sent nothing
    // would show up only as an empty set.
    ASSERT_EQ(st.port.writes().size(), 1u) << c.name;
    EXPECT_EQ(busy, c.busy) << c.name;
  }
}
