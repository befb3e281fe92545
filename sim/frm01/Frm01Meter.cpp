/*
 * Plays an FRM01 meter on the simulated line and builds one from its text description. Bytes
 * gather in heard_ until both copies of a block are in, the first byte fixing how many that takes.
 * hear() then compares the copies, checks the address, lets execute() change the state and make
 * the answer, and passes the result to answerRequest() with the configured faults. The valve and
 * alarm flags that execute() sets show in the next data answer through status1().
 */
#include "sim/frm01/Frm01Meter.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "sim/DeviceDescription.h"
#include "sim/SimConfig.h"
#include "sim/SimText.h"

namespace velmora::sim {

namespace {

constexpr std::uint8_t kStart = 0xBB;
constexpr std::uint8_t kReadAddress = 0xAA;
constexpr std::uint8_t kReadData = 0xDD;
constexpr std::uint8_t kSetAddress = 0xEE;
constexpr std::uint8_t kChangeAddress = 0xCC;
constexpr std::uint8_t kValveOpen = 0xAE;
constexpr std::uint8_t kValveClose = 0xEA;
constexpr std::uint8_t kSetAlarm = 0xCD;

// The block length a command code announces; 0 for a code the meter does not know.
std::size_t blockLength(std::uint8_t code) {
  switch (code) {
    case kReadAddress: case kReadData: case kSetAddress: case kChangeAddress: return 7;
    case kValveOpen: case kValveClose: case kSetAlarm: return 8;
    default: return 0;
  }
}


std::optional<std::array<std::uint8_t, 2>> addressOf(const std::string& text) {
  if (text.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const int hi = hexValue(text[2 * i]);
    const int lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

// Packs two decimal digits into one byte: 34 gives 34H. Above 99 the hundreds are lost, so the
// caller splits larger values first.
std::uint8_t bcd(unsigned v) { return static_cast<std::uint8_t>((v / 10 % 10) << 4 | v % 10); }

const char kDigits[] = "0123456789ABCDEF";

}  // namespace

Frm01Meter::Frm01Meter(Frm01MeterConfig config) : config_(std::move(config)) {
  const auto address = addressOf(config_.address);
  if (!address) throw std::invalid_argument("an FRM01 meter address is 4 hex digits: " + config_.address);
  if (config_.reading > 9999) throw std::invalid_argument("an FRM01 reading is 0 to 9999");
  address_ = *address;
  // 1234 splits into 12 and 34, kept as 12H 34H; the limit of 9999 holds both halves to two
  // digits.
  reading_ = {bcd(config_.reading / 100), bcd(config_.reading % 100)};
  valveClosed_ = config_.valveClosed;
}

std::string Frm01Meter::name() const {
  std::string text = "frm01 meter ";
  for (std::uint8_t b : address_) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

std::uint8_t Frm01Meter::status1() const {
  // Bits 0 and 1 come from the live state whatever was configured: FFH with the valve open and no
  // alarm reads FCH.
  return static_cast<std::uint8_t>((config_.status1 & 0xFC) | (valveClosed_ ? 0x01 : 0) | (alarmSet_ ? 0x02 : 0));
}

std::optional<SimReply> Frm01Meter::hear(std::uint8_t byte) {
  heard_.push_back(byte);
  const std::size_t block = blockLength(heard_[0]);
  if (block == 0) {
    // Not the start of a request: wait for a byte that can be one.
    heard_.clear();
    return std::nullopt;
  }
  // A seven-byte block is complete at 14 bytes, an eight-byte one at 16. lineIdle() drops a
  // request that stops short.
  if (heard_.size() < 2 * block) return std::nullopt;
  const Bytes request = heard_;
  // Cleared before the copies are compared, so a spoiled request leaves nothing behind and the
  // next byte starts afresh.
  heard_.clear();
  if (!std::equal(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(block),
                  request.begin() + static_cast<std::ptrdiff_t>(block))) {
    return std::nullopt;
  }
  const Bytes first(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(block));
  // Whether the request names this meter or any meter, before it may move.
  const bool toAny = first[0] == kReadAddress || first[0] == kSetAddress ||
                     (first[0] == kReadData && first[1] == 0 && first[2] == 0);
  if (!toAny && (first[1] != address_[0] || first[2] != address_[1])) return std::nullopt;
  std::optional<Bytes> answerBytes = execute(first);
  // FRM01 has no check value: the second copy is the check, and its last
  // byte the one a fault spoils.
  const std::size_t checkAt = answerBytes ? answerBytes->size() - 1 : 0;
  // checkAt has to be worked out before this move. An answer is BBH and two blocks of seven, 15
  // bytes, which makes it index 14.
  return answerRequest(config_.faults, std::move(answerBytes), checkAt, request, toAny);
}

Bytes Frm01Meter::answer(std::uint8_t code, std::uint8_t a1, std::uint8_t a2, std::uint8_t x4, std::uint8_t x5,
                         std::uint8_t x6, std::uint8_t x7) const {
  const Bytes block{code, a1, a2, x4, x5, x6, x7};
  Bytes out{kStart};
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// Carries out one copy of a request; nullopt means the meter stays silent. mine is settled before
// the switch, as two of the commands change address_.
std::optional<Bytes> Frm01Meter::execute(const Bytes& block) {
  const bool mine = block[1] == address_[0] && block[2] == address_[1];
  switch (block[0]) {
    case kReadAddress:
      return answer(kReadAddress, address_[0], address_[1]);
    case kReadData:
      if (!mine && !(block[1] == 0 && block[2] == 0)) return std::nullopt;
      return answer(kReadData, address_[0], address_[1], status1(), config_.status2, reading_[0], reading_[1]);
    case kSetAddress:
      // No test of mine here: the block holds the new address, not the present one.
      address_ = {block[1], block[2]};
      return answer(kSetAddress, address_[0], address_[1]);
    case kChangeAddress:
      if (!mine) return std::nullopt;
      // Bytes 1 and 2 name the old address, 3 and 4 the new one, which the answer already carries.
      address_ = {block[3], block[4]};
      return answer(kChangeAddress, address_[0], address_[1]);
    case kValveOpen:
    case kValveClose:
      if (!mine) return std::nullopt;
      valveClosed_ = block[0] == kValveClose;
      return answer(block[0], address_[0], address_[1]);
    case kSetAlarm:
      if (!mine) return std::nullopt;
      // Nothing in this class sets the flag back; a repeated command just answers again.
      alarmSet_ = true;
      return answer(kSetAlarm, address_[0], address_[1]);
    default:
      return std::nullopt;
  }
}

bool parseFrm01MeterDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config, std::string& error) {
  Frm01MeterConfig m;
  const auto key = [&m](const DescriptionKey& k, std::string& e) {
    if (k.key == "reading") {
      if (!number(k.value, m.reading) || m.reading > 9999) return refused(e, "reading wants 0 to 9999: " + k.value);
    } else if (k.key == "status") {
      unsigned v = 0;
      // Demanding four characters keeps v within 16 bits: 8012 gives S1 = 80H and S2 = 12H.
      if (k.value.size() != 4 || !number(k.value, v, 16)) return refused(e, "status wants 4 hex digits: " + k.value);
      m.status1 = static_cast<std::uint8_t>(v >> 8);
      m.status2 = static_cast<std::uint8_t>(v & 0xFF);
    } else if (k.key == "valve") {
      const std::string valve = lower(k.value);
      if (valve != "open" && valve != "closed") return refused(e, "valve wants open or closed: " + k.value);
      m.valveClosed = valve == "closed";
    } else {
      return KeyUse::Unknown;
    }
    return KeyUse::Taken;
  };
  if (!readDescription(description, "FRM01 meter", m.address, m.faults, config, key, error)) return false;
  // The constructor throws for such an address; tested here, it becomes false with a message, and
  // no device is added.
  if (!addressOf(m.address)) return (error = "an FRM01 meter starts with its 4-digit address: " + description), false;
  config.devices.emplace_back(modelDevice<Frm01Meter>("frm01", m));
  return true;
}

}  // namespace velmora::sim
