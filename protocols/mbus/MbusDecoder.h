#pragma once
// Answers of M-Bus meters: the E5H acknowledgement or a RSP_UD long frame,
// found by locateMbusAnswer and shown on the page.
namespace velmora {

class TFrmMain;

// The M-Bus page's receive decoder.
void DecodeMbusAnswer(TFrmMain& f);

// Shows the records read so far: the headline boxes and the record table.
void showMbusRecords(TFrmMain& f);

}  // namespace velmora
