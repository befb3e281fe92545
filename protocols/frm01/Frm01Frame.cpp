/*
 * Builds the FRM01 requests and sends them. An address text becomes two bytes, which go behind the
 * command code in a block filled up with zeros, and the block is then repeated, the same doubling
 * the decoder checks in an answer. Bad address text throws before a request exists.
 */
#include "protocols/frm01/Frm01Frame.h"

#include "engine/Transaction.h"
#include "model/FrmMain.h"
#include "platform/StationError.h"
#include "protocols/common/Codecs.h"

namespace velmora {

void SendFrm01Frame(TFrmMain& f, const Bytes& frame) {
  RoutineOptions routine;
  routine.name = "SendFrm01Frame";
  routine.clearReceived = true;
  runTransaction(f, routine, frame, frame);
}

namespace {

// Characters [from, from + 2) as a full pair: "" reads "00", "7" reads "07".
std::string fullPair(const std::string& text, std::size_t from) {
  const std::string pair = from < text.size() ? text.substr(from, 2) : std::string();
  return std::string(2 - pair.size(), '0') + pair;
}

}  // namespace

// Short text is padded pair by pair, not as a whole: "123" gives 12 and 03. Characters past the
// fourth are ignored.
Frm01Address frm01AddressBytes(const std::string& text) {
  const std::string first = fullPair(text, 0);
  const std::string second = fullPair(text, 2);
  const auto bytes = addressBytes(first + second, 2, ByteOrder::TextOrder);
  // For "12G4" the first pair converts alone, so the error names "G4". A missing second pair reads
  // "00" and cannot fail, so substr(2, 2) is reached only when the text extends that far.
  if (!bytes) {
    // The pair at fault is the one the error names.
    throw ConvertError(addressBytes(first, 1, ByteOrder::TextOrder) ? text.substr(2, 2) : text.substr(0, 2));
  }
  return {(*bytes)[0], (*bytes)[1]};
}

Bytes frm01Doubled(const Bytes& block) {
  Bytes frame = block;
  // Copies from block, because growing frame could invalidate iterators into frame itself.
  frame.insert(frame.end(), block.begin(), block.end());
  return frame;
}

Bytes frm01ReadAddressRequest() { return frm01Doubled({frm01_code::ReadAddress, 0, 0, 0, 0, 0, 0}); }

Bytes frm01ReadDataRequest(const Frm01Address& meter) {
  return frm01Doubled({frm01_code::ReadData, meter[0], meter[1], 0, 0, 0, 0});
}

Bytes frm01SetAddressRequest(const Frm01Address& newAddress) {
  return frm01Doubled({frm01_code::SetAddress, newAddress[0], newAddress[1], 0, 0, 0, 0});
}

// Changing 0012 to 0034 gives the code, 00 12, 00 34 and two zeros, then the same seven bytes
// again.
Bytes frm01ChangeAddressRequest(const Frm01Address& meter, const Frm01Address& newAddress) {
  return frm01Doubled({frm01_code::ChangeAddress, meter[0], meter[1], newAddress[0], newAddress[1], 0, 0});
}

Bytes frm01MeterCommandRequest(std::uint8_t code, const Frm01Address& meter) {
  return frm01Doubled({code, meter[0], meter[1], 0, 0, 0, 0, 0});
}

std::string frm01NextAddress(const std::string& text) {
  // At most four digits fit the box; more would only overflow the number.
  if (text.empty() || text.size() > 9) throw ConvertError(text);
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw ConvertError(text);
    n = n * 10 + (c - '0');
  }
  // "0099" becomes 100 and is written as "01" and "00"; "9999" becomes 10000 and wraps to "0000".
  n += 1;
  if (n > 9999) n = 0;
  auto group = [](long g) { return (g < 10 ? "0" : "") + std::to_string(g); };
  return group(n / 100) + group(n % 100);
}

}  // namespace velmora
