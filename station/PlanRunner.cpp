/*
 * Drives the window's controls through a test plan, for one meter or for each checked list
 * position in turn. A rig run calls the single-meter run per position, which takes the plan's
 * steps in order; a step fills in controls, clicks, waits while the event loop runs, then compares
 * what the page shows with its limits. Exchange results arrive through a listener that keeps the
 * latest verdict for the step to check. A stop request or a closing window is looked at between
 * meters, steps and retries and inside waits.
 */
#include "station/PlanRunner.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "model/FrmMain.h"
#include "model/OperatorActions.h"

namespace velmora {

namespace {

// The whole text apart from outer spaces and tabs must be a number: " 12.5 " gives 12.5, while
// "12.5V" and a blank text give nothing.
std::optional<double> numberIn(const std::string& text) {
  const auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const std::string t = text.substr(b, text.find_last_not_of(" \t") - b + 1);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

bool passes(const PlanCheck& c, const std::string& value, const std::string& meter) {
  switch (c.kind) {
    case PlanCheck::Kind::Equals: return value == withMeter(c.text, meter);
    // A match anywhere in the value is enough unless the pattern is anchored.
    case PlanCheck::Kind::Matches: return std::regex_search(value, c.pattern);
    case PlanCheck::Kind::Within: {
      const auto v = numberIn(value);
      // Both bounds are inclusive and a missing one is open; a value that is not a number fails
      // even with no bounds.
      return v && (!c.min || *v >= *c.min) && (!c.max || *v <= *c.max);
    }
  }
  return false;
}

}  // namespace

std::string newMeterTestId() {
  static std::mt19937_64 random{[] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }()};
  // Two zero-padded groups of 16 digits plus the terminator make exactly 33 characters.
  char out[33];
  std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  return out;
}

PlanRunner::PlanRunner(TFrmMain& f, Plan plan) : f_(f), plan_(std::move(plan)) {
  // The slot's index is kept so the destructor can replace the entry in place; erasing it would
  // shift the indexes other runners hold.
  listener_ = f_.outcomeListeners.size();
  f_.outcomeListeners.emplace_back([this](const ExchangeOutcome& o) { lastOutcome_ = verdictName(o.verdict); });
}

PlanRunner::~PlanRunner() {
  // The window outlives the runner: its listener then does nothing.
  if (listener_ < f_.outcomeListeners.size()) f_.outcomeListeners[listener_] = [](const ExchangeOutcome&) {};
  f_.state.CurrentMeterTest.clear();
}

bool PlanRunner::listModeOn() const { return f_.ckAssignSelectedMeterList.checked(); }

std::vector<PlanRunner::Position> PlanRunner::rigPositions() const {
  std::vector<Position> out;
  if (!listModeOn()) return out;
  const Control& list = f_.cklbMeterList;
  for (int i = 0; i < static_cast<int>(list.items().size()); ++i) {
    // Positions count list entries, not checked ones: with only the first and fourth checked, they
    // are 1 and 4.
    if (list.itemChecked(i)) out.push_back({i + 1, list.items()[static_cast<std::size_t>(i)]});
  }
  return out;
}

// A stop request is never cleared, so a stopped runner starts no further step.
bool PlanRunner::stopping() const { return stopRequested_ || f_.state.Closing; }

void PlanRunner::wait(long long ms) {
  if (ms <= 0) return;
  auto timer = f_.platform.loop.createTimer(static_cast<int>(ms));
  bool done = false;
  timer->onTimer = [&] {
    done = true;
    timer->setEnabled(false);
  };
  timer->setEnabled(true);
  while (!done && !stopping()) f_.platform.loop.processEvents();
}

bool PlanRunner::applySet(const PlanSet& set, const std::string& meter) {
  Control* c = f_.find(set.control);
  if (!c || !operatorAction::reachable(*c)) return false;
  switch (set.kind) {
    case PlanSet::Kind::Text: return operatorAction::type(f_, *c, withMeter(set.text, meter));
    case PlanSet::Kind::Checked: operatorAction::setChecked(f_, *c, set.checked); return true;
    case PlanSet::Kind::Index:
      // For a spin edit the index is the value itself; for other controls it is the item to
      // choose.
      if (c->kind() == ControlKind::SpinEdit) {
        operatorAction::setValue(f_, *c, static_cast<int>(set.index));
        return true;
      }
      return operatorAction::choose(f_, *c, static_cast<int>(set.index));
  }
  return false;
}

bool PlanRunner::runStep(const PlanStep& step, int index, const std::string& meter, MeterTest& test) {
  std::vector<MeterCheck> checks;
  bool passed = false;
  // Retries come on top of the first attempt, so 2 allows three, each repeating the sets and the
  // click. Only the last attempt's checks reach the test.
  for (int attempt = 0; attempt <= step.retries && !passed; ++attempt) {
    // Leaving before the checks are cleared keeps the failed attempt's results for the record.
    if (attempt > 0 && stopping()) break;
    checks.clear();
    auto note = [&](const std::string& control, const std::string& value, const std::string& limits, bool ok) {
      checks.push_back({index + 1, step.name, control, value, limits, ok});
    };
    bool refused = false;
    for (const PlanSet& set : step.sets) {
      if (!applySet(set, meter)) {
        note(set.control, "refused", "set", false);
        refused = true;
        break;
      }
    }
    if (!refused && !step.click.empty()) {
      Control* c = f_.find(step.click);
      // Cleared before the click, so a verdict left from an earlier step cannot count as this
      // one's; with no exchange the outcome reads "none".
      lastOutcome_.reset();
      if (!c || !operatorAction::reachable(*c)) {
        note(step.click, "refused", "click", false);
        refused = true;
      } else if (c->kind() == ControlKind::CheckBox) {
        operatorAction::setChecked(f_, *c, !c->checked());
      } else {
        operatorAction::click(f_, *c);
      }
    }
    if (!refused) {
      wait(step.waitMs);
      // The last exchange the step's click ended (a command may send more
      // than one request; its last answer is what the page shows).
      if (!step.outcome.empty()) note("outcome", lastOutcome_.value_or("none"), step.outcome, lastOutcome_ == step.outcome);
      for (const PlanCheck& check : step.checks) {
        const Control* c = f_.find(check.control);
        const std::string value = c ? shownText(f_, *c) : "";
        note(check.control, value, check.limitsText(meter), passes(check, value, meter));
      }
    }
    passed = true;
    for (const MeterCheck& c : checks) passed = passed && c.passed;
  }
  test.checks.insert(test.checks.end(), checks.begin(), checks.end());
  // Only the first failure is named: if steps 2 and 4 both fail, the test reports step 2 and its
  // first failed check.
  if (!passed && test.failingStep.empty()) {
    test.failingStep = step.name;
    for (const MeterCheck& c : checks) {
      if (!c.passed) {
        test.failingValue = c.control + "=" + c.value;
        break;
      }
    }
  }
  return passed;
}

MeterTest PlanRunner::runMeter(const std::string& meter, int position, bool retest) {
  MeterTest test;
  test.id = newMeterTestId();
  test.planName = plan_.name;
  test.planHash = plan_.hash;
  test.page = plan_.page;
  test.meter = meter;
  test.position = position;
  test.retest = retest;
  test.start = f_.platform.clock.now();
  f_.state.CurrentMeterTest = test.id;
  if (f_.activePage() != plan_.tab) operatorAction::choosePage(f_, plan_.tab);
  bool passed = true;
  for (std::size_t i = 0; i < plan_.steps.size(); ++i) {
    if (stopping()) {
      test.stopped = true;
      passed = false;
      if (test.failingStep.empty()) test.failingStep = kStopped;
      break;
    }
    const int index = static_cast<int>(i);
    if (onStepStart) onStepStart(test, index);
    const bool ok = runStep(plan_.steps[i], index, meter, test);
    if (onStepDone) onStepDone(test, index, ok);
    if (!ok) {
      passed = false;
      if (plan_.steps[i].stopOnFail) break;
    }
  }
  test.passed = passed;
  test.end = f_.platform.clock.now();
  // Cleared before the listeners are told, so the id is set only while the steps run.
  f_.state.CurrentMeterTest.clear();
  for (auto& listener : f_.meterTestListeners) {
    if (listener) listener(test);
  }
  return test;
}

std::vector<MeterTest> PlanRunner::runRig(const std::vector<std::string>& numbers) {
  std::vector<MeterTest> out;
  // Must be read before the list mode goes off below, because it is empty without that mode.
  const std::vector<Position> positions = rigPositions();
  // Each position is one meter to the page: with the list mode left on, a
  // read would serve the whole list at every step. The operator's choice
  // comes back however the rig ends.
  struct ListModeOff {
    TFrmMain& f;
    bool was;
    explicit ListModeOff(TFrmMain& f) : f(f), was(f.ckAssignSelectedMeterList.checked()) {
      if (was) operatorAction::setChecked(f, f.ckAssignSelectedMeterList, false);
    }
    ~ListModeOff() {
      if (was && !f.state.Closing) operatorAction::setChecked(f, f.ckAssignSelectedMeterList, true);
    }
  } listModeOff(f_);
  for (std::size_t i = 0; i < positions.size() && !stopping(); ++i) {
    // Numbers pair with checked positions by order, and positions beyond them use the list's text:
    // two numbers for three positions leave the third on its own entry.
    const std::string meter = i < numbers.size() ? numbers[i] : positions[i].meter;
    out.push_back(runMeter(meter, positions[i].position, retestOf && retestOf(meter)));
  }
  return out;
}

}  // namespace velmora
