#pragma once
// Pairs every control of the window model with the widget of the same
// object name, draws the widgets from the model whenever it changed, and
// hands the operator's input to the model's handlers as an operator's action.
#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;
class QWidget;

namespace velmora {

class TFrmMain;
class Control;

class Binder : public QObject {
  Q_OBJECT

 public:
  Binder(TFrmMain& f, QWidget* window);
  ~Binder() override;

  // Draws the controls that changed since the last draw (all of them after a
  // change that names no control); runs once the event loop is reached after
  // the model's change notices, and after each input it forwarded.
  void refresh();
  // How many bindings the draws so far have drawn, for the benchmarks.
  std::uint64_t drawnBindings() const { return drawnBindings_; }

  // The object that shows the control (a widget, a menu or a menu action).
  QObject* objectFor(const std::string& name) const;
  // Controls that should have an object on the window but have none (or one
  // of a class that cannot show them). Timers have none by nature.
  const std::vector<std::string>& unbound() const { return unbound_; }
  // The popup menu built for a menu control.
  QMenu* menu(const std::string& name) const;

  struct Binding;

 private:
  void bindMenus(QWidget* window);
  std::unique_ptr<Binding> makeBinding(Control& c, QObject* object);
  void serveFocus();
  void noteChanged(const Control* changed);

  TFrmMain& f_;
  QWidget* window_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::map<std::string, QObject*> objects_;
  std::map<std::string, QMenu*> menus_;
  std::vector<std::string> unbound_;
  std::unordered_map<const Control*, Binding*> byControl_;
  // Bindings whose control changed since the last draw, each once.
  std::vector<Binding*> changed_;
  bool allChanged_ = true;
  std::uint64_t drawnBindings_ = 0;
  std::uint64_t servedFocus_ = 0;
  bool redrawQueued_ = false;
};

}  // namespace velmora
