/*
 * Loads pairs of files from a folder, hex bytes in one and key=value lines in the other, into
 * GoldenFrame records, and compares the expected values with a window's controls and state.
 * loadGoldenFrames first collects and sorts the frame paths, then parses each pair, and throws on
 * the first fault it meets. compareWithWindow instead gathers its findings as text lines, so one
 * run shows every mismatch of a frame.
 */
#include "tests/support/GoldenFrames.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>


namespace velmora::test {

namespace {

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // An empty file marks only the string stream as failed, so it comes back as an empty string,
  // which loadGoldenFrames then rejects.
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return text.str();
}

std::string withoutComment(const std::string& line) {
  // With no '#', find gives npos and substr keeps the whole line. "  68 AA # head" becomes "68
  // AA".
  std::string s = line.substr(0, line.find('#'));
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  const auto first = s.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string flag(bool v) { return v ? "1" : "0"; }

}  // namespace

const std::string& GoldenFrame::value(const std::string& key) const {
  // The first of several equal keys wins here, while compareWithWindow checks each of them. The
  // returned reference points into expected and lasts only while that vector is unchanged.
  for (const auto& [k, v] : expected) {
    if (k == key) return v;
  }
  throw std::runtime_error(name + ".expected has no " + key);
}

std::string GoldenFrame::valueOr(const std::string& key, const std::string& otherwise) const {
  for (const auto& [k, v] : expected) {
    if (k == key) return v;
  }
  return otherwise;
}

std::string goldenFolder(const std::string& protocol, GoldenKind kind) {
  return std::string(VELMORA_SOURCE_DIR) + "/tests/" + protocol + (kind == GoldenKind::Taken ? "/frames" : "/refused");
}

std::vector<GoldenFrame> loadGoldenFrames(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> frames;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() == ".frame") frames.push_back(path);
    // An expected file whose frame is gone would check nothing.
    if (path.extension() == ".expected" && !fs::exists(fs::path(path).replace_extension(".frame"))) {
      throw std::runtime_error("missing " + fs::path(path).replace_extension(".frame").string());
    }
  }
  // A failed open or increment ends the loop through ec, so without this check a partly read
  // folder would pass for a complete one.
  if (ec) throw std::runtime_error("cannot list " + folder + ": " + ec.message());
  if (frames.empty()) throw std::runtime_error("no golden frame in " + folder);
  std::sort(frames.begin(), frames.end());

  std::vector<GoldenFrame> out;
  for (const fs::path& path : frames) {
    GoldenFrame g;
    g.name = path.stem().string();
    std::string hex;
    // The added space keeps the last byte of one line apart from the first byte of the next.
    for (const std::string& line : linesOf(readWhole(path))) hex += withoutComment(line) + " ";
    if (!parseHexText(hex, g.bytes) || g.bytes.empty()) throw std::runtime_error("bad hex in " + path.string());

    fs::path expectedPath = path;
    expectedPath.replace_extension(".expected");
    if (!fs::exists(expectedPath)) throw std::runtime_error("missing " + expectedPath.string());
    for (const std::string& raw : linesOf(readWhole(expectedPath))) {
      // Values may hold '#' only where the comment is on a line of its own.
      const std::string line = raw.rfind('#', 0) == 0 ? std::string() : raw;
      if (line.empty() || line == "\r") continue;
      // The split is at the first '=', so "lblValue.caption=a=b" gives the value "a=b". Spaces
      // around '=' stay part of the key and the value; only a trailing carriage return is removed.
      const auto eq = line.find('=');
      if (eq == std::string::npos) throw std::runtime_error("no '=' in " + expectedPath.string() + ": " + line);
      std::string value = line.substr(eq + 1);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      g.expected.emplace_back(line.substr(0, eq), value);
    }
    if (g.expected.empty()) throw std::runtime_error("nothing expected in " + expectedPath.string());
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<std::string> compareWithWindow(const GoldenFrame& frame, const TFrmMain& f) {
  std::vector<std::string> mismatches;
  for (const auto& [key, want] : frame.expected) {
    if (key.rfind("frame.", 0) == 0) continue;
    std::string got;
    bool known = true;
    if (key == "@AnswerOk") {
      got = flag(f.state.AnswerOk);
    } else if (key == "@Verdict") {
      got = verdictName(f.state.Exchange.verdict);
    } else if (key == "@PreambleSeen") {
      got = flag(f.state.PreambleSeen);
    } else {
      // "edtAddress.text" splits into control edtAddress and property text. A key without a dot
      // leaves c null and ends as unknown.
      const auto dot = key.find('.');
      const Control* c = dot == std::string::npos ? nullptr : f.find(key.substr(0, dot));
      const std::string prop = dot == std::string::npos ? "" : key.substr(dot + 1);
      if (c && prop == "caption") got = c->caption();
      else if (c && prop == "text") got = c->text();
      else known = false;
    }
    if (!known) mismatches.push_back(frame.name + ": unknown key " + key);
    else if (got != want) mismatches.push_back(frame.name + ": " + key + " is \"" + got + "\", expected \"" + want + "\"");
  }
  return mismatches;
}

}  // namespace velmora::test
