/*
 * Puts the Dialogs interface on Qt boxes over a parent widget that can be set after construction.
 */
#pragma once
// Message, confirmation and error boxes as QMessageBox.
#include <QPointer>
#include <QWidget>

#include "platform/Dialogs.h"

namespace velmora {

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  void error(const std::string& title, const std::string& text) override;
  bool confirm(const std::string& title, const std::string& text) override;
  void warning(const std::string& title, const std::string& text) override;

 private:
  // Turns null when the widget is destroyed, so a later box opens without a parent.
  QPointer<QWidget> parent_;
};

}  // namespace velmora
