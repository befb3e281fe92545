#pragma once
// A started station on the internal page with its port open, and the
// pieces the command tests share: meter answers built from the frame
// layout, the payload of a written request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/internal/InternalCrc16.h"
#include "tests/support/StationFixture.h"

namespace velmora::test {

// "SSSSB", address in wire order, command, data, CRC high byte first, "E".
inline Bytes meterAnswer(const Bytes& address, std::uint8_t command, const Bytes& data = {}) {
  Bytes body = address;
  body.push_back(command);
  body.insert(body.end(), data.begin(), data.end());
  const std::uint16_t crc = InternalCrc16(body);
  Bytes frame{'S', 'S', 'S', 'S', 'B'};
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back('E');
  return frame;
}

// A reply that arrives delayMs after the request is written.
inline ScriptedReply replyAfter(Bytes bytes, int delayMs) {
  ScriptedReply r;
  r.bytes = std::move(bytes);
  r.delayMs = delayMs;
  return r;
}

// The payload (address, command, data) of a written request, after checking
// the framing around it.
inline Bytes payloadOfRequest(const Bytes& frame) {
  const Bytes head{0xFE, 0xFE, 0xFE, 'B', 'B', 'B', 'B', 'S'};
  EXPECT_GE(frame.size(), head.size() + 3);
  if (frame.size() < head.size() + 3) return {};
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8), head);
  EXPECT_EQ(frame.back(), 'E');
  return Bytes(frame.begin() + 8, frame.end() - 3);
}

class InternalCommandStation : public Station {
 public:
  InternalCommandStation() {
    show();
    // The port opens with the stored port choice; the tests need it open.
    if (!port.connected()) port.setConnected(true);
    dialogs.boxes.clear();
    dialogs.answerOk = true;
  }

  std::vector<Bytes> payloads() const {
    std::vector<Bytes> out;
    for (const Bytes& w : port.writes()) out.push_back(payloadOfRequest(w));
    return out;
  }

  // The boxes that are not confirmations.
  std::vector<RecordingDialogs::Box> errorBoxes() const {
    std::vector<RecordingDialogs::Box> out;
    for (const auto& b : dialogs.boxes) {
      if (b.kind != "confirm") out.push_back(b);
    }
    return out;
  }

  // Items "00000001" .. "00000025" with some texts replaced, and the given
  // entries (0-based) checked.
  void setMeterList(const std::vector<std::pair<int, std::string>>& texts, const std::vector<int>& checked) {
    std::vector<std::string> items;
    for (int i = 1; i <= 25; ++i) {
      std::string t = std::to_string(i);
      items.push_back(std::string(8 - t.size(), '0') + t);
    }
    for (const auto& [i, text] : texts) items[static_cast<std::size_t>(i)] = text;
    f().cklbMeterList.setItems(items);
    for (int i : checked) f().cklbMeterList.setItemChecked(i, true);
  }
};

}  // namespace velmora::test
