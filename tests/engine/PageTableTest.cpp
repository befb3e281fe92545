// The page table as the station assembles it: one entry per meter page, in
// tab order, each complete, and what the shared parts reach through it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

TEST(PageTable, EveryMeterPageOnceWithEverythingTheEngineNeeds) {
  Station st;
  TFrmMain& f = st.f();
  ASSERT_EQ(f.pages.size(), 5u);
  const char* const pages[] = {"tsLB", "ts645", "ts188", "tsKLM", "tsMODBUS"};
  const char* const status[] = {"lblStatus", "lblTxzt", "lblTxzt188", "lblKLMtxzt", "lblTxztMODBUS"};
  const char* const address[] = {"edtAddress", "edtDz", "edtDz188", "edtKLMbdz", "edMODBUSAddr"};
  for (int tab = 0; tab < 5; ++tab) {
    const ProtocolPage* p = f.pageForTab(tab);
    ASSERT_NE(p, nullptr) << tab;
    EXPECT_EQ(p->protocol, tab);
    EXPECT_EQ(p->page, f.find(pages[tab]));
    EXPECT_EQ(p->statusLabel, f.find(status[tab]));
    EXPECT_EQ(p->addressBox, f.find(address[tab]));
    EXPECT_TRUE(p->decode) << tab;
    EXPECT_TRUE(p->tickCommand) << tab;
  }
  // Every page but the Modbus one counts its exchanges.
  for (int tab = 0; tab < 4; ++tab) {
    EXPECT_NE(f.pageForTab(tab)->counts, nullptr);
    EXPECT_NE(f.pageForTab(tab)->countLabel, nullptr);
  }
  EXPECT_EQ(f.pageForTab(4)->counts, nullptr);
  EXPECT_EQ(f.pageForTab(5), nullptr);
  EXPECT_EQ(f.pageForTab(6), nullptr);
}

TEST(PageTable, TheValveOptionReachesTheValveButtonsOfEveryPage) {
  Station st;
  TFrmMain& f = st.f();
  std::set<std::string> named;
  for (const ProtocolPage& p : f.pages) {
    for (const Control* c : p.valveButtons) named.insert(c->name());
  }
  EXPECT_EQ(named, (std::set<std::string>{"btnO", "btnC", "btnFk", "btnFg", "btnFK1", "btnFG1", "btnFK2", "btnFG2",
                                          "btnFk188", "btnFg188", "btnFk188JD", "btnFg188JD"}));
  for (int item : {1, 0}) {
    f.rgpFa.setItemIndex(item);
    f.click(f.rgpFa);
    for (const std::string& name : named) EXPECT_EQ(f.find(name)->enabled(), item == 1) << name << " item " << item;
  }
}
