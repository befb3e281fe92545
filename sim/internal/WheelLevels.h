#pragma once
// What the sensing tubes of a digit-wheel meter see. Each wheel has five
// tubes (D1..D5); a lit tube gives a high light level, a covered one a low
// level, and the five bits (D1 the most significant) form the wheel's code.
// One turn of a wheel passes 30 codes, three per digit, each differing from
// the previous one in a single bit.
#include <array>
#include <cstdint>
#include <vector>

namespace velmora::sim {

inline constexpr int kTubesPerWheel = 5;
inline constexpr int kMaxWheels = 6;

using TubeLevels = std::array<std::uint8_t, kTubesPerWheel>;  // D1..D5
using WheelLevels = std::array<TubeLevels, kMaxWheels>;        // units wheel first

// The codes a wheel shows from 0.00 upward: step s covers the positions
// s/3 digits to (s+1)/3 digits, split at d.00, d.25, d.50 (see wheelStep).
extern const std::array<std::uint8_t, 30> kWheelStepCodes;

inline constexpr std::uint8_t kLitLevel = 200;   // well above the 128 threshold
inline constexpr std::uint8_t kDarkLevel = 30;   // in the clearly dark band

// Step 0..29 of a wheel standing at position (digits; wraps modulo 10):
// d.00-d.25 is step 3d, d.25-d.50 step 3d+1, d.50-(d+1).00 step 3d+2.
int wheelStep(double position);
std::uint8_t wheelCodeForPosition(double position);

// Levels that make the five tubes show this code (only its five low bits count).
TubeLevels tubeLevelsForCode(std::uint8_t code, std::uint8_t lit = kLitLevel, std::uint8_t dark = kDarkLevel);

// Levels for wanted codes or positions, units wheel first; wheels not named
// show code 00H.
WheelLevels wheelLevelsForCodes(const std::vector<std::uint8_t>& codes, std::uint8_t lit = kLitLevel,
                                std::uint8_t dark = kDarkLevel);
WheelLevels wheelLevelsForPositions(const std::vector<double>& positions, std::uint8_t lit = kLitLevel,
                                    std::uint8_t dark = kDarkLevel);

}  // namespace velmora::sim
