#include "sim/mbus/MbusMeter.h"

#include <cmath>
#include <stdexcept>

#include "sim/DeviceDescription.h"
#include "sim/SimConfig.h"
#include "sim/SimText.h"

namespace velmora::sim {

namespace {

constexpr std::uint8_t kAck = 0xE5;
constexpr std::uint8_t kSelectedAddress = 0xFD;
constexpr std::uint8_t kEveryAnswers = 0xFE;
constexpr std::uint8_t kEveryObeys = 0xFF;
const int kRates[8] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

std::uint8_t sum(const Bytes& b, std::size_t from, std::size_t to) {
  unsigned s = 0;
  for (std::size_t i = from; i < to; ++i) s += b[i];
  return static_cast<std::uint8_t>(s);
}

// Eight BCD digits of v, lowest pair first, as the meter keeps its counters.
void putBcd8(Bytes& out, unsigned long long v) {
  for (int i = 0; i < 4; ++i) {
    const unsigned pair = static_cast<unsigned>(v % 100);
    v /= 100;
    out.push_back(static_cast<std::uint8_t>((pair / 10) << 4 | pair % 10));
  }
}

}  // namespace

MbusMeter::MbusMeter(MbusMeterConfig config) : config_(std::move(config)) {
  if (config_.ident.size() != 8) throw std::invalid_argument("an M-Bus identification is 8 digits: " + config_.ident);
  for (std::size_t pair = 0; pair < 4; ++pair) {
    const char hi = config_.ident[2 * pair];
    const char lo = config_.ident[2 * pair + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') {
      throw std::invalid_argument("an M-Bus identification is 8 digits: " + config_.ident);
    }
    ident_[3 - pair] = static_cast<std::uint8_t>((hi - '0') << 4 | (lo - '0'));
  }
  if (config_.manufacturer.size() != 3) throw std::invalid_argument("a manufacturer is three letters");
  unsigned code = 0;
  for (char ch : config_.manufacturer) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (up < 'A' || up > 'Z') throw std::invalid_argument("a manufacturer is three letters");
    code = code * 32 + static_cast<unsigned>(up - 'A' + 1);
  }
  manufacturer_ = static_cast<std::uint16_t>(code);
  if (config_.telegrams < 1) config_.telegrams = 1;
}

std::string MbusMeter::name() const { return "M-Bus meter " + std::to_string(config_.primary) + " " + config_.ident; }

std::optional<SimReply> MbusMeter::hear(std::uint8_t byte) {
  heard_.push_back(byte);
  // Bytes before a start character are line noise to the meter.
  while (!heard_.empty() && heard_[0] != 0x10 && heard_[0] != 0x68) heard_.erase(heard_.begin());
  if (heard_.empty()) return std::nullopt;
  std::size_t length = 0;
  if (heard_[0] == 0x10) {
    length = 5;
  } else {
    if (heard_.size() < 4) return std::nullopt;
    if (heard_[1] != heard_[2] || heard_[3] != 0x68) {
      heard_.erase(heard_.begin());
      return std::nullopt;
    }
    length = static_cast<std::size_t>(heard_[1]) + 6;
  }
  if (heard_.size() < length) return std::nullopt;
  Bytes frame(heard_.begin(), heard_.begin() + static_cast<std::ptrdiff_t>(length));
  heard_.erase(heard_.begin(), heard_.begin() + static_cast<std::ptrdiff_t>(length));
  const std::size_t body = frame[0] == 0x10 ? 1 : 4;
  if (frame[length - 2] != sum(frame, body, length - 2) || frame[length - 1] != 0x16) return std::nullopt;

  const std::uint8_t address = frame[body + 1];
  const bool mine = address == config_.primary || address == kEveryAnswers || address == kEveryObeys ||
                    (address == kSelectedAddress && (selected_ || (frame[0] == 0x68 && frame[6] == 0x52)));
  if (!mine) return std::nullopt;
  bool toBroadcast = address == kEveryAnswers || (address == kSelectedAddress && wildcardSelection_);
  std::optional<Bytes> answer = execute(frame, toBroadcast);
  if (address == kEveryObeys) answer.reset();
  // A selection the meter does not match is no request of its own.
  if (!answer && address == kSelectedAddress && !selected_) return std::nullopt;
  const std::size_t checkAt = answer && answer->size() > 1 ? answer->size() - 2 : 0;
  return answerRequest(config_.faults, answer, checkAt, frame, toBroadcast);
}

