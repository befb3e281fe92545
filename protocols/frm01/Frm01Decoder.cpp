#include "protocols/frm01/Frm01Decoder.h"

#include <algorithm>

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "protocols/common/Codecs.h"
#include "protocols/frm01/Frm01Controls.h"
#include "protocols/frm01/Frm01Frame.h"

namespace velmora {

Frm01Location locateFrm01Answer(const std::uint8_t* work, std::size_t size) {
  Frm01Location at;
  const std::uint8_t* end = work + size;
  for (const std::uint8_t* start = std::find(work, end, kFrm01Start);
       start != end && static_cast<std::size_t>(end - start) >= kFrm01AnswerLength;
       start = std::find(start + 1, end, kFrm01Start)) {
    const std::uint8_t* block = start + 1;
    if (std::equal(block, block + kFrm01Block, block + kFrm01Block)) {
      at.accepted = true;
      at.start = static_cast<std::size_t>(start - work);
      return at;
    }
    at.rejected = true;
  }
  return at;
}

Bytes frm01WorkCopy(const Bytes& received, const Bytes& sent) {
  Bytes work = received;
  const std::size_t echo = findBytes(work, sent);
  if (echo == npos) return work;
  const auto firstStart = std::find(work.begin(), work.end(), kFrm01Start);
  // The request may itself contain BBH: with BBH as its second byte, an echo at offset 0 still
  // starts before the first BBH at offset 1 and is removed, so the search does not stop inside it.
  if (echo < static_cast<std::size_t>(firstStart - work.begin())) {
    work.erase(work.begin() + static_cast<std::ptrdiff_t>(echo),
               work.begin() + static_cast<std::ptrdiff_t>(echo + sent.size()));
  }
  return work;
}

namespace {

const char* successText(std::uint8_t code) {
  switch (code) {
    case frm01_code::ReadAddress: return "读表地址成功";
    case frm01_code::ChangeAddress: return "改表地址成功";
    case frm01_code::SetAddress: return "设表地址成功";
    case frm01_code::ValveOpen: return "阀门打开成功";
    case frm01_code::ValveClose: return "阀门关闭成功";
    case frm01_code::ReadData: return "读表数据成功";
    case frm01_code::SetAlarm: return "设置报警成功";
    default: return nullptr;
  }
}

void showAnswer(TFrmMain& f, const std::uint8_t* block) {
  Frm01Controls& c = f.pageControls<Frm01Controls>();
  const char* text = successText(block[0]);
  // An unknown code ends the exchange as answered and changes nothing else.
  if (!text) return;
  // In the block the code is at 0, the address at 1 and 2, the reading at 5 and 6. Every known
  // code updates the address box, but only a data read the reading and the counter.
  c.edtKLMbdz.setText(addressText(block + 1, 2, ByteOrder::TextOrder));
  if (block[0] == frm01_code::ReadData) {
    c.lblKLMds.setCaption(addressText(block + 5, 2, ByteOrder::TextOrder));
    c.Frm01Counts.countAnswered();
    c.lblCountklm.setCaption(c.Frm01Counts.text());
  }
  showSuccess(c.lblKLMtxzt, text);
}

}  // namespace

void DecodeFrm01Answer(TFrmMain& f) {
  // The answer code is the first byte of the block, right after BBH.
  static const DecoderRules rules{
      1, {}, false, [](const RunState& s) { return frm01WorkCopy(s.RecvBuf, s.SentFrame); },
      // Without a BBH anywhere no answer can stand in the work copy.
      [](const RunState& s) { return std::find(s.RecvBuf.begin(), s.RecvBuf.end(), kFrm01Start) != s.RecvBuf.end(); }};
  runDecoder(
      f, rules,
      [](const Bytes& work) {
        const Frm01Location at = locateFrm01Answer(work.data(), work.size());
        if (!at.accepted) {
          AnswerMatch waiting = AnswerMatch::needMore();
          if (at.rejected) waiting.rejecting();
          return waiting;
        }
        // edtR shows the whole work copy, noise and trailing bytes included.
        return AnswerMatch::accepted(at.start, kFrm01AnswerLength).showing(0, work.size());
      },
      [&f](const AnswerFrame& frame) { showAnswer(f, frame.data + 1); });
}

}  // namespace velmora
