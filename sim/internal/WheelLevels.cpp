/*
 * Converts wheel positions to light levels in two stages: position to step to code, then code to
 * one level per tube. Callers may enter at either stage, with positions or with ready codes.
 */
#include "sim/internal/WheelLevels.h"

#include <cmath>

namespace velmora::sim {

const std::array<std::uint8_t, 30> kWheelStepCodes{
    0x00, 0x02, 0x12, 0x10, 0x11, 0x19, 0x18, 0x08, 0x0C, 0x1C,  // 0.00 .. 3.25
    0x14, 0x16, 0x1E, 0x1A, 0x1B, 0x1F, 0x1D, 0x0D, 0x0F, 0x0E,  // 3.25 .. 6.50
    0x06, 0x07, 0x17, 0x13, 0x03, 0x0B, 0x09, 0x01, 0x05, 0x04,  // 6.50 .. 0.00
};

int wheelStep(double position) {
  if (!std::isfinite(position)) return 0;
  double p = std::fmod(position, 10.0);
  if (p < 0) p += 10.0;
  const int digit = static_cast<int>(std::floor(p));
  const double fraction = p - digit;
  const int third = fraction < 0.25 ? 0 : fraction < 0.5 ? 1 : 2;
  // 3.25 gives 3 * 3 + 1 = step 10, and -0.1 wraps to 9.9, step 29. The modulo catches a tiny
  // negative position that rounds to exactly 10.0 after the wrap; without it the step would be 30,
  // past the table.
  return (digit % 10) * 3 + third;
}

std::uint8_t wheelCodeForPosition(double position) {
  return kWheelStepCodes[static_cast<std::size_t>(wheelStep(position))];
}

TubeLevels tubeLevelsForCode(std::uint8_t code, std::uint8_t lit, std::uint8_t dark) {
  TubeLevels levels{};
  for (int tube = 0; tube < kTubesPerWheel; ++tube) {
    const bool on = (code >> (kTubesPerWheel - 1 - tube)) & 1;
    levels[static_cast<std::size_t>(tube)] = on ? lit : dark;
  }
  return levels;
}

WheelLevels wheelLevelsForCodes(const std::vector<std::uint8_t>& codes, std::uint8_t lit, std::uint8_t dark) {
  WheelLevels wheels{};
  // Codes beyond the sixth wheel are ignored.
  for (std::size_t i = 0; i < wheels.size(); ++i) {
    wheels[i] = tubeLevelsForCode(i < codes.size() ? codes[i] : 0x00, lit, dark);
  }
  return wheels;
}

WheelLevels wheelLevelsForPositions(const std::vector<double>& positions, std::uint8_t lit, std::uint8_t dark) {
  std::vector<std::uint8_t> codes;
  for (double p : positions) codes.push_back(wheelCodeForPosition(p));
  return wheelLevelsForCodes(codes, lit, dark);
}

}  // namespace velmora::sim
