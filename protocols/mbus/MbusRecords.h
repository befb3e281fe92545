#pragma once
// The M-Bus application layer (EN 13757-3) of a meter's answer: the fixed
// header and the variable data records, decoded into the texts the page
// shows. Pure functions over the bytes of one telegram.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.h"

namespace velmora {

// The header of CI 72H (long) or 7AH (short); the short one holds the last
// three fields only.
struct MbusHeader {
  bool present = false;
  bool longHeader = false;
  std::string ident;         // the eight BCD digits of the identification number
  std::uint16_t manufacturer = 0;
  std::string manufacturerLetters;
  std::uint8_t version = 0;
  std::uint8_t medium = 0;
  std::uint8_t access = 0;
  std::uint8_t status = 0;
  std::uint16_t signature = 0;
};

// The name of a medium (device type) byte.
std::string mbusMediumName(std::uint8_t medium);
// The meaning of the header's status bits, "正常" when none is set.
std::string mbusStatusText(std::uint8_t status);

enum class MbusFunction { Instantaneous, Maximum, Minimum, ErrorState };
const char* mbusFunctionName(MbusFunction function);

struct MbusRecord {
  std::size_t offset = 0;      // of the DIF within the user data
  std::size_t dataOffset = 0;  // of the data field within the user data
  std::uint8_t dif = 0;
  Bytes dife;
  std::uint8_t vif = 0;
  Bytes vife;
  MbusFunction function = MbusFunction::Instantaneous;
  std::uint64_t storage = 0;
  unsigned tariff = 0;
  unsigned subunit = 0;
  std::string name;   // what the value is
  std::string unit;   // empty for a value without one
  std::string value;  // the value as the page shows it, without the unit
  // The value as a number, decimal scaling applied, for numeric records.
  std::optional<double> number;
  // The VIF or a VIFE hands the record to the manufacturer.
  bool manufacturerSpecific = false;
  Bytes data;

  std::string valueWithUnit() const { return unit.empty() ? value : value + " " + unit; }
};

struct MbusTelegram {
  std::uint8_t control = 0;
  std::uint8_t address = 0;
  std::uint8_t ci = 0;
  MbusHeader header;
  std::vector<MbusRecord> records;
  // The bytes after DIF 0FH or 1FH, as the meter sent them.
  Bytes manufacturerData;
  bool manufacturerDataPresent = false;
  // DIF 1FH: the meter holds more records for the next REQ_UD2.
  bool moreFollows = false;
  // CI 70H: the meter reports an application error (the code, 0 without one).
  bool applicationError = false;
  std::uint8_t errorCode = 0;
  // Why the records could not be read to the end; the records before the
  // fault are kept.
  std::string error;
};

// The user data after the CI field.
MbusTelegram decodeMbusUserData(std::uint8_t ci, const std::uint8_t* data, std::size_t size);
// A whole long frame 68H L L 68H C A CI ... CS 16H whose checks have passed.
MbusTelegram decodeMbusLongFrame(const std::uint8_t* frame, std::size_t size);
inline MbusTelegram decodeMbusLongFrame(const Bytes& frame) { return decodeMbusLongFrame(frame.data(), frame.size()); }

// A mantissa times ten to the exponent as a decimal text, exactly:
// (12520, -3) is "12.520", (125, 1) is "1250", (-5, -2) is "-0.05".
std::string mbusDecimalText(long long mantissa, int exponent);

// The value's meaning from the VIF and VIFEs (without reading any data):
// name, unit, decimal exponent.
struct MbusQuantity {
  std::string name;
  std::string unit;
  int exponent = 0;
  enum class Kind {
    Number,     // a count or measurement, scaled by the exponent
    Unsigned,   // type C: addresses, counters, versions
    Bits,       // type D: flags shown in hexadecimal
    Date,       // type G, or F/I/J by the data length (the time-point VIFs)
    Manufacturer, // a manufacturer code: its three letters
    Bytes,      // shown as its bytes (types K and L, manufacturer-specific VIFs)
  } kind = Kind::Number;
};
MbusQuantity mbusQuantityOf(std::uint8_t vif, const Bytes& vife);

// The date and time types: G (2 bytes), J (3), F (4), I (6). nullopt for
// another length.
std::optional<std::string> mbusDateTimeText(const std::uint8_t* data, std::size_t size);

}  // namespace velmora