bool MbusMeter::matches(const std::uint8_t* s) const {
  for (int i = 0; i < 4; ++i) {
    for (int shift : {0, 4}) {
      const int want = (s[i] >> shift) & 0x0F;
      if (want != 0x0F && want != ((ident_[i] >> shift) & 0x0F)) return false;
    }
  }
  const unsigned man = static_cast<unsigned>(s[4] | s[5] << 8);
  if (man != 0xFFFF && man != manufacturer_) return false;
  if (s[6] != 0xFF && s[6] != config_.version) return false;
  if (s[7] != 0xFF && s[7] != config_.medium) return false;
  return true;
}

std::optional<Bytes> MbusMeter::execute(const Bytes& frame, bool& toBroadcast) {
  const std::uint8_t control = frame[0] == 0x10 ? frame[1] : frame[4];
  if (frame[0] == 0x10) {
    if (control == 0x40) {
      lastFcb_.reset();
      telegram_ = 0;
      if (frame[2] == kSelectedAddress) selected_ = false;
      return Bytes{kAck};
    }
    if ((control & 0xDF) == 0x5B) {
      const bool fcb = (control & 0x20) != 0;
      if (!lastFcb_) telegram_ = 0;
      else if (*lastFcb_ != fcb) telegram_ = (telegram_ + 1) % config_.telegrams;
      lastFcb_ = fcb;
      return rspUd(telegram_);
    }
    return std::nullopt;
  }
  if ((control & 0xDF) != 0x53) return std::nullopt;
  const std::uint8_t ci = frame[6];
  const std::size_t dataEnd = frame.size() - 2;
  if (ci == 0x52 && frame[5] == kSelectedAddress) {
    if (dataEnd - 7 < 8 || !matches(frame.data() + 7)) {
      selected_ = false;
      return std::nullopt;
    }
    selected_ = true;
    lastFcb_.reset();
    wildcardSelection_ = false;
    for (std::size_t i = 7; i < 15; ++i) {
      const std::uint8_t b = frame[i];
      if ((b & 0x0F) == 0x0F || (b & 0xF0) == 0xF0) wildcardSelection_ = true;
    }
    toBroadcast = wildcardSelection_;
    return Bytes{kAck};
  }
  if (ci == 0x51) {
    if (dataEnd - 7 == 3 && frame[7] == 0x01 && frame[8] == 0x7A && frame[9] <= 250) config_.primary = frame[9];
    return Bytes{kAck};
  }
  if (ci >= 0xB8 && ci <= 0xBF) {
    baud_ = kRates[ci - 0xB8];
    return Bytes{kAck};
  }
  return std::nullopt;
}

Bytes MbusMeter::userData(int telegram) const {
  Bytes d{ident_[0], ident_[1], ident_[2], ident_[3], static_cast<std::uint8_t>(manufacturer_ & 0xFF),
          static_cast<std::uint8_t>(manufacturer_ >> 8), config_.version, config_.medium, access_, config_.status,
          0x00, 0x00};
  if (telegram == 0) {
    if (config_.volumeLitres) {
      d.insert(d.end(), {0x0C, 0x13});
      putBcd8(d, *config_.volumeLitres);
    }
    if (config_.energyKwh) {
      d.insert(d.end(), {0x0C, 0x06});
      putBcd8(d, *config_.energyKwh);
    }
    for (const Bytes& r : config_.records) d.insert(d.end(), r.begin(), r.end());
  } else {
    // A stored volume: storage number `telegram`, its lowest bit in the DIF
    // and the rest in DIFEs, four bits each.
    unsigned storage = static_cast<unsigned>(telegram);
    std::uint8_t dif = static_cast<std::uint8_t>(0x0C | (storage & 1) << 6);
    storage >>= 1;
    Bytes difes;
    while (storage) {
      difes.push_back(static_cast<std::uint8_t>(storage & 0x0F));
      storage >>= 4;
    }
    if (!difes.empty()) dif |= 0x80;
    for (std::size_t i = 0; i + 1 < difes.size(); ++i) difes[i] |= 0x80;
    d.push_back(dif);
    d.insert(d.end(), difes.begin(), difes.end());
    d.push_back(0x13);
    putBcd8(d, config_.volumeLitres.value_or(0) > static_cast<unsigned long long>(telegram) * 1000
                   ? *config_.volumeLitres - static_cast<unsigned long long>(telegram) * 1000
                   : 0);
  }
  if (telegram + 1 < config_.telegrams) d.push_back(0x1F);
  return d;
}

