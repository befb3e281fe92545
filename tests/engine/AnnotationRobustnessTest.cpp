// Every page's description of a frame takes any bytes (a frame from a
// customer's e-mail, noise on the line): it never reads past them and always
// accounts for each byte once, whatever the direction.
#include <gtest/gtest.h>

#include <random>

#include "station/Station.h"
#include "tests/support/GoldenAnnotations.h"
#include "tests/support/StationFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

TEST(AnnotationOfAnyBytes, EveryPageDescribesEachByteOnceAndNeverMore) {
  Station st;
  st.show();
  std::mt19937 random(20270104);
  int described = 0;
  for (const ProtocolPage& page : st.f().pages) {
    if (!page.annotate) continue;
    SCOPED_TRACE(page.page->name());
    // The bytes each page starts its frames with, so that the random frames
    // reach past the pages' first checks.
    const Bytes heads[] = {{}, {0x68}, {0xFE, 0xFE, 0xFE, 0x68}, {'S', 'S', 'S', 'S', 'B'}, {'B', 'B', 'B', 'B', 'S'},
                           {0xBB}, {0x01, 0x03}, {0x00, 0x03, 0x00}, {0x10}, {0x68, 0x03, 0x03, 0x68}};
    for (int i = 0; i < 4000; ++i) {
      Bytes frame = heads[static_cast<std::size_t>(i) % std::size(heads)];
      const std::size_t more = random() % 64;
      for (std::size_t k = 0; k < more; ++k) {
        // Small values often: lengths and counts that point inside the frame.
        frame.push_back(static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 16 : random() % 256));
      }
      for (const FrameDirection d : {FrameDirection::Request, FrameDirection::Answer, FrameDirection::Either}) {
        const FrameAnnotation a = page.annotate(frame, d);
        expectCoversEveryByte(a, frame.size());
        if (!a.accepted) {
          EXPECT_FALSE(a.why.empty());
        }
        if (::testing::Test::HasFailure()) {
          ADD_FAILURE() << "frame " << hexText(frame);
          return;
        }
        ++described;
      }
    }
  }
  EXPECT_GT(described, 0);
}

TEST(AnnotationOfAnyBytes, CompleteAnnotationCutsOverlapsAndFillsGaps) {
  FrameAnnotation a;
  a.fields = {{"b", 2, 4, "", FieldCheck::None, ""},
              {"a", 0, 3, "", FieldCheck::Ok, ""},   // overlaps b: keeps 0..1
              {"c", 9, 5, "", FieldCheck::None, ""},  // runs past the end: cut to 9
              {"d", 3, 1, "", FieldCheck::None, ""},  // wholly inside b: gone
              {"e", 0, 0, "", FieldCheck::None, ""}}; // empty: gone
  completeAnnotation(a, 10);
  std::string layout;
  for (const FrameField& f : a.fields) layout += f.name + std::to_string(f.start) + "+" + std::to_string(f.length) + " ";
  EXPECT_EQ(layout, "a0+2 b2+4 未识别6+3 c9+1 ");
  EXPECT_FALSE(a.accepted);
  EXPECT_EQ(a.why, "不是本页的帧");
}

}  // namespace
