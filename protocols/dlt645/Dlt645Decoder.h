#pragma once
// Answers of DL/T 645 meters: what the page shows for an accepted frame, and
// the page's receive decoder on the shared decoder contract.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

// What one accepted answer changes on the 645 page. Each field left empty
// leaves its control as it was.
struct Dlt645Display {
  enum class Style {
    Success,  // green on sky blue
    Denied,   // red on sky blue: the meter turned a rate change down
    Refused,  // black on red: the meter refused a write
  };
  std::optional<Style> style;
  std::optional<std::string> status;            // lblTxzt
  std::optional<std::string> meterAddress;      // edtDz
  std::optional<std::string> nodeAddress;       // edJAddress645
  std::optional<std::string> lastMeterAddress;  // LastMeterAddress
  std::optional<std::string> reading;           // edtDs
  std::optional<std::string> y0;                // lblY0
  std::optional<std::string> deviceNumber;      // edtSbh
  std::optional<std::string> runStatus;         // lblYxzt
  std::optional<std::string> valveStatus;       // lblFzt
  std::optional<std::string> hardwareStatus;    // lblYjzt
  std::optional<std::string> interference;      // lblCgrcs
  std::optional<std::string> password;          // edtOm
  std::optional<int> baudIndex;                 // rgpBaud's new item
  bool counted = false;                         // Dlt645Counts: one more answered read
  bool refusal = false;                         // the meter refused the request
  bool refusedRead = false;                     // Dlt645Counts: one more in Total only
};

// The rgpBtl item of a rate change request (control code 0CH, one feature
// byte), or nothing for any other request.
std::optional<int> requestedBaudIndex(const Bytes& sentFrame);

// Whether the request is one of the reads the page counts (those of btnDb
// and the automatic cycle): 01H with an identifier xx10 or xx1F, or a read
// of the 2007 edition (11H).
bool isCountedReadRequest(const Bytes& sentFrame);

// The answer's effects, row by row in their order, each later row
// overwriting what an earlier one wrote. frame holds the whole accepted
// frame: frameLength is at least L + 12. Every comparison and every value
// is taken from the data field (offsets 10 to L + 9) only: a comparison
// that would look past it fails and a value that would need bytes past it
// is not shown. sentBaudIndex is the rate of the change request the answer
// belongs to; without one an accepted rate change switches nothing.
// sentCountedRead: the request was a counted read, so its refusal (an
// answer code with bits 7 and 6 set: C1H, C4H, D1H ...) counts in Total and
// shows "读表失败" where the refusal has no text of its own.
Dlt645Display decode645Frame(const std::uint8_t* frame, std::size_t frameLength, bool nodeCommandActive,
                             std::optional<int> sentBaudIndex, bool sentCountedRead = false);

// The 645 page's receive decoder.
void Decode645Answer(TFrmMain& f);

}  // namespace velmora
