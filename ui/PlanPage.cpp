/*
 * Runs test plans from the window: a plan file is chosen, a meter number is scanned or typed, and
 * Enter starts either one meter or a whole rig. enterPressed reads the plan afresh and picks
 * runOne or runRig; both drive a PlanRunner on the window's own thread, whose callbacks fill the
 * step table through showStep. Each meter's result ends in showVerdict, which also keeps the yield
 * counts and the record of meters already tested. The page stays alive during a run because the
 * callbacks call settle, so keys and clicks can arrive in the middle of one; runner_ points to the
 * runner at work for that time.
 */
#include "ui/PlanPage.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/FrmMain.h"
#include "station/PlanRunner.h"

namespace velmora {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Colours of the rig cells; the verdict label shares the last three. The step table's finished
// rows have paler ones of their own in showStep.
constexpr const char* kUntested = "#D8D8D8";
constexpr const char* kRunning = "#FFE066";
constexpr const char* kPass = "#3CB44B";
constexpr const char* kFail = "#E6194B";

}  // namespace

// The buttons, the check box and the step table take no focus, so that a click on them does not
// draw the next scan away from the meter field.
PlanPage::PlanPage(TFrmMain& f, QWidget* parent) : QWidget(parent), f_(f) {
  setObjectName(QStringLiteral("tsPlan"));
  auto* top = new QHBoxLayout;
  planName_ = new QLabel(QStringLiteral("测试方案：(未选择)"));
  planName_->setStyleSheet(QStringLiteral("font-weight: bold;"));
  planPath_ = new QLabel;
  open_ = new QPushButton(QStringLiteral("打开方案"));
  open_->setFocusPolicy(Qt::NoFocus);
  top->addWidget(planName_);
  top->addWidget(planPath_, 1);
  top->addWidget(open_);

  auto* entry = new QHBoxLayout;
  entry->addWidget(new QLabel(QStringLiteral("表号：")));
  meter_ = new QLineEdit;
  meter_->setObjectName(QStringLiteral("edtPlanMeter"));
  meter_->setPlaceholderText(QStringLiteral("扫描或输入表号，回车开始；Esc停止"));
  entry->addWidget(meter_, 1);
  scanEach_ = new QCheckBox(QStringLiteral("多表逐个扫描表号"));
  scanEach_->setFocusPolicy(Qt::NoFocus);
  entry->addWidget(scanEach_);
  message_ = new QLabel;
  message_->setWordWrap(true);

  steps_ = new QTableWidget(0, 5);
  steps_->setHorizontalHeaderLabels({QStringLiteral("步骤"), QStringLiteral("控件"), QStringLiteral("测得值"),
                                     QStringLiteral("限值"), QStringLiteral("结果")});
  steps_->horizontalHeader()->setStretchLastSection(true);
  steps_->verticalHeader()->setVisible(false);
  steps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  steps_->setFocusPolicy(Qt::NoFocus);
  steps_->setColumnWidth(0, 105);
  steps_->setColumnWidth(1, 80);
  steps_->setColumnWidth(2, 95);
  steps_->setColumnWidth(3, 90);

  verdict_ = new QLabel(QStringLiteral("—"));
  verdict_->setAlignment(Qt::AlignCenter);
  verdict_->setMinimumSize(250, 110);
  verdict_->setStyleSheet(QStringLiteral("font-size: 56px; font-weight: bold; background: #D8D8D8;"));
  failing_ = new QLabel;
  failing_->setWordWrap(true);
  failing_->setAlignment(Qt::AlignCenter);
  yield_ = new QLabel;
  yield_->setAlignment(Qt::AlignCenter);

  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  // Positions count from 1, row by row in fives: i = 7 is position 8, in row 1 and column 2 of the
  // grid. The cell has to be in rig_ before paintRig, which looks it up there.
  for (int i = 0; i < 25; ++i) {
    auto* cell = new QLabel(QString::number(i + 1));
    cell->setAlignment(Qt::AlignCenter);
    cell->setMinimumSize(44, 26);
    rig_.push_back(cell);
    grid->addWidget(cell, i / 5, i % 5);
    paintRig(i + 1, kUntested);
  }

  auto* right = new QVBoxLayout;
  right->addWidget(verdict_);
  right->addWidget(failing_);
  right->addWidget(yield_);
  right->addWidget(new QLabel(QStringLiteral("测试架（是否指定表号进行测试）")));
  right->addLayout(grid);
  right->addStretch(1);

  auto* middle = new QHBoxLayout;
  middle->addWidget(steps_, 1);
  middle->addLayout(right);

  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(entry);
  all->addWidget(message_);
  all->addLayout(middle, 1);

  connect(open_, &QPushButton::clicked, this, [this] { openClicked(); });
  connect(meter_, &QLineEdit::returnPressed, this, [this] { enterPressed(); });
  updateYield();
}

