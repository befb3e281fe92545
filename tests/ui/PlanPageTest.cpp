// The test page of the real window, offscreen, on the simulated line: its
// tab after the record page (the tabs before it keep their places), a scan
// refused on screen with nothing sent, Enter testing a meter with PASS or
// FAIL and a retest counted apart, a rig of 25 coloured by verdict, and a
// plan saved during a rig counted from the next start.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include "model/FrmMain.h"
#include "tests/store/TempFolder.h"
#include "tests/support/PlanRig.h"
#include "tests/support/SimStation.h"
#include "ui/Binder.h"
#include "ui/MainWindow.h"
#include "ui/PlanPage.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const std::string kPlan = std::string("name = \"read\"\npage = \"tsLB\"\nscan = 'WM-(\\d{8})'\n") +
                          readStep(R"({ control = "lblValue", min = 1000, max = 9999 })");

struct PlanWindow : ::testing::Test {
  PlanWindow() {
    writeText(folder / "read.toml", kPlan);
    window = std::make_unique<MainWindow>(st.f());
    tabs = window->findChild<QTabWidget*>(QStringLiteral("pclPage"));
    page = window->planPage();
    page->setPlanFile(QString::fromStdString(folder / "read.toml"));
  }
  void enter(const QString& text) {
    page->meterBox().setText(text);
    page->enterPressed();
  }
  TempFolder folder;
  // A rig of 25; meters 5 and 17 read too little.
  SimStation st{rigMeters(25, [](int position, sim::InternalMeterConfig& m) {
    if (position == 5 || position == 17) m.reading = 0;
  })};
  std::unique_ptr<MainWindow> window;
  QTabWidget* tabs = nullptr;
  PlanPage* page = nullptr;
};

}  // namespace

TEST_F(PlanWindow, TheTestPageFollowsTheOtherTabs) {
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(tabs->indexOf(page), tabs->count() - 1);
  EXPECT_EQ(tabs->tabText(tabs->indexOf(page)), QStringLiteral("生产测试"));
  // Every tab of the window model keeps its index.
  for (int i = 0; i < st.f().tabCount(); ++i) {
    EXPECT_EQ(tabs->widget(i)->objectName(), QString::fromStdString(st.f().page(i)->name()));
  }
}

TEST_F(PlanWindow, AScanThePlanDoesNotTakeIsRefusedOnScreenAndNothingIsSent) {
  const int before = st.sim().bus().tally().requests;
  enter(QStringLiteral("00000001"));
  EXPECT_TRUE(page->message().text().contains(QStringLiteral("表号不符合方案")));
  EXPECT_EQ(st.sim().bus().tally().requests, before);
  EXPECT_EQ(page->verdict().text(), QStringLiteral("—"));
}

TEST_F(PlanWindow, EnterTestsTheMeterAndARetestIsNotAFirstPass) {
  tabs->setCurrentWidget(page);
  enter(QStringLiteral("WM-00000005"));
  EXPECT_EQ(page->verdict().text(), QStringLiteral("FAIL"));
  EXPECT_EQ(page->steps().rowCount(), 2);  // the outcome and the reading
  EXPECT_EQ(page->steps().item(1, 2)->text(), QStringLiteral("0"));
  EXPECT_EQ(page->steps().item(1, 3)->text(), QStringLiteral("1000 .. 9999"));
  EXPECT_EQ(page->steps().item(1, 4)->text(), QStringLiteral("FAIL"));
  enter(QStringLiteral("WM-00000001"));
  EXPECT_EQ(page->verdict().text(), QStringLiteral("PASS"));
  enter(QStringLiteral("WM-00000005"));
  EXPECT_EQ(page->verdict().text(), QStringLiteral("FAIL"));
  EXPECT_TRUE(page->yield().text().contains(QStringLiteral("首测 2  首次通过 1  首次通过率 50.0%  重测 1")))
      << page->yield().text().toStdString();
  // The page stayed in front while the plan's page ran in the model.
  EXPECT_EQ(tabs->currentWidget(), page);
}

TEST_F(PlanWindow, ARigOf25IsColouredByVerdict) {
  TFrmMain& f = st.f();
  checkRigPositions(f);
  enter(QString());
  for (int p = 1; p <= 25; ++p) {
    const bool bad = p == 5 || p == 17;
    EXPECT_TRUE(page->rigCell(p).styleSheet().contains(bad ? QStringLiteral("#E6194B") : QStringLiteral("#3CB44B")))
        << p;
  }
  EXPECT_TRUE(page->message().text().contains(QStringLiteral("23 通过，2 失败")));
  EXPECT_TRUE(f.ckAssignSelectedMeterList.checked());
}

// The engineer saves the plan halfway through a rig: the rig ends on the
// plan it started with, and the next start reads the saved one.
TEST_F(PlanWindow, APlanSavedWhileARigRunsCountsFromTheNextStart) {
  TFrmMain& f = st.f();
  checkRigPositions(f);
  const std::string everyReading = std::string("name = \"read\"\npage = \"tsLB\"\nscan = 'WM-(\\d{8})'\n") +
                                   readStep(R"({ control = "lblValue", min = 0, max = 9999 })");
  auto exchanges = std::make_shared<int>(0);
  const std::string path = folder / "read.toml";
  f.outcomeListeners.push_back([exchanges, path, everyReading](const ExchangeOutcome&) {
    if (++*exchanges == 10) writeText(path, everyReading);
  });
  enter(QString());
  ASSERT_GE(*exchanges, 10);
  EXPECT_TRUE(page->message().text().contains(QStringLiteral("23 通过，2 失败"))) << page->message().text().toStdString();
  EXPECT_TRUE(page->rigCell(17).styleSheet().contains(QStringLiteral("#E6194B")));
  enter(QString());
  EXPECT_TRUE(page->message().text().contains(QStringLiteral("25 通过，0 失败"))) << page->message().text().toStdString();
}
