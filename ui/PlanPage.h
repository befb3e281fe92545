#pragma once
// The test page "生产测试" after the record page: a test plan run meter by
// meter, keyboard first. The meter's number is typed or scanned (a scanner
// types like a keyboard and ends with Enter); Enter starts the next meter,
// or the rig when the list mode is on, Esc stops. Each step shows its
// measured value, limits and outcome while it runs; a large PASS or FAIL
// names the first failing step; the rig's 25 positions are coloured by
// verdict. A meter tested before in this run is a retest; the first-pass
// yield counts first tests only.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/MeterTest.h"
#include "station/Plan.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QCheckBox;

namespace velmora {

class TFrmMain;
class PlanRunner;

class PlanPage : public QWidget {
  Q_OBJECT

 public:
  explicit PlanPage(TFrmMain& f, QWidget* parent = nullptr);
  ~PlanPage() override;

  // The plan file; read again at each start (never during a rig).
  void setPlanFile(const QString& path);
  // Before a run the window shows the plan's page in the model, then this
  // page again (the window's tabs follow the model's page).
  std::function<void(int tab)> showModelPage;
  // The operator's Enter with the number box's text: one meter, the rig, or
  // the next of the rig's scans.
  void enterPressed();
  // Esc: the test under way stops after its step.
  void escPressed();
  bool running() const { return runner_ != nullptr; }

  QLineEdit& meterBox() { return *meter_; }
  QLabel& verdict() { return *verdict_; }
  QLabel& message() { return *message_; }
  QLabel& yield() { return *yield_; }
  QTableWidget& steps() { return *steps_; }
  QLabel& rigCell(int position) { return *rig_[static_cast<std::size_t>(position - 1)]; }
  QCheckBox& scanEach() { return *scanEach_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::optional<Plan> load();
  void runOne(const Plan& plan, const std::string& meter);
  void runRig(const Plan& plan, const std::vector<std::string>& numbers);
  void showPlan(const Plan& plan);
  void showStep(const MeterTest& test, int stepIndex, const char* state);
  void showVerdict(const MeterTest& test);
  void paintRig(int position, const char* color);
  void say(const QString& text, bool error);
  void openClicked();
  void updateYield();
  void settle();

  TFrmMain& f_;
  QString planFile_;
  QLabel* planName_;
  QLabel* planPath_;
  QPushButton* open_;
  QLineEdit* meter_;
  QCheckBox* scanEach_;
  QLabel* message_;
  QTableWidget* steps_;
  QLabel* verdict_;
  QLabel* failing_;
  QLabel* yield_;
  std::vector<QLabel*> rig_;
  PlanRunner* runner_ = nullptr;
  std::map<std::string, bool> tested_;  // meter number -> passed its last test
  int firstTests_ = 0, firstPasses_ = 0, retests_ = 0;
  std::vector<std::string> scans_;  // the rig's numbers scanned so far
  std::vector<std::string> stepNames_;
};

}  // namespace velmora
