/*
 * Explains one frame from the words of the `annotate` command. The options are picked out first,
 * then the page is looked up, then the other words are parsed as the frame. Too few words, a page
 * that is not found or unreadable bytes end the run with kExitUsage while `out` is still
 * untouched. The page's own annotate function supplies the fields and the verdict, and the verdict
 * sets the exit status.
 */
#include "programs/cli/Annotate.h"

#include <algorithm>
#include <cctype>

#include "model/FrmMain.h"
#include "programs/cli/CommandLine.h"

namespace velmora::cli {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The page by its name (ts645) or its tab index, as --controls takes it.
const ProtocolPage* pageNamed(const TFrmMain& f, const std::string& name) {
  for (const ProtocolPage& p : f.pages) {
    // An entry without a page control is skipped, since its name could not be asked for.
    if (p.page && lower(p.page->name()) == lower(name)) return &p;
  }
  // all_of is true for an empty string, so the empty test keeps std::stoi from being called
  // without digits, where it throws.
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return f.pageForTab(std::stoi(name));
  }
  return nullptr;
}

std::string pageNames(const TFrmMain& f) {
  std::string names;
  for (const ProtocolPage& p : f.pages) {
    if (p.page) names += (names.empty() ? "" : ", ") + p.page->name();
  }
  return names;
}

}  // namespace

int runAnnotate(const TFrmMain& f, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  FrameDirection direction = FrameDirection::Either;
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    if (a == "--request") direction = FrameDirection::Request;
    else if (a == "--answer") direction = FrameDirection::Answer;
    else rest.push_back(a);
  }
  if (rest.size() < 2) {
    err << "velmora-cli: annotate needs a page and the frame's bytes\n" << usageText();
    return kExitUsage;
  }
  const ProtocolPage* page = pageNamed(f, rest[0]);
  if (!page) {
    err << "velmora-cli: no page " << rest[0] << " (pages: " << pageNames(f) << ")\n";
    return kExitUsage;
  }
  std::string text;
  // Joining with spaces makes one quoted argument "68 01" and the two words 68 01 the same text
  // for the parser.
  for (std::size_t i = 1; i < rest.size(); ++i) text += rest[i] + " ";
  Bytes frame;
  if (!parseHexText(text, frame) || frame.empty()) {
    err << "velmora-cli: not hexadecimal bytes: " << text << '\n';
    return kExitUsage;
  }
  FrameAnnotation a;
  if (page->annotate) {
    a = page->annotate(frame, direction);
  } else {
    a.why = "本页没有帧说明";
    completeAnnotation(a, frame.size());
  }
  for (const FrameField& field : a.fields) out << fieldLine(frame, field) << '\n';
  if (a.accepted) {
    out << "accepted\n";
    return kExitOk;
  }
  out << "refused: " << a.why << '\n';
  return kExitRefused;
}

}  // namespace velmora::cli
