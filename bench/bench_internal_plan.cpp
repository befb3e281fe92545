// What a test plan costs above the exchanges it makes: the same step (type
// the address, click the read, read two controls and compare them) once
// through the plan runner and once through the operator actions alone, on
// the simulated line on virtual time, so the exchange itself (the simulated
// meter, the decoder, the page) costs the same in both. The difference per
// step is the runner's own cost: the {meter} text, the outcome listener,
// the checks, the meter test's report.
#include <benchmark/benchmark.h>

#include "model/FrmMain.h"
#include "model/OperatorActions.h"
#include "station/Plan.h"
#include "station/PlanRunner.h"
#include "tests/support/SimStation.h"

using namespace velmora;

namespace {

const char* const kPlan = R"(page = "tsLB"
[[step]]
name = "read"
set = { ckBroadcast = false, edtAddress = "{meter}" }
click = "btnReadMeter"
check = [{ control = "lblValue", min = 1000, max = 9999 }, { control = "lblMType", equals = "水表" }]
)";

sim::SimConfig oneMeter() {
  sim::SimConfig config;
  sim::InternalMeterConfig m;
  m.address = "00000001";
  m.reading = 1234;
  config.devices.emplace_back(m);
  return config;
}

void BM_StepThroughThePlan(benchmark::State& state) {
  test::SimStation st(oneMeter());
  PlanRunner runner(st.f(), parsePlan(st.f(), kPlan, "bench"));
  int failed = 0;
  for (auto _ : state) {
    const MeterTest t = runner.runMeter("00000001", 0, false);
    failed += t.passed ? 0 : 1;
  }
  if (failed) state.SkipWithError("a meter failed");
  state.SetItemsProcessed(state.iterations());
}

void BM_StepByTheOperatorActions(benchmark::State& state) {
  test::SimStation st(oneMeter());
  TFrmMain& f = st.f();
  Control& broadcast = *f.find("ckBroadcast");
  Control& address = *f.find("edtAddress");
  Control& read = *f.find("btnReadMeter");
  const Control& value = *f.find("lblValue");
  const Control& type = *f.find("lblMType");
  int failed = 0;
  for (auto _ : state) {
    operatorAction::setChecked(f, broadcast, false);
    operatorAction::type(f, address, "00000001");
    operatorAction::click(f, read);
    const std::string v = shownText(f, value);
    const std::string t = shownText(f, type);
    benchmark::DoNotOptimize(v);
    failed += (v == "1234" && t == "水表") ? 0 : 1;
  }
  if (failed) state.SkipWithError("a read failed");
  state.SetItemsProcessed(state.iterations());
}

// Reading and checking a plan file, which happens once per run (a rig's 25
// meters share one).
void BM_LoadThePlan(benchmark::State& state) {
  test::SimStation st(oneMeter());
  for (auto _ : state) benchmark::DoNotOptimize(parsePlan(st.f(), kPlan, "bench"));
}

}  // namespace

BENCHMARK(BM_StepThroughThePlan);
BENCHMARK(BM_StepByTheOperatorActions);
BENCHMARK(BM_LoadThePlan);
BENCHMARK_MAIN();
