#pragma once
// Golden frames: real request or answer bytes kept as files beside the
// decoded fields they must give. In a protocol's folder
// tests/<protocol>/frames/, NAME.frame holds the bytes as hex text and
// NAME.expected holds "key=value" lines ("#" starts a comment in both).
// A frame without its expected file, an unreadable file or bad hex is an
// error, never a case that silently passes.
#include <string>
#include <utility>
#include <vector>

#include "platform/Bytes.h"

namespace velmora {
class TFrmMain;
}

namespace velmora::test {

struct GoldenFrame {
  std::string name;
  Bytes bytes;
  std::vector<std::pair<std::string, std::string>> expected;  // in file order

  // The value of key; throws std::runtime_error when the file lacks it.
  const std::string& value(const std::string& key) const;
};

// The frames folder of a protocol in the source tree.
std::string goldenFolder(const std::string& protocol);

// Every NAME.frame of folder in name order, each with its expected values.
// Throws std::runtime_error naming the file at fault, and when the folder
// holds no frame at all.
std::vector<GoldenFrame> loadGoldenFrames(const std::string& folder);

// Compares the expected values that name a control of the window
// ("lblValue.caption", "edtAddress.text", "edtR.text") or a run-state flag
// ("@AnswerOk", "@PreambleSeen"), and returns one line per mismatch; a key
// naming no control is a mismatch too. Keys starting with "frame." are
// left to the test.
std::vector<std::string> compareWithWindow(const GoldenFrame& frame, const TFrmMain& f);

}  // namespace velmora::test
