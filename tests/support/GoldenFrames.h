#pragma once
// Golden frames: real request or answer bytes kept as files beside what the
// page must show for them. In a protocol's folder tests/<protocol>/,
// frames/ holds the frames the page must take and refused/ the frames its
// decoder must not accept (a bad check, another slave, noise). NAME.frame
// holds the bytes as hex text and NAME.expected holds "key=value" lines
// ("#" starts a comment in both). A frame without its expected file, an
// expected file without its frame, an unreadable file or bad hex is an
// error, never a case that silently passes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/FrmMain.h"
#include "platform/Bytes.h"

namespace velmora::test {

struct GoldenFrame {
  std::string name;
  Bytes bytes;
  std::vector<std::pair<std::string, std::string>> expected;  // in file order

  // The value of key; throws std::runtime_error when the file lacks it.
  const std::string& value(const std::string& key) const;
  // The value of key, or otherwise when the file lacks it.
  std::string valueOr(const std::string& key, const std::string& otherwise) const;
  // "frame.kind": "answer" unless the file says "request".
  std::string kindOf() const { return valueOr("frame.kind", "answer"); }
};

// Which folder a golden frame comes from.
enum class GoldenKind {
  Taken,    // frames/: the page takes it (or, "frame.kind=request", writes it)
  Refused,  // refused/: the decoder must not accept it
};

// A protocol's folder of golden frames in the source tree.
std::string goldenFolder(const std::string& protocol, GoldenKind kind = GoldenKind::Taken);

// Every NAME.frame of folder in name order, each with its expected values.
// Throws std::runtime_error naming the file at fault, and when the folder
// holds no frame at all.
std::vector<GoldenFrame> loadGoldenFrames(const std::string& folder);

// Compares the expected values that name a control of the window
// ("lblValue.caption", "edtAddress.text", "edtR.text"), a run-state flag
// ("@AnswerOk", "@PreambleSeen") or the verdict of the last exchange
// ("@Verdict": answered, refused, timeout, corrupt ...), and returns one line
// per mismatch; a key naming no control is a mismatch too. Keys starting
// with "frame." are left to the protocol's test.
std::vector<std::string> compareWithWindow(const GoldenFrame& frame, const TFrmMain& f);

// What a protocol's golden test supplies. Station is a fresh station on the
// protocol's page for each frame, with f() giving its window.
template <class Station>
struct GoldenHook {
  // Puts the frame on the line: as the answer to the request it belongs to,
  // or, for "frame.kind=request", runs the command that must write it.
  std::function<void(Station&, const GoldenFrame&)> run;
  // The "frame." keys only this protocol knows, one line per mismatch.
  std::function<std::vector<std::string>(Station&, const GoldenFrame&)> readBack;
};

// Runs every frame of the protocol's frames/ and refused/ folders through
// the hook and compares the window with its expected file. A frame of
// frames/ must be accepted (a request must be written), one of refused/
// must not.
template <class Station>
void runGoldenFrames(const std::string& protocol, const GoldenHook<Station>& hook) {
  for (const GoldenKind kind : {GoldenKind::Taken, GoldenKind::Refused}) {
    for (const GoldenFrame& frame : loadGoldenFrames(goldenFolder(protocol, kind))) {
      SCOPED_TRACE((kind == GoldenKind::Taken ? "frames/" : "refused/") + frame.name);
      Station st;
      hook.run(st, frame);
      const TFrmMain& f = st.f();
      for (const std::string& mismatch : compareWithWindow(frame, f)) ADD_FAILURE() << mismatch;
      if (hook.readBack) {
        for (const std::string& mismatch : hook.readBack(st, frame)) ADD_FAILURE() << mismatch;
      }
      if (kind == GoldenKind::Refused) {
        EXPECT_FALSE(f.state.AnswerOk) << "the decoder accepted a refused frame";
      } else if (frame.kindOf() != "request") {
        EXPECT_TRUE(f.state.AnswerOk) << "the decoder did not accept the frame";
      }
    }
  }
}

}  // namespace velmora::test
