#pragma once
// How the characters on the line are framed: data bits, parity, stop bits.
// A device's UART is set to one framing; characters sent at another reach
// its firmware as framing or parity errors, so it understands nothing.
#include <optional>
#include <string>

namespace velmora::sim {

struct LineFraming {
  int dataBits = 8;
  char parity = 'N';  // 'N', 'E' or 'O'
  int stopBits = 2;

  bool operator==(const LineFraming&) const = default;
  // "8N2", "8E1", ...
  std::string text() const { return std::to_string(dataBits) + parity + std::to_string(stopBits); }
  // Bits of one character on the wire: start, data, parity, stop.
  int bitsPerCharacter() const { return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits; }

  // "8N2", "8e1", ...: 5 to 8 data bits, N/E/O, 1 or 2 stop bits.
  static std::optional<LineFraming> parse(const std::string& text) {
    if (text.size() != 3) return std::nullopt;
    LineFraming f;
    f.dataBits = text[0] - '0';
    f.parity = static_cast<char>(text[1] >= 'a' ? text[1] - 'a' + 'A' : text[1]);
    f.stopBits = text[2] - '0';
    if (f.dataBits < 5 || f.dataBits > 8) return std::nullopt;
    if (f.parity != 'N' && f.parity != 'E' && f.parity != 'O') return std::nullopt;
    if (f.stopBits != 1 && f.stopBits != 2) return std::nullopt;
    return f;
  }
};

}  // namespace velmora::sim