PlanPage::~PlanPage() = default;

// Loads the plan at once to show its name, or its error, before the first start. The path is kept
// even when loading fails, so a corrected file can be started without being chosen again.
void PlanPage::setPlanFile(const QString& path) {
  planFile_ = path;
  planPath_->setText(QFileInfo(path).fileName());
  if (auto plan = load()) showPlan(*plan);
}

// Cancelling the dialog keeps the present plan; the focus goes back to the meter field either way,
// ready for a scan.
void PlanPage::openClicked() {
  if (running()) return;
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开测试方案"), planFile_,
                                                    QStringLiteral("测试方案 (*.toml)"));
  if (!path.isEmpty()) setPlanFile(path);
  meter_->setFocus();
}

// Returns nothing after showing why: no file chosen, or a PlanError with file name and line.
// Success clears the message line, so anything a caller wants to say has to come after this call.
std::optional<Plan> PlanPage::load() {
  if (planFile_.isEmpty()) {
    say(QStringLiteral("请先打开测试方案"), true);
    return std::nullopt;
  }
  try {
    Plan plan = loadPlan(f_, planFile_.toStdString());
    say(QString(), false);
    return plan;
  } catch (const PlanError& e) {
    say(QStringLiteral("测试方案无法使用：%1:%2: %3").arg(QFileInfo(planFile_).fileName()).arg(e.line()).arg(qs(e.what())),
        true);
    return std::nullopt;
  }
}

// Keeps the step names because the runner's callbacks hand showStep just an index, and a step that
// is running or has no checks has its name from nowhere else.
void PlanPage::showPlan(const Plan& plan) {
  planName_->setText(QStringLiteral("测试方案：") + qs(plan.name));
  stepNames_.clear();
  for (const PlanStep& s : plan.steps) stepNames_.push_back(s.name);
}

void PlanPage::say(const QString& text, bool error) {
  message_->setText(text);
  message_->setStyleSheet(error ? QStringLiteral("color: white; background: #C00000; font-weight: bold;")
                                : QString());
}

// position counts from 1 and rig_ from 0, so position 8 is rig_[7].
void PlanPage::paintRig(int position, const char* color) {
  rig_[static_cast<std::size_t>(position - 1)]->setStyleSheet(
      QStringLiteral("background: %1; border: 1px solid #808080;").arg(QLatin1String(color)));
}

