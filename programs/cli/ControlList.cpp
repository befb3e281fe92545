/*
 * Prints the window's controls as tab-separated lines and resolves a page given as text to its
 * tab. Which page a control belongs to is worked out from its chain of parents, so each page
 * section scans the whole control list and keeps what lies on that page.
 */
#include "programs/cli/ControlList.h"

#include <ostream>

#include "model/FrmMain.h"
#include "programs/cli/CommandLine.h"
#include "programs/cli/StepText.h"

namespace velmora::cli {

using namespace text;

namespace {

// The page a control sits on, or nullptr for the window's own controls.
const Control* pageOf(const Control& c) {
  // The walk starts at the control itself, so a page counts as lying on itself.
  for (const Control* p = &c; p; p = p->parent()) {
    if (p->kind() == ControlKind::Page) return p;
  }
  return nullptr;
}

bool choosesByIndex(const Control& c) {
  switch (c.kind()) {
    case ControlKind::RadioGroup:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::CheckList:
      return true;
    default:
      return false;
  }
}

void line(const Control& c, std::ostream& out) {
  out << c.name() << '\t' << kindName(c.kind()) << '\t' << oneLine(c.caption());
  if (choosesByIndex(c) && !c.items().empty()) {
    out << '\t';
    // The index counts from 0, as NAME=VALUE expects it: two items print as 0=Off|1=On.
    for (std::size_t i = 0; i < c.items().size(); ++i) out << (i ? "|" : "") << i << '=' << oneLine(c.items()[i]);
  }
  out << '\n';
}

void listPage(const TFrmMain& f, const Control& page, std::ostream& out) {
  line(page, out);
  for (const Control* c : f.controls()) {
    // The page was already printed as the first line of its section, so it is skipped here.
    if (c != &page && pageOf(*c) == &page) line(*c, out);
  }
}

int tabOf(const TFrmMain& f, const std::string& page) {
  if (auto tab = tabNamed(f, page)) return *tab;
  std::string names;
  for (int i = 0; i < f.tabCount(); ++i) names += (i ? " " : "") + f.page(i)->name();
  throw UsageError("unknown page: " + page + " (a tab 0 to " + std::to_string(f.tabCount() - 1) + " or one of " + names +
                   ")");
}

}  // namespace

std::optional<int> tabNamed(const TFrmMain& f, const std::string& page) {
  // The range is tested before the narrowing cast; a number outside it is still tried as a page
  // name.
  if (auto n = parseInt(page); n && *n >= 0 && *n < f.tabCount()) return static_cast<int>(*n);
  for (int i = 0; i < f.tabCount(); ++i) {
    if (f.page(i) && f.page(i)->name() == page) return i;
  }
  return std::nullopt;
}

void listControls(const TFrmMain& f, const std::string& page, std::ostream& out) {
  if (!page.empty()) {
    // tabOf throws before the first line is written, so an unknown page leaves no partial list.
    listPage(f, *f.page(tabOf(f, page)), out);
    return;
  }
  out << "# window\n";
  for (const Control* c : f.controls()) {
    if (!pageOf(*c)) line(*c, out);
  }
  for (int i = 0; i < f.tabCount(); ++i) {
    out << "# tab " << i << ' ' << f.page(i)->name() << '\n';
    listPage(f, *f.page(i), out);
  }
}

}  // namespace velmora::cli
