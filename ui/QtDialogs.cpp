/*
 * Shows modal message boxes through one helper that blocks until the box is closed and returns the
 * button chosen.
 */
#include "ui/QtDialogs.h"

#include <QMessageBox>

namespace velmora {

namespace {

int showBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), buttons, parent);
  box.setDefaultButton(defaultButton);
  return box.exec();
}

}  // namespace

void QtDialogs::error(const std::string& title, const std::string& text) {
  showBox(parent_, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

// Cancel is the default button, so Enter does not confirm by accident. Closing the box or pressing
// Escape also counts as Cancel, and just Ok gives true.
bool QtDialogs::confirm(const std::string& title, const std::string& text) {
  return showBox(parent_, QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtDialogs::warning(const std::string& title, const std::string& text) {
  showBox(parent_, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace velmora
