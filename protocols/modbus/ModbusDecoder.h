#pragma once
// Answers of Modbus meters: which answer stands in the received bytes (the
// work copy, freed of the request's echo) and what the page shows for it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/DecoderContract.h"
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

// The slave address bytes an answer may come from.
struct ModbusAddresses {
  // edMODBUSAddr read as decimal and as hexadecimal (low bytes); a reading
  // that is no number matches nothing. 01H always counts as the current meter.
  std::optional<std::uint8_t> currentDecimal, currentHex;
  // edMODBUSNewAddr read the same two ways.
  std::optional<std::uint8_t> newDecimal, newHex;
  // The slave a set request (function 10H) went to, while one is out: a
  // standard slave acknowledges from there before it takes its new address.
  std::optional<std::uint8_t> requested;
  // The function of the request out, whose refusal (the function with bit 7
  // set) the slave may send instead of an answer; none when unknown.
  std::optional<std::uint8_t> requestFunction;
  std::optional<std::uint8_t> requestSlave;

  bool isCurrent(std::uint8_t b) const { return b == 0x01 || b == currentDecimal || b == currentHex; }
  bool isNew(std::uint8_t b) const { return b == newDecimal || b == newHex; }
  // Who may acknowledge a set: the new address or the slave asked.
  bool mayAcknowledge(std::uint8_t b) const { return isNew(b) || b == requested; }
  // Who may refuse the request out: any slave that may answer it.
  bool mayRefuse(std::uint8_t b) const { return isCurrent(b) || mayAcknowledge(b) || b == requestSlave; }
};
// sentFrame: the request out (SentFrame), empty when none.
ModbusAddresses modbusAddressesOf(const std::string& address, const std::string& newAddress,
                                  const Bytes& sentFrame = {});

enum class ModbusAnswer {
  None,
  RegisterValue,     // function 03H, four data bytes: the value V
  RegisterBlock,     // function 03H with one of the longer blocks: nothing shown
  ScaledValue,       // function 04H, 30H data bytes: V with two decimals
  FloatValue,        // function 04H, eight data bytes: a single-precision float
  SlaveZeroAddress,  // slave 00H, function 03H, two data bytes: the meter's address
  NewAddress,        // the acknowledgement of a set: function 10H, register 0015H, a valid CRC
  Exception,         // the slave refuses: the function with bit 7 set, an exception code, a valid CRC
};

// What an exception code means, as the status label shows it.
std::string modbusExceptionText(std::uint8_t code);

// Drop: a complete candidate failed its checks; its bytes (trimmed) go and
// the search goes on behind them.
struct ModbusLocation {
  AnswerMatch::Kind match = AnswerMatch::Kind::NeedMore;
  ModbusAnswer answer = ModbusAnswer::None;
  // Leading bytes of the work copy that go, from RecvBuf too, before
  // anything else is looked at (the first eight of a slave-00H answer).
  std::size_t trimmed = 0;
  // The accepted answer within the work copy after the trimmed bytes.
  std::size_t start = 0;
  std::size_t length = 0;
  // The acknowledgements leave RecvBuf as it is.
  bool keepReceived = false;
  // An answer found behind a candidate that failed its checks.
  bool rejected = false;
};

// The candidate at the start of the bytes is judged by the page's rules;
// when it fails or is not complete, every later place where an answer from
// a slave that may answer begins is tried, and a frame found there must be
// whole and pass its CRC: noise in front of an answer does not hide it.
// Never reads outside [work, work + size).
ModbusLocation locateModbusAnswer(const std::uint8_t* work, std::size_t size, const ModbusAddresses& addresses);
inline ModbusLocation locateModbusAnswer(const Bytes& work, const ModbusAddresses& addresses) {
  return locateModbusAnswer(work.data(), work.size(), addresses);
}

// V: offsets 3 to 6 as one signed 32-bit number, offset 3 most significant.
std::int32_t modbusValueOf(const std::uint8_t* frame);
// Offsets 5, 6, 3, 4 as an IEEE-754 single: the first register is the low word.
float modbusFloatOf(const std::uint8_t* frame);

// The Modbus page's receive decoder.
void DecodeModbusAnswer(TFrmMain& f);

}  // namespace velmora
