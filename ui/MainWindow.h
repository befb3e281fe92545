#pragma once
// The station's one window: the forms of the window and of its pages,
// fonts and colours, bound to the window model.
#include <QWidget>
#include <memory>

namespace velmora {

class TFrmMain;
class Binder;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(TFrmMain& f, QWidget* parent = nullptr);
  ~MainWindow() override;

  Binder& binder() { return *binder_; }
  // Shows the window in the middle of the screen.
  void showCentered();

 protected:
  // Closing runs the shut-down; the program ends once a send routine that
  // waits inside this event has come back.
  void closeEvent(QCloseEvent* event) override;

 private:
  void addPages();
  void applyFonts();

  TFrmMain& f_;
  Binder* binder_ = nullptr;
};

}  // namespace velmora
