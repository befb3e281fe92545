#pragma once
// The transaction engine: one request written, its answer collected from the
// received-data events by the decoder of the active page, the wait ended by
// acceptance or by the answer time-out.
#include <string>
#include <vector>

#include "model/ExchangeOutcome.h"
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;
class Control;
class TimerControl;

// How one send routine differs from the others.
struct RoutineOptions {
  // The routine's name: the status labels of the pages that show its
  // "进行中" (ProtocolPage::busyDuring), with statusLabels, are set to it.
  std::string name;
  std::vector<Control*> statusLabels;
  bool clearReceived = false;          // edtR emptied after edtS is set
  bool settleBeforeStatus = false;     // internal: the settle wait precedes the status labels
  bool openFailureIsQuiet = false;     // internal: a failed opening ends the routine without a box
  bool writeFailureEndsRoutine = false;// internal: a failed write ends the routine
};

// Wires the receive event and the two transaction timers.
void installEngine(TFrmMain& f);

// The shared send pipeline. wire is written to the port; sentFrame is what
// the decoders remove as the request's echo.
void runTransaction(TFrmMain& f, const RoutineOptions& routine, const Bytes& wire, const Bytes& sentFrame);

// Processes events until the timer is disabled.
void waitWhileEnabled(TFrmMain& f, TimerControl& timer);

// Received-data event: reads count bytes, appends them to RecvBuf and calls
// the decoder that ActiveProtocol selects; logs accepted reads.
void KorvRS232RxChar(TFrmMain& f, int count);
void DelaySendTimer(TFrmMain& f);
// The faster line's turnaround before a request, from the line's last
// activity: setTurnaround (3 ms by default), never less than two characters
// at the line's speed (3 ms at 9600 and 8N2, 19 ms at 1200). A converter or
// meter that switches its RS-485 driver by itself holds the line about one
// character after its last one; the second is the margin.
int turnaroundMs(const TFrmMain& f);
// On the faster line an answer that failed its checks (a complete frame
// with a wrong check value, copies that differ) ends the exchange as
// corrupt once the line has been quiet this long after it: 20 ms, longer
// than a USB converter's 16 ms latency timer, between the pieces of one
// answer, and never less than 3.5 characters, Modbus RTU's end of a frame.
inline constexpr int kCorruptAnswerQuietMs = 20;
int corruptAnswerQuietMs(const TFrmMain& f);
void DelayAnswerEndTimer(TFrmMain& f);
// The answer time-out: failure text, counting by tab, failure line.
void DelayTimer1Timer(TFrmMain& f);
// The failure path of the time-out, for an exchange that ends unanswered
// with the given verdict (a time-out, a port failure, a request given up).
void failOpenExchange(TFrmMain& f, ExchangeVerdict verdict);

// Every other page's status label takes the lead page's caption.
void showStatusOnEveryPage(TFrmMain& f);

// The address text that the traffic monitor shows for a protocol: its
// page's address box (the lead page's for a protocol without a page).
std::string monitorAddress(const TFrmMain& f, int protocol);
// Appends a monitor line (time, blank, address, suffix) and applies the
// 1000-line clear.
void appendMonitorLine(TFrmMain& f, const std::string& address, const std::string& suffix);

}  // namespace velmora
