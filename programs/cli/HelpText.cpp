/*
 * Composes the help of the runner and of the window from the tables in CommandLine.cpp, so both
 * describe an option in the same words. The window's text filters the option table, while the
 * runner's prints it whole and adds the steps, the properties and the run-state names. Two local
 * helpers do the layout: one sets a form beside its wrapped text, the other fills lines with
 * names.
 */
#include "programs/cli/HelpText.h"

#include <algorithm>
#include <sstream>

#include "programs/cli/CommandLine.h"
#include "programs/cli/StepParser.h"
#include "programs/cli/StepText.h"

namespace velmora::cli {

namespace {

constexpr std::size_t kWidth = 100;
constexpr std::size_t kTextColumn = 20;

// "  FORM   text", the text wrapped at word breaks under its first column.
void entries(std::ostream& out, const std::vector<HelpEntry>& list) {
  for (const HelpEntry& e : list) {
    std::string line = "  " + std::string(e.form);
    // Pads the form to column 20, or by one space when it is longer: "  --port NAME" has 13
    // characters and gets 7 spaces, while a line of 25 would grow to 26.
    line.resize(std::max(line.size() + 1, kTextColumn), ' ');
    std::istringstream words(e.text);
    bool first = true;
    for (std::string word; words >> word; first = false) {
      // The 1 is the space before the word: at 95 characters a word of 4 still fits (100), a word
      // of 5 starts a new line. The first word stays beside its form whatever its length.
      if (!first && line.size() + 1 + word.size() > kWidth) {
        out << line << '\n';
        line = std::string(kTextColumn, ' ') + word;
        continue;
      }
      if (!first) line += ' ';
      line += word;
    }
    out << line << '\n';
  }
}

// Names in lines of at most about 100 columns, indented.
void names(std::ostream& out, const std::vector<std::string>& list) {
  std::string line = "   ";
  for (const std::string& n : list) {
    if (line.size() + n.size() + 1 > kWidth) {
      out << line << '\n';
      line = "   ";
    }
    line += ' ' + n;
  }
  // Writes the last, unfinished line; for an empty list that is just the three spaces of the
  // indent.
  out << line << '\n';
}

}  // namespace

std::string windowHelpText() {
  // These must equal the `form` texts in optionHelp() letter for letter: a form reworded there
  // drops out of the window's help without an error. The order printed is that of optionHelp(),
  // not of this list.
  static const std::vector<std::string> forms = {"--port NAME", "--home DIR", "--record FILE", "--trace FILE", "--sim", "--help",
                                                 "--version"};
  std::vector<HelpEntry> list;
  for (const HelpEntry& e : optionHelp()) {
    if (std::find(forms.begin(), forms.end(), e.form) != forms.end()) list.push_back(e);
  }
  std::ostringstream out;
  out << windowUsageText()
      << "The station's window. Without options it keeps its settings, history and production record\n"
      << "where the last start kept them.\n\noptions:\n";
  entries(out, list);
  out << "\nexit status: 0 closed; 2 an option not understood; 128 + N stopped by signal N.\n";
  return out.str();
}

std::string helpText(const TFrmMain& f) {
  std::ostringstream out;
  out << usageText()
      << "Runs the station's window model without a window: the start-up, each step in order, the shut-down.\n"
      << "\noptions:\n";
  entries(out, optionHelp());
  out << "\nsteps (NAME is a control's name; velmora-cli --controls lists them):\n";
  entries(out, stepHelp());
  out << "\nproperties of show:NAME.PROP (interval: timers only):\n";
  names(out, stepProperties());
  out << "\nrun-state values of show:@NAME:\n";
  names(out, runStateNames(f));
  out << "\nMessage boxes print as \"box: TITLE: TEXT\"; a control the operator could not use prints \"refused: NAME\".\n"
      << "\nexit status: 0 done; 2 an option or step not understood; 3 the port could not be opened (the\n"
      << "reason is on the error stream); 128 + N stopped by signal N.\n"
      << "\nplan FILE [--meter NUMBER] runs a test plan once: on the meter NUMBER (the plan's scan pattern\n"
      << "applies; without it, the page's address box), or on each checked position of the list when the\n"
      << "list mode is on. One line per meter: PASS or FAIL, position, number and, for a FAIL, the failing\n"
      << "step and what it measured. Exit status 0 every meter passed, 1 one failed, 2 a plan file it\n"
      << "cannot use (FILE:LINE: what is wrong).\n";
  return out.str();
}

}  // namespace velmora::cli
