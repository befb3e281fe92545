#pragma once
// The system calls under StdFileSystem's whole-file replacement, one source
// per system (StdFileWrite_posix.cpp, StdFileWrite_win.cpp).
#include <filesystem>
#include <string>

namespace velmora::filewrite {

// Creates or truncates the file and writes the bytes exactly as given (no
// line-end translation), then waits until they are on disk.
bool writeAllAndSync(const std::filesystem::path& path, const std::string& content);
// Puts the temporary file in the target's place, replacing the target, and
// makes the change durable. On failure the temporary file is left for the
// caller to remove.
bool replaceWith(const std::filesystem::path& temp, const std::filesystem::path& target);
// Keeps the temporary names of two processes apart.
unsigned long processId();
// Whether a process with this number runs now (one that is not ours to
// signal or open counts as running).
bool processIsRunning(unsigned long pid);

}  // namespace velmora::filewrite
