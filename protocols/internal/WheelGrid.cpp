/*
 * Turns the tube levels of a self-test answer into grid cells, wheel codes and position texts, and
 * fits the page to the chosen meter model. rgpTypeClick stores the wheel and tube counts by which
 * showSelfTestWheels later slices the answer, so both must agree on the model. The captions of the
 * code labels carry data as well: showSelfTestWheels writes the bare codes there, and
 * ShowWheelPositions reads them back to find each range.
 */
#include "protocols/internal/WheelGrid.h"

#include <algorithm>
#include <charconv>

#include "model/FrmMain.h"
#include "protocols/internal/InternalControls.h"
#include "protocols/internal/InternalPage.h"

namespace velmora {

namespace {

constexpr int kLevelsOffset = 20;

// The order is fixed: index i is the wheel of grid row i + 1 and of WheelCodes[i], from the units
// wheel up.
std::array<Control*, kMaxWheels> codeLabels(TFrmMain& f) {
  InternalControls& c = internalControls(f);
  return {&c.lblg, &c.lbls, &c.lblb, &c.lblq, &c.lblw, &c.lblsw};
}

// Wheels per model item; item 0 switches the wheel check off but the
// self-test answer still carries four wheels.
int wheelsOfItem(int item) { return item >= 1 && item <= 3 ? item + 3 : 4; }
bool isWheelModel(int item) { return item >= 1 && item <= 3; }

}  // namespace

// Looked up by text, so each code must be spelled exactly as wheelCodeText writes it. The last row
// closes the turn, from 9.50 back to 0.00.
const std::array<WheelPosition, 30> WheelPositionTable{{
    {"0x00", "0.00-0.25"}, {"0x02", "0.25-0.50"}, {"0x12", "0.50-1.00"}, {"0x10", "1.00-1.25"},
    {"0x11", "1.25-1.50"}, {"0x19", "1.50-2.00"}, {"0x18", "2.00-2.25"}, {"0x08", "2.25-2.50"},
    {"0x0C", "2.50-3.00"}, {"0x1C", "3.00-3.25"}, {"0x14", "3.25-3.50"}, {"0x16", "3.50-4.00"},
    {"0x1E", "4.00-4.25"}, {"0x1A", "4.25-4.50"}, {"0x1B", "4.50-5.00"}, {"0x1F", "5.00-5.25"},
    {"0x1D", "5.25-5.50"}, {"0x0D", "5.50-6.00"}, {"0x0F", "6.00-6.25"}, {"0x0E", "6.25-6.50"},
    {"0x06", "6.50-7.00"}, {"0x07", "7.00-7.25"}, {"0x17", "7.25-7.50"}, {"0x13", "7.50-8.00"},
    {"0x03", "8.00-8.25"}, {"0x0B", "8.25-8.50"}, {"0x09", "8.50-9.00"}, {"0x01", "9.00-9.25"},
    {"0x05", "9.25-9.50"}, {"0x04", "9.50-0.00"},
}};

WheelCodeArray computeWheelCodes(const std::uint8_t* levels, int wheelCount, int tubeCount) {
  WheelCodeArray codes{};
  const int wheels = std::clamp(wheelCount, 0, kMaxWheels);
  const int tubes = std::clamp(tubeCount, 0, kMaxTubes);
  for (int j = 0; j < tubes; ++j) {
    for (int i = 0; i < wheels; ++i) {
      // With 4 wheels, tube j = 2 of wheel i = 1 is levels[9]. Tubes D1 and D4 lit give 0x10 |
      // 0x02 = 0x12; a level of exactly 128 leaves its bit clear. The clamp to five tubes keeps
      // the shift from going negative.
      if (levels[j * wheels + i] > kTubeLitThreshold) codes[static_cast<std::size_t>(i)] |= 1 << (4 - j);
    }
  }
  return codes;
}

std::string wheelCodeText(int code) {
  static const char digits[] = "0123456789ABCDEF";
  const unsigned v = static_cast<unsigned>(code) & 0xFFu;
  return std::string("0x") + digits[v >> 4] + digits[v & 0x0F];
}

const char* wheelPositionRange(const std::string& codeText) {
  for (const WheelPosition& row : WheelPositionTable) {
    if (codeText == row.code) return row.range;
  }
  return nullptr;
}

TestCellColors testGridCellColors(const std::string& cellText) {
  long v = 0;
  const std::string text = cellText.empty() ? std::string("0") : cellText;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be consumed, so "12a" counts as 0 rather than 12.
  if (ec != std::errc() || end != text.data() + text.size()) v = 0;
  if (v > kTubeLitThreshold) return {colors::White, colors::Black};
  if (v >= 40) return {colors::Yellow, colors::Black};
  if (v >= 20) return {colors::Black, colors::White};
  return {colors::Yellow, colors::Black};
}

void writeTestGridHeadings(TFrmMain& f) {
  InternalControls& c = internalControls(f);
  static const char* const tubes[] = {"D1", "D2", "D3", "D4", "D5"};
  static const char* const wheels[] = {"个位", "十位", "百位", "千位", "万位", "十万位"};
  c.gdTest.setCell(0, 0, "项目");
  for (int j = 0; j < kMaxTubes; ++j) c.gdTest.setCell(j + 1, 0, tubes[j]);
  for (int i = 0; i < kMaxWheels; ++i) c.gdTest.setCell(0, i + 1, wheels[i]);
}

void rgpTypeClick(TFrmMain& f) {
  InternalControls& c = internalControls(f);
  const int item = f.rgpType.itemIndex();
  const bool wheelModel = isWheelModel(item);
  // Set even when no wheel model is chosen, because showSelfTestWheels still needs four wheels to
  // slice the answer.
  c.WheelCount = wheelsOfItem(item);
  c.TubeCount = kMaxTubes;

  c.gdTest.setVisible(wheelModel);
  c.lbCode.setVisible(wheelModel);
  const auto labels = codeLabels(f);
  for (int i = 0; i < kMaxWheels; ++i) labels[static_cast<std::size_t>(i)]->setVisible(wheelModel && i < c.WheelCount);
  // One heading row plus one row per wheel; the hidden grid keeps 5 rows for the four wheels still
  // written to it.
  c.gdTest.setRowCount(wheelModel ? c.WheelCount + 1 : 5);
  c.gdTest.setColCount(6);
  c.gdTest.setColWidth(50);

  // The size test guards the index into items; a negative item has already failed isWheelModel.
  if (wheelModel && static_cast<std::size_t>(item) < f.rgpType.items().size()) {
    f.lblTitle.setCaption("Velmora -- " + f.rgpType.items()[static_cast<std::size_t>(item)]);
  } else {
    f.lblTitle.setCaption("Velmora");
  }
  // The self-test runs from the automatic cycle only.
  c.btnMeterTest.setVisible(false);
}

void showSelfTestWheels(TFrmMain& f, const std::uint8_t* answer, std::size_t size) {
  InternalControls& c = internalControls(f);
  const int wheels = std::clamp(c.WheelCount, 0, kMaxWheels);
  const int tubes = std::clamp(c.TubeCount, 0, kMaxTubes);
  // Four wheels and five tubes need 20 + 20 = 40 bytes; a shorter answer leaves the grid, codes
  // and labels as they were.
  if (size < static_cast<std::size_t>(kLevelsOffset + wheels * tubes)) return;
  const std::uint8_t* levels = answer + kLevelsOffset;

  for (int j = 0; j < tubes; ++j) {
    for (int i = 0; i < wheels; ++i) c.gdTest.setCell(j + 1, i + 1, std::to_string(levels[j * wheels + i]));
  }

  const WheelCodeArray codes = computeWheelCodes(levels, wheels, tubes);
  const auto labels = codeLabels(f);
  // Covers all six labels, so a wheel the model lacks is reset to "0x00" instead of keeping an
  // earlier model's code.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    c.WheelCodes[i] = codes[i];
    labels[i]->setCaption(wheelCodeText(codes[i]));
  }
  ShowWheelPositions(f);
}

// Needs captions that hold the bare code, since the lookup compares the whole text: "0x12" becomes
// "0x12 0.50-1.00", and a second call finds no match and changes nothing. A code without a range
// also stays bare.
void ShowWheelPositions(TFrmMain& f) {
  const int item = f.rgpType.itemIndex();
  if (!isWheelModel(item)) return;
  const auto labels = codeLabels(f);
  for (int i = 0; i < wheelsOfItem(item); ++i) {
    Control* label = labels[static_cast<std::size_t>(i)];
    if (const char* range = wheelPositionRange(label->caption())) label->setCaption(label->caption() + " " + range);
  }
}

}  // namespace velmora