void PlanPage::keyPressEvent(QKeyEvent* event) {
  // During a run this arrives through settle, which is how Esc reaches a runner that keeps the
  // thread busy.
  if (event->key() == Qt::Key_Escape) {
    escPressed();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    enterPressed();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Only asks the runner to stop; the run itself returns later, in runOne or runRig. Numbers scanned
// so far for a rig are dropped, so the next scan counts for the first position again.
void PlanPage::escPressed() {
  if (runner_) {
    runner_->stop();
    say(QStringLiteral("已停止：本步骤结束后停止"), false);
  }
  scans_.clear();
}

// Lets the window draw and take input between steps. Several rounds, since handling one event can
// post others, such as a layout followed by its repaint. Handlers of this page can therefore run
// inside a test, which is why openClicked and enterPressed first ask running().
void PlanPage::settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Starts a test or, for a rig with a scan per meter, collects one more number. The plan decides
// which: one with rig positions goes to runRig, any other to runOne.
void PlanPage::enterPressed() {
  if (running()) return;
  // The plan is read at each start, so a file changed between runs counts
  // from the next one, never in the middle of a rig.
  std::optional<Plan> plan = load();
  if (!plan) return;
  showPlan(*plan);
  const std::string typed = meter_->text().toStdString();
  // This runner is only asked for the plan's positions; runOne and runRig make their own for the
  // test.
  PlanRunner probe(f_, *plan);
  const auto positions = probe.rigPositions();
  if (!positions.empty()) {
    // Without a scan for each meter the rig starts at once with an empty number list, and the text
    // in the field is not looked at.
    if (!scanEach_->isChecked()) {
      runRig(*plan, {});
      return;
    }
    const auto number = plan->meterOf(typed);
    if (!number) {
      say(QStringLiteral("表号不符合方案：%1").arg(meter_->text()), true);
      meter_->selectAll();
      return;
    }
    scans_.push_back(*number);
    meter_->clear();
    // For positions 2, 5 and 7, the first scan makes the size 1: it is reported for position 2,
    // whose cell turns yellow, and position 5 is asked for. The third scan makes the size 3 and
    // goes on to the run.
    if (scans_.size() < positions.size()) {
      say(QStringLiteral("位置%1：%2，请扫描位置%3")
              .arg(positions[scans_.size() - 1].position)
              .arg(qs(*number))
              .arg(positions[scans_.size()].position),
          false);
      paintRig(positions[scans_.size() - 1].position, kRunning);
      return;
    }
    // Empties scans_ before the run, so the next rig begins with its first position and an Esc
    // during this run, which clears scans_, leaves the numbers in use alone.
    std::vector<std::string> numbers;
    numbers.swap(scans_);
    runRig(*plan, numbers);
    return;
  }
  const auto number = plan->meterOf(typed);
  if (!number) {
    // Nothing is sent for a text the plan's pattern does not take.
    say(typed.empty() ? QStringLiteral("请扫描或输入表号") : QStringLiteral("表号不符合方案：%1").arg(meter_->text()),
        true);
    meter_->selectAll();
    return;
  }
  runOne(*plan, *number);
}

// Adds the rows of one step, whose index counts from 0. Any non-null state means the step is
// running and gives one placeholder row; null means it is done and gives a row per check.
void PlanPage::showStep(const MeterTest& test, int stepIndex, const char* state) {
  // The placeholder row of a running step goes; the step's checks take it.
  for (int r = steps_->rowCount() - 1; r >= 0; --r) {
    if (steps_->item(r, 4) && steps_->item(r, 4)->text() == QStringLiteral("进行中")) steps_->removeRow(r);
  }
  auto add = [this](const QStringList& cells, const char* color) {
    const int r = steps_->rowCount();
    steps_->insertRow(r);
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setBackground(QColor(QLatin1String(color)));
      steps_->setItem(r, c, item);
    }
    steps_->scrollToBottom();
  };
  if (state) {
    const std::string name = stepIndex < static_cast<int>(stepNames_.size()) ? stepNames_[stepIndex] : "";
    add({QStringLiteral("%1 %2").arg(stepIndex + 1).arg(qs(name)), QString(), QString(), QString(),
         QStringLiteral("进行中")},
        kRunning);
    return;
  }
  bool any = false;
  for (const MeterCheck& c : test.checks) {
    // The checks number their steps from 1, so index 0 takes those of step 1. test.checks can hold
    // other steps' checks as well, which are passed over here.
    if (c.step != stepIndex + 1) continue;
    any = true;
    add({QStringLiteral("%1 %2").arg(c.step).arg(qs(c.stepName)), qs(c.control), qs(c.value), qs(c.limits),
         c.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")},
        c.passed ? "#C8F0C8" : "#F8C0C0");
  }
  // A step without checks still leaves a row, so the table shows that it was done.
  if (!any) {
    const std::string name = stepIndex < static_cast<int>(stepNames_.size()) ? stepNames_[stepIndex] : "";
    add({QStringLiteral("%1 %2").arg(stepIndex + 1).arg(qs(name)), QString(), QString(), QString(),
         QStringLiteral("完成")},
        "#FFFFFF");
  }
}

// Shows one meter's result and enters it in the counts, so it has to be called once per test.
// Position 0 stands for a meter tested outside a rig: no position is named and no rig cell is
// painted.
void PlanPage::showVerdict(const MeterTest& t) {
  verdict_->setText(t.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
  verdict_->setStyleSheet(QStringLiteral("font-size: 56px; font-weight: bold; color: white; background: %1;")
                              .arg(QLatin1String(t.passed ? kPass : kFail)));
  QString text = QStringLiteral("表号 %1").arg(qs(t.meter));
  if (t.position) text += QStringLiteral("  位置 %1").arg(t.position);
  if (t.retest) text += QStringLiteral("  (重测)");
  if (!t.passed) text += QStringLiteral("\n失败步骤：%1  %2").arg(qs(t.failingStep)).arg(qs(t.failingValue));
  failing_->setText(text);
  if (t.position) paintRig(t.position, t.passed ? kPass : kFail);
  // The first-pass yield counts first tests only.
  if (t.retest) {
    ++retests_;
  } else {
    ++firstTests_;
    if (t.passed) ++firstPasses_;
  }
  // Entered only after the test, as the mere presence of a number makes its next test a retest,
  // whether it passed or not.
  tested_[t.meter] = t.passed;
  updateYield();
}

// Before the first test the yield shows 0.0 instead of dividing by zero. With 8 first tests and 7
// passes it is 87.5; retests change neither number.
void PlanPage::updateYield() {
  const double yield = firstTests_ ? 100.0 * firstPasses_ / firstTests_ : 0.0;
  yield_->setText(QStringLiteral("首测 %1  首次通过 %2  首次通过率 %3%  重测 %4")
                      .arg(firstTests_)
                      .arg(firstPasses_)
                      .arg(yield, 0, 'f', 1)
                      .arg(retests_));
}

// Tests one meter and returns when it is done. runner_ points to a local object, so it is set back
// to null before that object goes.
void PlanPage::runOne(const Plan& plan, const std::string& meter) {
  if (showModelPage) showModelPage(plan.tab);
  PlanRunner runner(f_, plan);
  runner_ = &runner;
  steps_->setRowCount(0);
  verdict_->setText(QStringLiteral("…"));
  verdict_->setStyleSheet(QStringLiteral("font-size: 56px; font-weight: bold; background: %1;").arg(QLatin1String(kRunning)));
  failing_->setText(QStringLiteral("表号 %1").arg(qs(meter)));
  runner.onStepStart = [this](const MeterTest& t, int i) {
    showStep(t, i, "running");
    settle();
  };
  runner.onStepDone = [this](const MeterTest& t, int i, bool) {
    showStep(t, i, nullptr);
    settle();
  };
  // Asked before the run, because showVerdict enters this meter in tested_ afterwards.
  const bool retest = tested_.count(meter) != 0;
  const MeterTest t = runner.runMeter(meter, 0, retest);
  runner_ = nullptr;
  showVerdict(t);
  meter_->clear();
  meter_->setFocus();
}

// Tests the rig's meters in one call of the runner. Unlike runOne, which shows the result runMeter
// returns, it gets each meter's verdict through a listener on the window model while the run goes
// on.
void PlanPage::runRig(const Plan& plan, const std::vector<std::string>& numbers) {
  if (showModelPage) showModelPage(plan.tab);
  PlanRunner runner(f_, plan);
  runner_ = &runner;
  for (int p = 1; p <= 25; ++p) paintRig(p, kUntested);
  int passed = 0, failed = 0;
  runner.onStepStart = [this](const MeterTest& t, int i) {
    // Step 0 means that the next meter begins: the table and the verdict of the one before are
    // cleared here, so they stay in view until then.
    if (i == 0) {
      steps_->setRowCount(0);
      verdict_->setText(QStringLiteral("…"));
      verdict_->setStyleSheet(
          QStringLiteral("font-size: 56px; font-weight: bold; background: %1;").arg(QLatin1String(kRunning)));
      failing_->setText(QStringLiteral("表号 %1  位置 %2").arg(qs(t.meter)).arg(t.position));
      paintRig(t.position, kRunning);
    }
    showStep(t, i, "running");
    settle();
  };
  runner.onStepDone = [this](const MeterTest& t, int i, bool) {
    showStep(t, i, nullptr);
    settle();
  };
  // A rig's meter is a retest when tested before in this run, as one at a time.
  runner.retestOf = [this](const std::string& meter) { return tested_.count(meter) != 0; };
  // The listener is remembered by its place in the list, as an iterator or reference could turn
  // invalid if the list grows during the run.
  const std::size_t listener = f_.meterTestListeners.size();
  f_.meterTestListeners.emplace_back([&](const MeterTest& t) {
    showVerdict(t);
    (t.passed ? passed : failed)++;
    settle();
  });
  runner.runRig(numbers);
  // The listener refers to passed and failed, which end with this call, so it is replaced by one
  // that does nothing. Its slot stays, which keeps the places of the other listeners.
  f_.meterTestListeners[listener] = [](const MeterTest&) {};
  runner_ = nullptr;
  // The summary is shown as an error as soon as one meter has failed.
  say(QStringLiteral("测试架完成：%1 通过，%2 失败").arg(passed).arg(failed), failed > 0);
  meter_->clear();
  meter_->setFocus();
}

}  // namespace velmora
