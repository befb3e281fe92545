#pragma once
// The page's frame description against its golden frames: what the
// annotation says of a frame must be what the decoder shows for it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "model/FrameFields.h"
#include "tests/support/GoldenFrames.h"

namespace velmora::test {

inline FrameDirection goldenDirection(const GoldenFrame& frame) {
  return frame.kindOf() == "request" ? FrameDirection::Request : FrameDirection::Answer;
}

// The fields cover every byte once, in order.
inline void expectCoversEveryByte(const FrameAnnotation& a, std::size_t size) {
  std::size_t next = 0;
  for (const FrameField& f : a.fields) {
    EXPECT_EQ(f.start, next) << f.name;
    EXPECT_GT(f.length, 0u) << f.name;
    next = f.start + f.length;
  }
  EXPECT_EQ(next, size);
}

// Every frame of frames/ annotates as taken, without a "未识别" byte and
// without a failing check (but one of toleratedByDecoder, which the decoder
// does not hold a frame to), and each field that names a control carries the
// value the expected file gives that control. Each key of mustCover that the
// expected file holds must be carried by some field, so a value the
// annotation leaves out is found too; but not in the frames named in
// showsNothing, whose expected values are the boxes' own (an answer the page
// takes and shows nothing of).
// A page's description of one golden frame (with the page's settings that
// frame's file names, where the page reads frames by them).
using GoldenAnnotator = std::function<FrameAnnotation(const GoldenFrame& frame, const Bytes& bytes)>;

inline GoldenAnnotator byBytes(const FrameAnnotator& annotate) {
  return [annotate](const GoldenFrame& frame, const Bytes& bytes) { return annotate(bytes, goldenDirection(frame)); };
}

inline void expectGoldenFramesAnnotate(const std::string& protocol, const GoldenAnnotator& annotate,
                                       const std::set<std::string>& mustCover,
                                       const std::set<std::string>& showsNothing = {},
                                       const std::set<std::string>& toleratedByDecoder = {}) {
  for (const GoldenFrame& frame : loadGoldenFrames(goldenFolder(protocol, GoldenKind::Taken))) {
    SCOPED_TRACE("frames/" + frame.name);
    const FrameAnnotation a = annotate(frame, frame.bytes);
    expectCoversEveryByte(a, frame.bytes.size());
    EXPECT_TRUE(a.accepted) << a.why;
    std::set<std::string> carried;
    for (const FrameField& f : a.fields) {
      EXPECT_NE(f.name, kUnplacedField) << "bytes " << f.start << ".." << f.start + f.length - 1 << " unplaced";
      if (!toleratedByDecoder.count(f.name)) {
        EXPECT_NE(f.check, FieldCheck::Bad) << f.name << " " << f.value;
      }
      if (f.control.empty()) continue;
      carried.insert(f.control);
      for (const auto& [key, value] : frame.expected) {
        if (key == f.control) { EXPECT_EQ(f.value, value) << f.name << " against " << key; }
      }
    }
    for (const auto& [key, value] : frame.expected) {
      // An empty value is one the page clears, which no byte carries.
      if (mustCover.count(key) && !value.empty() && !showsNothing.count(frame.name)) {
        EXPECT_TRUE(carried.count(key)) << "no field carries " << key << "=" << value;
      }
    }
  }
}

// Every frame of refused/ is described to its last byte, and a frame the
// description refuses says why.
inline void expectRefusedFramesDescribed(const std::string& protocol, const GoldenAnnotator& annotate) {
  for (const GoldenFrame& frame : loadGoldenFrames(goldenFolder(protocol, GoldenKind::Refused))) {
    SCOPED_TRACE("refused/" + frame.name);
    const FrameAnnotation a = annotate(frame, frame.bytes);
    expectCoversEveryByte(a, frame.bytes.size());
    if (!a.accepted) {
      EXPECT_FALSE(a.why.empty());
    }
  }
}

// Each golden frame with each of its checks broken in turn (one byte of the
// check's field changed): that check shows as bad, and the page refuses the
// frame unless the check is one the decoder does not hold it to.
inline void expectBrokenChecksShowBad(const std::string& protocol, const GoldenAnnotator& annotate,
                                      const std::set<std::string>& toleratedByDecoder = {}) {
  int broken = 0;
  for (const GoldenFrame& frame : loadGoldenFrames(goldenFolder(protocol, GoldenKind::Taken))) {
    const FrameAnnotation good = annotate(frame, frame.bytes);
    for (const FrameField& check : good.fields) {
      if (check.check != FieldCheck::Ok) continue;
      SCOPED_TRACE("frames/" + frame.name + ", " + check.name + " at " + std::to_string(check.start));
      Bytes bad = frame.bytes;
      bad[check.start] ^= 0x01;
      const FrameAnnotation a = annotate(frame, bad);
      expectCoversEveryByte(a, bad.size());
      bool shown = false;
      for (const FrameField& f : a.fields) {
        if (f.check == FieldCheck::Bad && f.start <= check.start && check.start < f.start + f.length) shown = true;
      }
      EXPECT_TRUE(shown) << "the broken check is not shown as bad";
      if (!toleratedByDecoder.count(check.name)) {
        EXPECT_FALSE(a.accepted) << "a frame with a broken check is taken";
      }
      ++broken;
    }
  }
  EXPECT_GT(broken, 0) << "no golden frame of " << protocol << " has a check";
}

// The same for a page whose description reads the bytes alone.
inline void expectGoldenFramesAnnotate(const std::string& protocol, const FrameAnnotator& annotate,
                                       const std::set<std::string>& mustCover,
                                       const std::set<std::string>& showsNothing = {},
                                       const std::set<std::string>& toleratedByDecoder = {}) {
  ASSERT_TRUE(annotate) << "the page gives no description";
  expectGoldenFramesAnnotate(protocol, byBytes(annotate), mustCover, showsNothing, toleratedByDecoder);
}
inline void expectRefusedFramesDescribed(const std::string& protocol, const FrameAnnotator& annotate) {
  expectRefusedFramesDescribed(protocol, byBytes(annotate));
}
inline void expectBrokenChecksShowBad(const std::string& protocol, const FrameAnnotator& annotate,
                                      const std::set<std::string>& toleratedByDecoder = {}) {
  expectBrokenChecksShowBad(protocol, byBytes(annotate), toleratedByDecoder);
}

}  // namespace velmora::test
