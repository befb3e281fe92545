#pragma once
// Digit wheels of the internal meters: the meter model chosen on the mode
// page, the tube levels of a self-test in gdTest, each wheel's five-tube
// code beside the grid and the wheel position that code stands for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/Controls.h"

namespace velmora {

class TFrmMain;

inline constexpr int kMaxWheels = 6;
inline constexpr int kMaxTubes = 5;
// A level above this counts as a lit tube.
inline constexpr int kTubeLitThreshold = 128;

using WheelCodeArray = std::array<int, kMaxWheels>;

// Codes from the levels as the self-test answer carries them: grouped by
// tube, each group listing the wheels from the units wheel up. Tube D1 is
// the most significant bit. Counts outside 0..6 wheels / 0..5 tubes are
// clamped; wheels the model lacks keep 0.
WheelCodeArray computeWheelCodes(const std::uint8_t* levels, int wheelCount, int tubeCount);

// "0x" and two upper-case hex digits.
std::string wheelCodeText(int code);

struct WheelPosition {
  const char* code;
  const char* range;
};
// One turn of a wheel: 30 steps, each code one bit away from the one before.
extern const std::array<WheelPosition, 30> WheelPositionTable;
// The range of a code text such as "0x1C", or nullptr for a code that does
// not occur on a wheel (0x0A, 0x15).
const char* wheelPositionRange(const std::string& codeText);

using TestCellColors = CellColors;
// Colours of a data cell of gdTest from its text; an empty cell counts as
// "0" and so does a text that is no number.
TestCellColors testGridCellColors(const std::string& cellText);

// Mode page: the meter model decides the wheel count, the visible grid rows
// and code labels, and the title.
void rgpTypeClick(TFrmMain& f);

// A self-test answer (k = 0 at the first "S"): tube levels into gdTest,
// codes into WheelCodes and lblg .. lblsw, then the positions. The caller
// has checked that the frame holds 20 + tubes x wheels bytes at least.
void showSelfTestWheels(TFrmMain& f, const std::uint8_t* answer, std::size_t size);
// Appends each code's wheel position to the code labels of the active model.
void ShowWheelPositions(TFrmMain& f);

}  // namespace velmora
