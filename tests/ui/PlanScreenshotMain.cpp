// Saves two pictures of the test page "生产测试" during and after a rig run
// of 25 simulated meters, three of them bad (a wrong reading, a stuck valve,
// a meter that refuses a set): velmora_plan_screenshots DIR
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <iostream>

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

const std::string kPlan = std::string("name = \"VM-W20 rig test\"\npage = \"tsLB\"\n") +
                          readStep(R"({ control = "lblValue", min = 1000, max = 9999 }, { control = "lblMType", equals = "水表" })") +
                          kCloseValveSteps + kOpenValveStep + kSetReadingStep;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: velmora_plan_screenshots DIR\n";
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  test::SimStation st(test::rigMeters(25, [](int position, sim::InternalMeterConfig& m) {
    if (position == 6) m.reading = 0;
    if (position == 14) m.stuckValve = true;
    if (position == 22) m.refusesSet = true;
  }));
  st.dialogs.answerOk = true;
  TFrmMain& f = st.f();
  test::checkRigPositions(f);
  test::TempFolder folder;
  test::writeText(folder / "rig.toml", kPlan);

  MainWindow window(f);
  window.showCentered();
  PlanPage* page = window.planPage();
  auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("pclPage"));
  page->setPlanFile(QString::fromStdString(folder / "rig.toml"));
  tabs->setCurrentWidget(page);
  auto shoot = [&](const QString& name) {
    window.binder().refresh();
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    const QString file = dir + QLatin1Char('/') + name;
    window.grab().save(file);
    std::cout << file.toStdString() << '\n';
  };
  // During: the 16th meter at its third step.
  bool taken = false;
  f.meterTestListeners.push_back([&](const MeterTest& t) {
    if (t.position == 15) taken = true;
  });
  std::size_t seen = 0;
  f.outcomeListeners.push_back([&](const ExchangeOutcome&) {
    if (taken && ++seen == 3) shoot(QStringLiteral("plan_rig_running.png"));
  });
  page->enterPressed();
  shoot(QStringLiteral("plan_rig_done.png"));
  return 0;
}
