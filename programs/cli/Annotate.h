#pragma once
// `velmora-cli annotate [--request|--answer] PAGE HEX...`: a frame's fields
// as the page describes them, one per line (name, bytes, value, and ok or
// bad for a check), then whether the page takes the frame and, when not,
// why. For a frame from a customer's e-mail: no port is opened.
#include <ostream>
#include <string>
#include <vector>

namespace velmora {
class TFrmMain;
}

namespace velmora::cli {

inline constexpr int kExitRefused = 1;

// 0: the page takes the frame; 1: it refuses it; 2: no such page, no hex.
int runAnnotate(const TFrmMain& f, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