Bytes MbusMeter::rspUd(int telegram) {
  ++requests_;
  ++access_;
  Bytes data;
  std::uint8_t ci = 0x72;
  if (config_.applicationErrorEvery > 0 && requests_ % config_.applicationErrorEvery == 0) {
    ci = 0x70;
    data = {0x01};
  } else {
    data = userData(telegram);
  }
  const auto l = static_cast<std::uint8_t>(3 + data.size());
  Bytes frame{0x68, l, l, 0x68, 0x08, config_.primary, ci};
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(sum(frame, 4, frame.size()));
  frame.push_back(0x16);
  return frame;
}

bool parseMbusMeterDescription(const std::string& description, const InternalMeterConfig&, SimConfig& config,
                               std::string& error) {
  MbusMeterConfig m;
  const auto key = [&m](const DescriptionKey& k, std::string& e) {
    if (k.key == "id") {
      if (k.value.size() != 8 || k.value.find_first_not_of("0123456789") != std::string::npos) {
        return refused(e, "id wants 8 digits: " + k.value);
      }
      m.ident = k.value;
    } else if (k.key == "man") {
      if (k.value.size() != 3 || !std::all_of(k.value.begin(), k.value.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); })) {
        return refused(e, "man wants three letters: " + k.value);
      }
      m.manufacturer = k.value;
    } else if (k.key == "version" || k.key == "medium" || k.key == "status") {
      std::uint8_t v = 0;
      if (!hexByte(k.value, v)) return refused(e, k.key + " wants a hex byte: " + k.value);
      (k.key == "version" ? m.version : k.key == "medium" ? m.medium : m.status) = v;
    } else if (k.key == "volume") {
      double v = 0;
      if (!decimal(k.value, v) || v < 0 || v > 99999.999) return refused(e, "volume wants 0 to 99999.999: " + k.value);
      m.volumeLitres = static_cast<unsigned long long>(std::llround(v * 1000));
    } else if (k.key == "novolume") {
      m.volumeLitres.reset();
    } else if (k.key == "energy") {
      unsigned long long v = 0;
      if (!number(k.value, v) || v > 99999999) return refused(e, "energy wants 0 to 99999999: " + k.value);
      m.energyKwh = v;
    } else if (k.key == "record") {
      Bytes r;
      if (k.value.empty() || k.value.size() % 2 != 0) return refused(e, "record wants hex bytes: " + k.value);
      for (std::size_t i = 0; i < k.value.size(); i += 2) {
        std::uint8_t b = 0;
        if (!hexByte(k.value.substr(i, 2), b)) return refused(e, "record wants hex bytes: " + k.value);
        r.push_back(b);
      }
      m.records.push_back(r);
    } else if (k.key == "telegrams") {
      if (!number(k.value, m.telegrams) || m.telegrams < 1 || m.telegrams > 99) {
        return refused(e, "telegrams wants 1 to 99: " + k.value);
      }
    } else if (k.key == "apperror") {
      m.applicationErrorEvery = 1;
      if (k.hasValue && (!number(k.value, m.applicationErrorEvery) || m.applicationErrorEvery < 1)) {
        return refused(e, "apperror wants a count of 1 or more: " + k.value);
      }
    } else {
      return KeyUse::Unknown;
    }
    return KeyUse::Taken;
  };
  std::string address;
  if (!readDescription(description, "M-Bus meter", address, m.faults, config, key, error)) return false;
  unsigned primary = 0;
  if (!number(address, primary) || primary > 250) {
    return (error = "an M-Bus meter starts with its primary address 0-250: " + description), false;
  }
  m.primary = static_cast<std::uint8_t>(primary);
  config.devices.emplace_back(modelDevice<MbusMeter>("mbus", m));
  return true;
}

}  // namespace velmora::sim
