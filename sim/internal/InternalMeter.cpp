#include "sim/internal/InternalMeter.h"

#include <stdexcept>

#include "sim/internal/GbkField.h"

namespace velmora::sim {

namespace {

constexpr std::uint8_t kPasswordOffset = 0x33;
constexpr std::uint8_t kValveClosedBit = 0x08;

std::array<std::uint8_t, 4> passwordFromText(const std::string& text) {
  // The password travels in text order (PA first), unlike an address.
  const auto asAddress = addressFromText(text);
  if (!asAddress) throw std::invalid_argument("password must be 8 hex digits: " + text);
  return {(*asAddress)[3], (*asAddress)[2], (*asAddress)[1], (*asAddress)[0]};
}

int wheelsForMode(std::uint8_t mode) {
  switch (mode) {
    case 0:  // wheel check off: the answer still carries four wheels
    case 1:
      return 4;
    case 2:
      return 5;
    case 3:
      return 6;
    default:
      return 0;
  }
}

std::string commandName(std::uint8_t command) {
  switch (command) {
    case cmd::Read: return "read";
    case cmd::SelfTest: return "self-test";
    case cmd::ValveOpen: return "open valve";
    case cmd::ValveClose: return "close valve";
    case cmd::SetAddress: return "set address";
    case cmd::SetPassword: return "set password";
    case cmd::SetReading: return "set reading";
    case cmd::WheelMode: return "wheel mode";
    case cmd::FactorySetup: return "factory set-up";
    default: return "text";
  }
}

}  // namespace

// Each byte takes two decimal digits off the low end: 123456 gives 56H, 34H, 12H, 00H. Eight
// digits fit; higher ones would be dropped.
std::array<std::uint8_t, 4> bcdCount(std::uint32_t count) {
  std::array<std::uint8_t, 4> bcd{};
  for (auto& b : bcd) {
    const unsigned low = count % 10;
    count /= 10;
    const unsigned high = count % 10;
    count /= 10;
    b = static_cast<std::uint8_t>(high << 4 | low);
  }
  return bcd;
}

InternalMeter::InternalMeter(InternalMeterConfig config) : config_(std::move(config)) {
  const auto address = addressFromText(config_.address);
  if (!address) throw std::invalid_argument("meter address must be 8 hex digits: " + config_.address);
  if (config_.reading > 99999999u) throw std::invalid_argument("reading above 99999999");
  if (config_.wheelCount < 4 || config_.wheelCount > 6) throw std::invalid_argument("wheel count must be 4, 5 or 6");
  if (config_.versionLength != 169 && config_.versionLength != 141 && config_.versionLength != 45) {
    throw std::invalid_argument("version answer length must be 169, 141 or 45");
  }
  address_ = *address;
  password_ = passwordFromText(config_.password);
  countBcd_ = bcdCount(config_.reading);
  wheelCount_ = config_.wheelCount;
  valveClosed_ = config_.hasValve && config_.valveClosed;
  status_ = config_.status;
  // On a meter with a valve, bit 3 of the configured status is overridden: 0AH with the valve open
  // becomes 02H. Without a valve the status stays as given.
  if (config_.hasValve) {
    status_ = static_cast<std::uint8_t>(valveClosed_ ? status_ | kValveClosedBit : status_ & ~kValveClosedBit);
  }
}

WheelLevels InternalMeter::currentWheelLevels() const {
  if (config_.wheelLevels) return *config_.wheelLevels;
  if (!config_.wheelPositions.empty() && !config_.stuckWheel) return wheelLevelsForPositions(config_.wheelPositions);
  // The wheels stand on the digits of the count, units wheel first.
  std::vector<double> digits;
  for (int i = 0; i < kMaxWheels; ++i) {
    const std::uint8_t pair = countBcd_[static_cast<std::size_t>(i / 2)];
    digits.push_back(((i % 2) ? pair >> 4 : pair & 0x0F) % 10);
  }
  if (config_.stuckWheel) digits[0] = *config_.stuckWheel;
  return wheelLevelsForPositions(digits);
}

Bytes InternalMeter::readingFields() const {
  Bytes fields{config_.typeByte, status_};
  fields.insert(fields.end(), countBcd_.begin(), countBcd_.end());
  // The sum wraps in one byte: F0H goes out as 23H. SetPassword takes the same offset off, so a
  // new password is read back as it was sent.
  for (std::uint8_t p : password_) fields.push_back(static_cast<std::uint8_t>(p + kPasswordOffset));
  return fields;
}

Bytes InternalMeter::selfTestFields() const {
  Bytes fields = readingFields();
  const WheelLevels levels = currentWheelLevels();
  // Grouped by tube, each group listing the wheels from the units wheel up.
  for (int tube = 0; tube < kTubesPerWheel; ++tube) {
    // Only wheelCount_ wheels go out, so WheelMode changes the answer's length: four wheels give
    // four bytes per tube.
    for (int wheel = 0; wheel < wheelCount_; ++wheel) {
      fields.push_back(levels[static_cast<std::size_t>(wheel)][static_cast<std::size_t>(tube)]);
    }
  }
  return fields;
}

std::optional<Bytes> InternalMeter::execute(const InternalRequest& request) {
  const Bytes& data = request.data;
  noteAsked(commandName(request.command));
  const bool isSet =
      request.command == cmd::SetAddress || request.command == cmd::SetPassword || request.command == cmd::SetReading;
  if (isSet && config_.refusesSet) return std::nullopt;
  switch (request.command) {
    case cmd::Read:
      return readingFields();
    case cmd::SelfTest:
      return selfTestFields();
    case cmd::ValveOpen:
    case cmd::ValveClose:
      if (!config_.hasValve) return std::nullopt;
      if (config_.stuckValve) return Bytes{};
      valveClosed_ = request.command == cmd::ValveClose;
      status_ = static_cast<std::uint8_t>(valveClosed_ ? status_ | kValveClosedBit : status_ & ~kValveClosedBit);
      return Bytes{};
    case cmd::SetAddress:
      // The acknowledgement already comes from the new address, so the
      // station's next setting reaches the meter under its new name.
      for (std::size_t i = 0; i < 4; ++i) address_[i] = data[i];
      return Bytes{};
    case cmd::SetPassword:
      for (std::size_t i = 0; i < 4; ++i) password_[i] = static_cast<std::uint8_t>(data[i] - kPasswordOffset);
      return Bytes{};
    case cmd::SetReading:
      for (std::size_t i = 0; i < 4; ++i) countBcd_[i] = data[i];
      return Bytes{};
    case cmd::WheelMode: {
      const int wheels = wheelsForMode(data[0]);
      if (wheels == 0) return std::nullopt;  // an unknown mode is refused silently
      wheelCount_ = wheels;
      return Bytes{};
    }
    case cmd::Version:
      return gbkField(config_.versionText, static_cast<std::size_t>(config_.versionLength - 13));
    case cmd::VersionInfo:
      return gbkField(config_.versionInfoText, 32);
    case cmd::ExtraVersion:
      return gbkField(config_.extraVersionText, 32);
    case cmd::CopyrightEn:
      return gbkField(config_.copyrightEn, 128);
    case cmd::CopyrightCn:
      return gbkField(config_.copyrightCn, 128);
    case cmd::FactorySetup:
      hardwareByte_ = data[0];
      return std::nullopt;  // the set-up is never acknowledged
    default:
      return std::nullopt;  // node commands are for the test rig, not for meters
  }
}

std::optional<SimReply> InternalMeter::hear(std::uint8_t byte) {
  const auto request = reader_.push(byte);
  if (!request) return std::nullopt;
  const bool broadcast = request->address == kBroadcastAddress;
  if (!broadcast && request->address != address_) return std::nullopt;

  const auto data = execute(*request);
  std::optional<Bytes> answer;
  // execute() has already run, so with answersBroadcast off a broadcast still changes the meter
  // but gets no answer.
  if (data && (!broadcast || config_.answersBroadcast)) answer = internalAnswer(address_, request->command, *data);
  // The CRC's low byte stands before the end byte.
  const std::size_t checkAt = answer ? answer->size() - 2 : 0;
  return answerRequest(config_.faults, std::move(answer), checkAt, request->frame, broadcast);
}

}  // namespace velmora::sim
