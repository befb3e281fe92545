#include "protocols/internal/InternalDecoder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "model/FrmMain.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/internal/InternalCrc16.h"
#include "protocols/internal/InternalFields.h"
#include "protocols/internal/WheelGrid.h"
#include "engine/DecoderContract.h"

namespace velmora {

namespace {

constexpr std::array<std::uint8_t, 5> kHeader{'S', 'S', 'S', 'S', 'B'};
constexpr std::array<std::uint8_t, 8> kPreambleHeader{0xFE, 0xFE, 0xFE, 'S', 'S', 'S', 'S', 'B'};

// k offsets from the first "S".
constexpr std::size_t kAddress = 5;
constexpr std::size_t kCommand = 9;
constexpr std::size_t kType = 10;
constexpr std::size_t kStatus = 11;
constexpr std::size_t kCount = 12;
constexpr std::size_t kPassword = 16;
// Same offset as kType: the command byte decides whether a type byte or text follows it.
constexpr std::size_t kText = 10;
// Address, command and the CRC with the end byte: an answer without data.
constexpr std::size_t kAckLength = 13;
// Offsets 0 to 19, ending with the four password bytes, then two CRC bytes and the end byte.
constexpr std::size_t kReadLength = 23;

// Version answers, tried longest first.
constexpr std::array<std::size_t, 3> kVersionLengths{169, 141, 45};

const std::uint8_t* findSeq(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* seq,
                            std::size_t seqSize) {
  return findSequence(begin, end, seq, seqSize);
}

template <std::size_t N>
const std::uint8_t* findSeq(const std::uint8_t* begin, const std::uint8_t* end, const std::array<std::uint8_t, N>& seq) {
  return findSeq(begin, end, seq.data(), N);
}

// The CRC is stored high byte first and covers address, command and data, but not the header or
// the end byte. For n = 13 that is 13 - 3 - 5 = 5 bytes. n must be at least 8, or the unsigned
// length wraps.
bool crcMatches(const std::uint8_t* frame, std::size_t n) {
  const std::uint16_t crc = InternalCrc16(frame + kAddress, n - 3 - kAddress);
  return crc == static_cast<std::uint16_t>(frame[n - 3] << 8 | frame[n - 2]);
}

}  // namespace

// Gives the whole frame length from the first "S" to the end byte, or 0 for a command without a
// fixed length here. "F" is such a command, so the locator has to handle it before calling this.
std::size_t internalAnswerLength(std::uint8_t command, int wheelCount, int tubeCount) {
  switch (command) {
    case 'R': return kReadLength;
    case 'T':
      // One byte for each wheel of each tube: 5 tubes of 4 wheels, if within the limits, make 23 +
      // 20 = 43. The clamp also keeps a negative count from turning into a huge size.
      return kReadLength + static_cast<std::size_t>(std::clamp(tubeCount, 0, kMaxTubes)) *
                               static_cast<std::size_t>(std::clamp(wheelCount, 0, kMaxWheels));
    case 0xC1: case 0xE1: return 45;
    case 0xC6: case 0xE6: return 141;
    case 'D': case 'S': case 'I': case 'K': case 'G': case 'M': case 'O': case 'C': return kAckLength;
    default: return 0;
  }
}

namespace {

enum class Verdict { Incomplete, NotAFrame, Fails, Passes };
struct Judgement {
  Verdict verdict = Verdict::Incomplete;
  std::size_t length = 0;
  bool keepsReceived = false;
};

constexpr std::uint8_t kEnd = 'E';

// The candidate frame at header, with available bytes from its first "S"
// on. Behind noise a frame must also end with "E".
Judgement judge(const std::uint8_t* header, std::size_t available, int wheelCount, int tubeCount, bool behindNoise) {
  // The command byte itself may not have arrived yet.
  if (available <= kCommand) return {};
  const std::uint8_t command = header[kCommand];
  if (command == 'F') {
    for (std::size_t n : kVersionLengths) {
      if (available >= n && crcMatches(header, n) && (!behindNoise || header[n - 1] == kEnd)) {
        return {Verdict::Passes, n, true};
      }
    }
    // Until the longest version answer could be there, a longer one may
    // still complete.
    if (available < kVersionLengths[0]) return {Verdict::Incomplete, 0, true};
    return {Verdict::Fails, kVersionLengths[0], true};
  }
  const std::size_t n = internalAnswerLength(command, wheelCount, tubeCount);
  if (n == 0) return {Verdict::NotAFrame};
  if (available < n) return {};
  if (behindNoise && header[n - 1] != kEnd) return {Verdict::NotAFrame};
  return {crcMatches(header, n) ? Verdict::Passes : Verdict::Fails, n};
}

}  // namespace

InternalLocation locateInternalAnswer(const std::uint8_t* work, std::size_t size, int wheelCount, int tubeCount,
                                      std::size_t from) {
  InternalLocation at;
  if (from >= size) return at;
  const std::uint8_t* end = work + size;
  const std::uint8_t* firstWaiting = nullptr;
  bool firstIsNoFrame = false;
  std::size_t failedEnd = 0;
  bool behindNoise = false;
  for (const std::uint8_t* header = findSeq(work + from, end, kHeader); header;
       header = findSeq(header + 1, end, kHeader)) {
    const std::size_t offset = static_cast<std::size_t>(header - work);
    const Judgement j = judge(header, static_cast<std::size_t>(end - header), wheelCount, tubeCount, behindNoise);
    if (!behindNoise) at.start = offset;
    switch (j.verdict) {
      case Verdict::Passes:
        at.match = InternalMatch::Accepted;
        at.start = offset;
        at.length = j.length;
        at.keepsReceived = j.keepsReceived;
        return at;
      case Verdict::Fails:
        at.rejected = true;
        if (!behindNoise) at.length = j.length;
        failedEnd = std::max(failedEnd, offset + j.length);
        break;
      case Verdict::Incomplete:
        if (!firstWaiting) firstWaiting = header;
        if (j.keepsReceived && !behindNoise) at.keepsReceived = true;
        break;
      case Verdict::NotAFrame:
        if (!behindNoise) firstIsNoFrame = true;
        break;
    }
    behindNoise = true;
  }
  if (at.rejected) {
    at.match = InternalMatch::Dropped;
  } else if (firstIsNoFrame && !firstWaiting) {
    at.match = InternalMatch::UnknownCommand;
  }
  // A version answer keeps what it received; a frame still arriving keeps
  // its bytes.
  if (!at.keepsReceived) {
    const std::size_t waitingAt = firstWaiting ? static_cast<std::size_t>(firstWaiting - work) : size;
    at.consumed = std::min(failedEnd, waitingAt);
  }
  return at;
}

namespace {

// LastMeterAddress is the target of the address, password, reading and wheel-mode commands.
// Keeping it leaves that target alone while the address box still shows the meter that answered.
void writeMeterAddress(TFrmMain& f, const std::uint8_t* frame, bool keepLastMeterAddress = false) {
  InternalControls& c = internalControls(f);
  c.edtAddress.setText(internalAddressText(frame + kAddress));
  if (!keepLastMeterAddress) f.state.LastMeterAddress = c.edtAddress.text();
}

// The next node address change is sent to LastNodeAddress, so it has to follow the node that
// answered last.
void writeNodeAddress(TFrmMain& f, const std::uint8_t* frame) {
  InternalControls& c = internalControls(f);
  c.edJAddress.setText(internalAddressText(frame + kAddress));
  f.state.LastNodeAddress = c.edJAddress.text();
}

// Reading and self-test answers share their first twenty bytes.
void showMeterReading(TFrmMain& f, const std::uint8_t* frame, bool selfTest) {
  InternalControls& c = internalControls(f);
  writeMeterAddress(f, frame);
  c.lblMType.setCaption(meterKindText(frame[kType]));
  // The low four bits of the type byte go to the scaling; the whole byte gives the meter kind.
  c.lblValue.setCaption(scaledReadingText(readingCount(frame + kCount), frame[kType] & 0x0F));
  // The same four bytes are shown twice, once as the password area and once as the password.
  c.lblLValue.setCaption(passwordAreaText(frame + kPassword));
  c.lblPassword.setCaption(passwordText(frame + kPassword));
  c.lblMStatus.setCaption(meterStatusText(frame[kStatus], selfTest));
  showSuccess(c.lblStatus, selfTest ? "表自检成功" : "读表成功");
  f.focus(c.edtAddress);
  // Counted before the caption is built, so the label includes this answer.
  c.InternalCounts.countAnswered();
  c.lblCount.setCaption(c.InternalCounts.text());
}

// Memo lines of a text that may hold line breaks of either kind.
std::vector<std::string> memoLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF is one break; without this skip the LF would add an empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  // A closing break adds no empty line, but an empty text still yields one: "A\r\nB\n" gives A and
  // B, "" gives a single empty line.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

void showText(TFrmMain& f, const std::uint8_t* frame, std::size_t n, const char* success, bool keepLastMeterAddress) {
  InternalControls& c = internalControls(f);
  writeMeterAddress(f, frame, keepLastMeterAddress);
  // The text lies between the command byte and the CRC: 45 - 3 - 10 = 32 bytes for the shortest
  // answer, 156 for one of 169.
  c.Memo2.setLines(memoLines(gbkText(frame + kText, n - 3 - kText)));
  showSuccess(c.lblStatus, success);
}

void showAcknowledgement(TFrmMain& f, const std::uint8_t* frame) {
  InternalControls& c = internalControls(f);
  const char* text = nullptr;
  switch (frame[kCommand]) {
    case 'K': text = "阀门打开成功"; break;
    case 'G': text = "阀门关闭成功"; break;
    case 'S': text = "密码设置成功"; break;
    case 'D': text = "读数设置成功"; break;
    case 'M': text = "字轮模式设置成功"; break;
    case 'O': writeNodeAddress(f, frame); showSuccess(c.lblStatus, "开启节点成功"); return;
    case 'C': writeNodeAddress(f, frame); showSuccess(c.lblStatus, "关闭节点成功"); return;
    case 'I':
      // Meter and node address changes use the same command byte, so the frame cannot tell them
      // apart. btnSetJAddressClick holds this flag for the length of its exchange.
      if (f.state.NodeCommandActive) {
        writeNodeAddress(f, frame);
        showSuccess(c.lblStatus, "设置节点地址成功");
      } else {
        writeMeterAddress(f, frame);
        f.focus(c.edtAddress);
        showSuccess(c.lblStatus, "地址设置成功");
      }
      return;
    default: return;
  }
  // Reached only from the cases that set text, so it is not null here; the node, address and
  // unknown cases have returned.
  writeMeterAddress(f, frame);
  showSuccess(c.lblStatus, text);
}

void showAnswer(TFrmMain& f, const std::uint8_t* frame, std::size_t n) {
  switch (frame[kCommand]) {
    case 'R': showMeterReading(f, frame, false); break;
    case 'T':
      showMeterReading(f, frame, true);
      showSelfTestWheels(f, frame, n);
      break;
    // The two reads that pass true leave LastMeterAddress as it was; the other text reads move it
    // to the answering meter.
    case 0xC1: showText(f, frame, n, "读版本信息成功", true); break;
    case 0xE1: showText(f, frame, n, "读附加版本信息成功", true); break;
    case 0xC6: showText(f, frame, n, "读版权成功", false); break;
    case 0xE6: showText(f, frame, n, "读中文版权成功", false); break;
    case 'F': showText(f, frame, n, "读版本成功", false); break;
    default: showAcknowledgement(f, frame); break;
  }
}

// A noisy line brings many received-data events without an answer header.
// The work copy (RecvBuf without the request's echo) can hold a header only
// if RecvBuf holds one or the echo's removal joins the parts of one, so
// those events are answered by two scans instead of a copy and the locator.
bool workMayHoldHeader(const RunState& s) {
  const Bytes& buf = s.RecvBuf;
  const std::uint8_t* begin = buf.data();
  const std::uint8_t* end = begin + buf.size();
  // A header inside the echo passes too. True only means that the locator has to look at the work
  // copy.
  if (findSeq(begin, end, kHeader)) return true;
  const std::uint8_t* echo = findSeq(begin, end, s.SentFrame.data(), s.SentFrame.size());
  if (!echo) return false;
  const std::uint8_t* afterEcho = echo + s.SentFrame.size();
  // A header across the joint has at most four of its five bytes on one side, so four from each
  // side are enough: "SS" before the echo and "SSB" after it join to "SSSSB". The min calls below
  // keep the copy inside RecvBuf.
  const std::size_t keep = kHeader.size() - 1;
  Bytes join(echo - std::min<std::size_t>(keep, static_cast<std::size_t>(echo - begin)), echo);
  join.insert(join.end(), afterEcho, afterEcho + std::min<std::size_t>(keep, static_cast<std::size_t>(end - afterEcho)));
  return findSeq(join.data(), join.data() + join.size(), kHeader) != nullptr;
}

// During a list pass the request to the entry being served is answered only
// by that entry's address; a late answer of an earlier entry is not counted
// for it. Other exchanges (single meter, broadcast, a command nested in the
// wait) take the answering meter's address.
bool answersListEntry(const RunState& s, const std::uint8_t* frame) {
  // An empty address means that no list entry is being served. A sent frame other than the entry's
  // own request belongs to a nested command, whose answer may come from another meter.
  if (s.ListEntryAddress.empty() || s.SentFrame != s.ListEntryRequest) return true;
  return std::equal(s.ListEntryAddress.begin(), s.ListEntryAddress.end(), frame + kAddress);
}

}  // namespace

void DecodeInternalAnswer(TFrmMain& f) {
  static const DecoderRules rules{
      kCommand, Bytes(kPreambleHeader.begin(), kPreambleHeader.end()), true, nullptr, workMayHoldHeader};
  const RunState& s = f.state;
  const InternalControls& c = internalControls(f);
  runDecoder(
      f, rules,
      [&s, &c](const Bytes& work) {
        // Answers of other list entries are stepped over: what follows them
        // in the same burst may be the entry's own answer.
        std::size_t foreignStart = 0, foreignEnd = 0;
        for (std::size_t from = 0;;) {
          const InternalLocation at = locateInternalAnswer(work.data(), work.size(), c.WheelCount, c.TubeCount, from);
          AnswerMatch m;
          if (at.match == InternalMatch::Accepted && !answersListEntry(s, work.data() + at.start)) {
            if (foreignEnd == 0) foreignStart = at.start;
            foreignEnd = at.start + at.length;
            from = foreignEnd;
            continue;
          }
          if (at.match == InternalMatch::Accepted) {
            m = AnswerMatch::accepted(at.start, at.length, at.keepsReceived);
          } else {
            m.consuming(std::max(at.consumed, foreignEnd));
            if (at.rejected) m.rejecting();
          }
          if (foreignEnd > 0) m.foreign(foreignStart, foreignEnd - foreignStart);
          if (at.match == InternalMatch::Accepted && at.rejected) m.rejecting();
          return m;
        }
      },
      [&f](const AnswerFrame& frame) {
        internalControls(f).lblStatus.setColors(colors::Green, colors::SkyBlue);
        showAnswer(f, frame.data, frame.size);
      });
}

}  // namespace velmora
