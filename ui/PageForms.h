#pragma once
// The pages' Designer forms, found by the name of their page control: every
// form ui/forms/Ts*.ui is one tab, whose root widget carries that name.
#include <QString>

class QWidget;

namespace velmora {

// A new widget built from the form of the page named, or null without one.
QWidget* makePageForm(const QString& pageName);

}  // namespace velmora
