/*
 * Simulates a DL/T 645 meter and a smaller valve node, and reads the text descriptions that
 * configure them. Bytes go one at a time into a frame reader; when a request is complete, hear
 * checks the address, carries out the command and passes the finished reply to answerRequest along
 * with the configured faults. Commands change the object's own copies of address, password,
 * reading and valve state, so later requests see the result. The parsers fill a config, try
 * building a device from it, and then store a factory in the simulator's configuration.
 */
#include "sim/dlt645/Dlt645Meter.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sim/DeviceDescription.h"
#include "sim/SimConfig.h"
#include "sim/SimText.h"

namespace velmora::sim {

namespace {

// Control codes as the meter sees them.
constexpr std::uint8_t kRead = 0x01;
constexpr std::uint8_t kWrite = 0x04;
constexpr std::uint8_t kClear = 0x09;
constexpr std::uint8_t kRate = 0x0C;
constexpr std::uint8_t kPassword = 0x0F;
constexpr std::uint8_t kRead2007 = 0x11;
constexpr std::uint8_t kReadAddress = 0x13;
// An answer sets bit 7; a refusal sets bit 6 as well.
constexpr std::uint8_t kAnswer = 0x80;
// Combined with a command code by OR: a read (01H) is answered with 81H and refused with C1H.
constexpr std::uint8_t kRefusal = 0xC0;

// Error bits of a refusal.
constexpr std::uint8_t kIllegalData = 0x01;
constexpr std::uint8_t kUnknownIdentifier = 0x02;
constexpr std::uint8_t kWrongPassword = 0x04;

// Both hear methods treat this address and the wildcard below alike: every device takes the
// request, whatever its own address.
const Dlt645Address kBroadcast{0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
const Dlt645Address kWildcard{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};

// Keeps the last two decimal digits: 57 becomes 57H, and 123 becomes 23H.
std::uint8_t bcd(unsigned v) { return static_cast<std::uint8_t>((v / 10 % 10) << 4 | v % 10); }
// Each half byte must be 0 to 9, so 1AH is rejected.
bool isBcd(std::uint8_t b) { return (b >> 4) < 10 && (b & 0x0F) < 10; }
// Does not check its input; bytes from a request go through isBcd first.
unsigned fromBcd(std::uint8_t b) { return (b >> 4) * 10u + (b & 0x0Fu); }

// A value as BCD pairs, lowest first.
Bytes bcdBytes(std::uint64_t v, std::size_t n) {
  // 123456 in four bytes becomes 56 34 12 00. Digits that do not fit in n bytes are dropped, so
  // callers keep the value within 2n digits.
  Bytes out(n);
  for (auto& b : out) {
    b = bcd(static_cast<unsigned>(v % 100));
    v /= 100;
  }
  return out;
}

// The low byte arrives first: 10 90 is 9010H. The data must hold at least two bytes, which callers
// check beforehand.
std::uint16_t identifier(const Bytes& data) { return static_cast<std::uint16_t>(data[0] | data[1] << 8); }

// The bytes keep the order of the text, "12345678" giving 12 34 56 78, and are compared in that
// order with the password bytes of a request.
Bytes passwordBytes(const std::string& text) {
  if (text.size() != 8) throw std::invalid_argument("password must be 8 hex digits: " + text);
  Bytes out;
  for (std::size_t i = 0; i < 8; i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
    // Comparing the end pointer catches a pair such as "1G", where from_chars succeeds but stops
    // after one digit.
    if (ec != std::errc() || p != text.data() + i + 2) throw std::invalid_argument("password must be 8 hex digits: " + text);
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

Dlt645Address addressOrThrow(const std::string& text, const char* what) {
  const auto a = dlt645AddressFromText(text);
  if (!a) throw std::invalid_argument(std::string(what) + " must be 12 hex digits: " + text);
  return *a;
}

// The left side is taken by value, so the caller's bytes stay unchanged while the copy grows.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes withPreamble(bool preamble, const Bytes& frame) {
  return preamble ? Bytes{0xFE, 0xFE, 0xFE, 0xFE} + frame : frame;
}

// The tally's name of a request: the command as the page names it.
std::string askedName(const Dlt645Request& r) {
  // Data too short for an identifier gives 0, which matches no named write and is counted as
  // "write".
  const std::uint16_t di = r.data.size() >= 2 ? identifier(r.data) : 0;
  switch (r.control) {
    case kRead:
    case kRead2007: return "read";
    case kReadAddress: return "read address";
    case kClear: return "clear";
    case kRate: return "set rate";
    case kPassword: return "set password";
    case kWrite:
      switch (di) {
        case 0xC032: return "set address";
        case 0xC034: return "set device number";
        case 0x9010: return "set reading";
        case 0xC03A:
        case 0xC03B:
        case 0x3355:
        case 0x9966:
        case 0xC028: return "valve";
        default: return "write";
      }
    default: return "other";
  }
}

// The requests that refusesSet turns down: clearing, changing the password, and writing the
// address, device number or reading. Valve commands, rate changes and reads are left out and still
// work.
bool isSet(const Dlt645Request& r) {
  if (r.control == kClear || r.control == kPassword) return true;
  if (r.control != kWrite || r.data.size() < 2) return false;
  const std::uint16_t di = identifier(r.data);
  return di == 0xC032 || di == 0xC034 || di == 0x9010;
}

}  // namespace

Dlt645Meter::Dlt645Meter(Dlt645MeterConfig config) : config_(std::move(config)) {
  address_ = addressOrThrow(config_.address, "645 meter address");
  deviceNumber_ = addressOrThrow(config_.deviceNumber, "device number");
  password_ = passwordBytes(config_.password);
  // The reading is sent as four BCD bytes, which hold eight digits, so 99999999 hundredths is the
  // most it can show.
  if (config_.reading > 99999999u) throw std::invalid_argument("reading above 999999.99");
  reading_ = config_.reading;
  valveStatus_ = config_.valveStatus;
}

std::optional<SimReply> Dlt645Meter::hear(std::uint8_t byte) {
  const auto request = reader_.push(byte);
  if (!request) return std::nullopt;
  const bool broadcast = request->address == kBroadcast || request->address == kWildcard;
  // A request for another device is dropped before answer is called, so it changes no state and is
  // not counted here.
  if (!broadcast && request->address != address_) return std::nullopt;
  // The command is carried out before deciding whether to reply. A broadcast write therefore takes
  // effect even when answersBroadcast is off.
  const Bytes frame = answer(*request);
  std::optional<Bytes> bytes;
  if (!frame.empty() && (!broadcast || config_.answersBroadcast)) bytes = withPreamble(config_.preamble, frame);
  // The sum stands before the end byte.
  const std::size_t checkAt = bytes ? bytes->size() - 2 : 0;
  // The position of the sum was worked out from the end of the reply, so it holds with or without
  // a preamble, and before the bytes are moved away here.
  return answerRequest(config_.faults, std::move(bytes), checkAt, request->frame, broadcast);
}

// The control byte is C4H whichever command was refused; the two read methods build their own
// refusals with C1H and D1H.
Bytes Dlt645Meter::refuse(std::uint8_t error) const {
  return dlt645Frame(address_, static_cast<std::uint8_t>(kRefusal | kWrite), {error});
}

// Carries out one request and returns the reply frame. An empty result means the meter stays
// silent, which hear turns into no bytes at all.
Bytes Dlt645Meter::answer(const Dlt645Request& r) {
  // Noted before any check, so refused requests appear under their name too.
  noteAsked(askedName(r));
  // Stands ahead of the dispatch, so a meter set up this way refuses even with the right password
  // and changes nothing.
  if (config_.refusesSet && isSet(r)) return refuse(kWrongPassword);
  switch (r.control) {
    case kRead: return read(r);
    case kRead2007: return read2007(r);
    case kWrite: return write(r);
    case kReadAddress:
      return dlt645Frame(address_, kAnswer | kReadAddress, Bytes(address_.begin(), address_.end()));
    case kClear:
      // The length is tested first, so a request of the wrong size is reported as illegal data
      // rather than as a wrong password.
      if (r.data.size() != 4) return refuse(kIllegalData);
      if (r.data != password_) return refuse(kWrongPassword);
      reading_ = 0;
      return dlt645Frame(address_, kAnswer | kClear, {});
    case kPassword: {
      if (r.data.size() != 8) return refuse(kIllegalData);
      // The eight bytes are the old password followed by the new one. The old half must be
      // compared before password_ is overwritten, and the reply then repeats the new half.
      if (Bytes(r.data.begin(), r.data.begin() + 4) != password_) return refuse(kWrongPassword);
      password_.assign(r.data.begin() + 4, r.data.end());
      return dlt645Frame(address_, kAnswer | kPassword, password_);
    }
    case kRate: {
      // The feature byte names one rate; bit 0 asks for it to be kept.
      static const struct {
        std::uint8_t bits;
        int baud;
      } rates[] = {{0x04, 1200}, {0x08, 2400}, {0x10, 4800}, {0x20, 9600}};
      // Anything but a single byte, or a rate outside the table, falls through to the refusal
      // below. For a raw refusal CCH is handed over, because CCH plus 33H puts FFH on the line; a
      // plain FFH would go out as 32H.
      if (r.data.size() == 1 && !config_.refusesRateChange) {
        for (const auto& rate : rates) {
          // The mask removes bit 0 before comparing: 09H becomes 08H and selects 2400. Two rate
          // bits together, such as 0CH, match no entry.
          if ((r.data[0] & 0xFE) == rate.bits) {
            baud_ = rate.baud;
            return dlt645Frame(address_, kAnswer | kRate, {r.data[0]});
          }
        }
      }
      // FFH: the rate is refused and the meter stays where it was. Like all
      // data it goes out plus 33H, unless the meter sends it raw.
      return dlt645Frame(address_, kAnswer | kRate, {static_cast<std::uint8_t>(config_.rawRateRefusal ? 0xCC : 0xFF)});
    }
    default: return {};
  }
}

Bytes Dlt645Meter::read(const Dlt645Request& r) {
  // Must come before identifier is called, which reads two bytes without checking.
  if (r.data.size() != 2) return dlt645Frame(address_, kRefusal | kRead, {kIllegalData});
  const Bytes di(r.data.begin(), r.data.begin() + 2);
  Bytes value;
  switch (identifier(r.data)) {
    // These three identifiers all return the one reading the meter keeps.
    case 0x9010:
    case 0x1010:
    case 0x2010:
      value = bcdBytes(reading_, 4);
      // With y0 configured the value grows from four bytes to six: the reading, a zero byte, then
      // y0.
      if (config_.y0) value = value + Bytes{0x00, *config_.y0};
      break;
    case 0xC032: value.assign(address_.begin(), address_.end()); break;
    case 0xC034: value.assign(deviceNumber_.begin(), deviceNumber_.end()); break;
    case 0xC020: value = {config_.runStatus}; break;
    case 0xC03C: value = {valveStatus_}; break;
    case 0xC03D: value = {config_.hardwareStatus}; break;
    case 0xC03E: {
      // The station shows the two bytes in the order they arrive, so the
      // count goes high pair first to read the right way round.
      const Bytes pairs = bcdBytes(config_.interference, 2);
      // An interference count of 1234 comes out of bcdBytes as 34 12 and is sent as 12 34.
      value = {pairs[1], pairs[0]};
      break;
    }
    default: return dlt645Frame(address_, kRefusal | kRead, {kUnknownIdentifier});
  }
  // The identifier is repeated ahead of the value, in the byte order it was asked in.
  return dlt645Frame(address_, kAnswer | kRead, di + value);
}

Bytes Dlt645Meter::read2007(const Dlt645Request& r) {
  if (r.data.size() != 4) return dlt645Frame(address_, kRefusal | kRead2007, {kIllegalData});
  // Four identifier bytes, lowest first: 03 05 00 04 is 04000503H.
  const std::uint32_t di = static_cast<std::uint32_t>(r.data[0] | r.data[1] << 8 | r.data[2] << 16 | r.data[3] << 24);
  Bytes value;
  switch (di) {
    case 0x00000000:  // combined active energy, total
    case 0x00000100:  // combined active energy, tariff 1
      value = bcdBytes(reading_, 4);
      break;
    case 0x04000503:  // status word 3: the valve in bit 0
      value = {valveStatus_, 0x00};
      break;
    default: return dlt645Frame(address_, kRefusal | kRead2007, {kUnknownIdentifier});
  }
  return dlt645Frame(address_, kAnswer | kRead2007, r.data + value);
}

Bytes Dlt645Meter::write(const Dlt645Request& r) {
  // The data is two identifier bytes, four password bytes and then the value, which may be empty.
  // This check keeps the ranges below within the data.
  if (r.data.size() < 6) return refuse(kIllegalData);
  // Checked ahead of the identifier, so an unknown identifier with a wrong password is reported as
  // a wrong password.
  if (Bytes(r.data.begin() + 2, r.data.begin() + 6) != password_) return refuse(kWrongPassword);
  const Bytes value(r.data.begin() + 6, r.data.end());
  const auto isValue = [&value](std::initializer_list<std::uint8_t> v) { return value == Bytes(v); };
  // Returns false when the meter has no valve, and callers then refuse as if the identifier were
  // unknown. Otherwise the whole status byte is replaced, including any other bits the
  // configuration had set.
  const auto valve = [this](bool close) {
    if (!config_.hasValve) return false;
    valveStatus_ = close ? 0x01 : 0x00;
    return true;
  };
  switch (identifier(r.data)) {
    case 0xC032:
      if (value.size() != 6) return refuse(kIllegalData);
      // The reply is built after this, so it already carries the new address, and the next request
      // must use it.
      std::copy(value.begin(), value.end(), address_.begin());
      break;
    case 0xC034:
      if (value.size() != 6) return refuse(kIllegalData);
      std::copy(value.begin(), value.end(), deviceNumber_.begin());
      break;
    case 0x9010: {
      if (value.size() != 4) return refuse(kIllegalData);
      std::uint32_t v = 0;
      // Works from the highest pair down: 56 34 12 00 gives 0, 12, 1234 and then 123456. Eight
      // digits fit in 32 bits, and because v is local, a bad digit part way leaves the reading
      // untouched.
      for (std::size_t i = 4; i-- > 0;) {
        if (!isBcd(value[i])) return refuse(kIllegalData);
        v = v * 100 + fromBcd(value[i]);
      }
      reading_ = v;
      break;
    }
    case 0xC03B:
    case 0xC03A:
      if (!value.empty()) return refuse(kIllegalData);
      // C03AH closes the valve and C03BH opens it; neither may carry a value.
      if (!valve(identifier(r.data) == 0xC03A)) return refuse(kUnknownIdentifier);
      break;
    case 0x3355:
      // The value must repeat the identifier, low byte first, as a confirmation before the valve
      // opens.
      if (!isValue({0x55, 0x33})) return refuse(kIllegalData);
      if (!valve(false)) return refuse(kUnknownIdentifier);
      break;
    case 0x9966:
      // The closing counterpart: 66 99 confirms identifier 9966H.
      if (!isValue({0x66, 0x99})) return refuse(kIllegalData);
      if (!valve(true)) return refuse(kUnknownIdentifier);
      break;
    case 0xC028:
      // Here the identifier does not say which way to move; the value does, 55 33 to open and 66
      // 99 to close.
      if (!isValue({0x55, 0x33}) && !isValue({0x66, 0x99})) return refuse(kIllegalData);
      if (!valve(isValue({0x66, 0x99}))) return refuse(kUnknownIdentifier);
      break;
    default: return refuse(kUnknownIdentifier);
  }
  return dlt645Frame(address_, kAnswer | kWrite, {});
}

Dlt645Node::Dlt645Node(Dlt645NodeConfig config) : config_(std::move(config)) {
  address_ = addressOrThrow(config_.address, "645 node address");
  password_ = passwordBytes(config_.password);
  open_ = config_.open;
}

// Follows the same path as the meter but knows just the two valve writes. Any other request for it
// gets no reply at all, not a refusal.
std::optional<SimReply> Dlt645Node::hear(std::uint8_t byte) {
  const auto request = reader_.push(byte);
  if (!request) return std::nullopt;
  const bool broadcast = request->address == kBroadcast || request->address == kWildcard;
  if (!broadcast && request->address != address_) return std::nullopt;
  // Six bytes are exactly an identifier and a password, so a valve write that carries a value is
  // ignored as well. The test also makes reading the identifier possible.
  if (request->control != kWrite || request->data.size() != 6) return std::nullopt;
  const std::uint16_t di = identifier(request->data);
  if (di != 0xC03B && di != 0xC03A) return std::nullopt;
  Bytes frame;
  if (Bytes(request->data.begin() + 2, request->data.end()) != password_) {
    frame = dlt645Frame(address_, kRefusal | kWrite, {kWrongPassword});
  } else {
    // The valve moves even when a broadcast will get no reply.
    open_ = di == 0xC03B;
    frame = dlt645Frame(address_, kAnswer | kWrite, {});
  }
  std::optional<Bytes> bytes;
  if (!broadcast || config_.answersBroadcast) bytes = frame;
  // The sum's position comes from frame, which is filled on both paths, so it is valid even when
  // bytes is empty.
  return answerRequest(config_.faults, std::move(bytes), frame.size() - 2, request->frame, broadcast);
}

namespace {

// "204851.36" or "204851" as hundredths.
bool readingValue(const std::string& text, std::uint32_t& out) {
  const auto dot = text.find('.');
  std::uint32_t whole = 0, cents = 0;
  // With this limit and two decimals the result cannot exceed 99999999, the same limit the meter's
  // constructor applies.
  if (!number(text.substr(0, dot), whole) || whole > 999999) return false;
  if (dot != std::string::npos) {
    const std::string frac = text.substr(dot + 1);
    if (frac.empty() || frac.size() > 2 || !number(frac, cents)) return false;
    // A single decimal means tenths: "204851.3" has cents 3, made 30, giving 20485130. A point
    // with nothing after it is refused above.
    if (frac.size() == 1) cents *= 10;
  }
  out = whole * 100 + cents;
  return true;
}

// Builds one device and throws it away, so that errors from the constructor become a message and
// false. The factory is added only after that succeeds, leaving the device list unchanged on
// failure.
template <class Make>
bool addDevice(SimConfig& config, const char* word, Make make, std::string& error) {
  try {
    auto probe = make();  // the config is checked here, not when the line starts
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return false;
  }
  config.devices.emplace_back(ModelDeviceConfig{word, make});
  return true;
}

}  // namespace

bool parseDlt645MeterDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config, std::string& error) {
  Dlt645MeterConfig m;
  const auto key = [&m](const DescriptionKey& k, std::string& e) {
    if (k.key == "reading") {
      if (!readingValue(k.value, m.reading)) return refused(e, "reading wants 0..999999.99: " + k.value);
    } else if (k.key == "device") {
      if (!dlt645AddressFromText(k.value)) return refused(e, "device wants 12 hex digits: " + k.value);
      m.deviceNumber = k.value;
    } else if (k.key == "password") {
      // Not checked here: the trial build in addDevice rejects a malformed password through the
      // constructor.
      m.password = k.value;
    } else if (k.key == "runstatus") {
      if (!hexByte(k.value, m.runStatus)) return refused(e, "runstatus wants a hex byte: " + k.value);
    } else if (k.key == "valvestatus") {
      if (!hexByte(k.value, m.valveStatus)) return refused(e, "valvestatus wants a hex byte: " + k.value);
    } else if (k.key == "hardware") {
      if (!hexByte(k.value, m.hardwareStatus)) return refused(e, "hardware wants a hex byte: " + k.value);
    } else if (k.key == "interference") {
      // The count is sent as two BCD bytes, hence four digits at most.
      if (!number(k.value, m.interference) || m.interference > 9999) return refused(e, "interference wants 0..9999: " + k.value);
    } else if (k.key == "y0") {
      std::uint8_t y0 = 0;
      if (!hexByte(k.value, y0)) return refused(e, "y0 wants a hex byte: " + k.value);
      m.y0 = y0;
    } else if (k.key == "novalve") {
      m.hasValve = false;
    } else if (k.key == "refusebaud") {
      if (k.hasValue && lower(k.value) != "raw") return refused(e, "refusebaud takes no value or raw: " + k.value);
      m.refusesRateChange = true;
      // The check above lets through no value other than "raw", so having a value is enough to
      // mean it.
      m.rawRateRefusal = k.hasValue;
    } else if (k.key == "refuseset") {
      m.refusesSet = true;
    } else if (k.key == "nobroadcast") {
      m.answersBroadcast = false;
    } else if (k.key == "preamble") {
      m.preamble = true;
    } else {
      // Hands the key back to readDescription as one this model does not know.
      return KeyUse::Unknown;
    }
    return KeyUse::Taken;
  };
  if (!readDescription(description, "645 meter", m.address, m.faults, config, key, error)) return false;
  // The address is filled in by readDescription, so it can be tested only now. The comma
  // expression sets the message and then returns false.
  if (!dlt645AddressFromText(m.address)) return (error = "a 645 meter starts with its 12-digit address: " + description), false;
  // The lambda holds its own copy of m, because the stored factory is used after this function has
  // returned.
  return addDevice(config, "645", [m] { return std::make_unique<Dlt645Meter>(m); }, error);
}

bool parseDlt645NodeDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config, std::string& error) {
  Dlt645NodeConfig n;
  // Shorter than the meter's list, and no key here can fail on its value; a bad password shows up
  // in the trial build.
  const auto key = [&n](const DescriptionKey& k, std::string&) {
    if (k.key == "password") {
      n.password = k.value;
    } else if (k.key == "open") {
      n.open = true;
    } else if (k.key == "nobroadcast") {
      n.answersBroadcast = false;
    } else {
      return KeyUse::Unknown;
    }
    return KeyUse::Taken;
  };
  if (!readDescription(description, "645 node", n.address, n.faults, config, key, error)) return false;
  if (!dlt645AddressFromText(n.address)) return (error = "a 645 node starts with its 12-digit address: " + description), false;
  return addDevice(config, "645node", [n] { return std::make_unique<Dlt645Node>(n); }, error);
}

}  // namespace velmora::sim
