#pragma once
// The 645 page's commands. Each builds one request from 68H through its
// data and sends it with Send645Frame; the answer is shown by the decoder.
// A null sender is the automatic tick.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;
class Control;

// The read of btnDb for an rgpXy index: control code and data values. An
// index that selects no item reads with the stored setting's default, 9010.
struct Dlt645ReadRequest {
  std::uint8_t control;
  Bytes values;
  const char* hint;
  const char* caption;
};
Dlt645ReadRequest readRequestFor(int rgpXyIndex);

// The feature byte of a rate change (before the 33H offset).
std::uint8_t baudFeatureByte(int rgpBtlIndex, int rgpFsIndex);

// PA P0 P1 P2 of an 8-character password text in text order. Throws
// ConvertError on a non-hexadecimal pair.
Bytes passwordValues(const std::string& text);

// The write-reading data behind the password: 00H, then the units,
// hundreds and ten-thousands pairs of the reading's six lowest digits.
// Nothing for a text that is no decimal integer or is negative.
std::optional<Bytes> readingValues(const std::string& text);

// "+": characters 7-12 read as a decimal number plus 1, written as three
// two-digit groups behind the first six characters. Throws ConvertError
// when those characters are no decimal number.
std::string plusOne(const std::string& text);

void btnDbClick(TFrmMain& f, Control* sender);
void btnDdzClick(TFrmMain& f, Control* sender);
void btnXdzClick(TFrmMain& f, Control* sender);
void btnXdsClick(TFrmMain& f, Control* sender);
void btnDsbhClick(TFrmMain& f, Control* sender);
void btnXsbhClick(TFrmMain& f, Control* sender);
void btnDyxztClick(TFrmMain& f, Control* sender);
void btnDfztClick(TFrmMain& f, Control* sender);
void btnDyjztClick(TFrmMain& f, Control* sender);
void btnCgrcsClick(TFrmMain& f, Control* sender);
void btnQlClick(TFrmMain& f, Control* sender);
void btnMsClick(TFrmMain& f, Control* sender);
void btnXbtlClick(TFrmMain& f, Control* sender);
void btnFkClick(TFrmMain& f, Control* sender);
void btnFgClick(TFrmMain& f, Control* sender);
void btnFK1Click(TFrmMain& f, Control* sender);
void btnFG1Click(TFrmMain& f, Control* sender);
void btnFK2Click(TFrmMain& f, Control* sender);
void btnFG2Click(TFrmMain& f, Control* sender);
void BitOpenZJ0C645Click(TFrmMain& f, Control* sender);
void BitCloseZJ0C645Click(TFrmMain& f, Control* sender);
void btnDaClick(TFrmMain& f, Control* sender);
void btnSaClick(TFrmMain& f, Control* sender);
void Button1Click(TFrmMain& f, Control* sender);
void btnBroad645_1Click(TFrmMain& f, Control* sender);
void btnBroad645_2Click(TFrmMain& f, Control* sender);
// btnDb's hint and caption follow rgpXy; the page also lends it to other
// pages' controls as kReadIdentifierClick, where it changes nothing else.
void rgpXyClick(TFrmMain& f);

}  // namespace velmora
