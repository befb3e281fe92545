#pragma once
// FRM01 answers: BBH, a seven-byte block and a second copy of it. The copy
// is the only check; bytes before BBH and after the copy are tolerated.
#include <cstddef>
#include <cstdint>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

inline constexpr std::uint8_t kFrm01Start = 0xBB;
inline constexpr std::size_t kFrm01Block = 7;
inline constexpr std::size_t kFrm01AnswerLength = 1 + 2 * kFrm01Block;

// Where the answer stands in the work copy: accepted, or not (yet) there.
// The check starts at the first BBH; when the fourteen bytes behind it do
// not hold two equal copies, it goes on at the next BBH, so a BBH in noise
// or a damaged answer in front does not hide the answer behind it.
struct Frm01Location {
  bool accepted = false;
  std::size_t start = 0;  // the BBH byte
  // A BBH with all fourteen bytes behind it whose copies differ came on the
  // way: an exchange that then times out saw a corrupt answer.
  bool rejected = false;
};
Frm01Location locateFrm01Answer(const std::uint8_t* work, std::size_t size);

// RecvBuf without the request's echo: the first copy of the request is taken
// out only when it starts before the first BBH. An answer block may equal the
// request (set address 0057 is answered with BBH and the request itself), and
// that copy is the answer, not an echo.
Bytes frm01WorkCopy(const Bytes& received, const Bytes& sent);

// The receive decoder of the FRM01 page.
void DecodeFrm01Answer(TFrmMain& f);

}  // namespace velmora
