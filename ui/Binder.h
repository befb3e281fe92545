#pragma once
// Pairs every control of the window model with the widget of the same
// object name, draws the widgets from the model whenever it changed, and
// hands the operator's input to the model's handlers as an operator's action.
#include <QObject>
#include <map>
#include <memory>
#include <string>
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

  // Draws what changed since the last draw; runs once the event loop is
  // reached after the model's change notices, and after each input it forwarded.
  void refresh();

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

  TFrmMain& f_;
  QWidget* window_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::map<std::string, QObject*> objects_;
  std::map<std::string, QMenu*> menus_;
  std::vector<std::string> unbound_;
  std::uint64_t drawnRevision_;
  std::uint64_t servedFocus_ = 0;
  bool redrawQueued_ = false;
};

}  // namespace velmora
