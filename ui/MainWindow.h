#pragma once
// The station's one window: the forms of the window and of its pages,
// fonts and colours, bound to the window model.
#include <QWidget>

class QTabWidget;
#include <memory>

namespace velmora {

class TFrmMain;
class Binder;
class ProductionRecord;
class RecordPage;
class PlanPage;
class FrameView;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // With a record, its page follows "通讯监视" as the last tab.
  explicit MainWindow(TFrmMain& f, ProductionRecord* record = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  Binder& binder() { return *binder_; }
  // Null without a record.
  RecordPage* recordPage() { return recordPage_; }
  // The test page "生产测试", the last tab.
  PlanPage* planPage() { return planPage_; }
  // The frame view, a sub-tab of "通讯监视" beside its memo (null when the
  // monitor's form has no memo).
  FrameView* frameView() { return frameView_; }
  QTabWidget* monitorTabs() { return frameTabs_; }
  // Shows the window in the middle of the screen.
  void showCentered();

 protected:
  // Closing runs the shut-down; the program ends once a send routine that
  // waits inside this event has come back.
  void closeEvent(QCloseEvent* event) override;

 private:
  void addPages(ProductionRecord* record);
  void applyFonts();
  void addFrameView(QTabWidget* tabs);

  TFrmMain& f_;
  Binder* binder_ = nullptr;
  RecordPage* recordPage_ = nullptr;
  PlanPage* planPage_ = nullptr;
  FrameView* frameView_ = nullptr;
  QTabWidget* frameTabs_ = nullptr;
};

}  // namespace velmora
