#pragma once
// What the window program and the headless runner do alike with their
// command line before the start-up.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
class TFrmMain;
struct SettingsLocation;
}  // namespace velmora

namespace velmora::cli {

// The words after the program name (the toolkit has already taken its own).
std::vector<std::string> argumentsOf(int argc, char** argv);
// Says on the error stream when the settings live in the per-user folder.
void reportSettingsLocation(std::ostream& err, const char* program, const SettingsLocation& location);
// --port NAME is put into the port list and chosen before the first opening;
// "sim" in any case names the simulated meter line.
void choosePortBeforeFirstOpen(TFrmMain& f, const std::optional<std::string>& port);

}  // namespace velmora::cli
