#pragma once
// The serial link: the port list and its refresh, choosing and opening a
// port, the line settings that follow the controls, the two policies that
// open the port only around transactions.
#include <exception>
#include <string>

#include "platform/SerialPort.h"

namespace velmora {

class TFrmMain;

// Why an opening failed, as the status bar shows it after the station's
// text: the operator's words and the system's text in brackets ("设备忙
// (Device or resource busy)"), or the error's message when it has neither.
std::string portFailureReason(const std::exception& e);
// An opening for an exchange (the port policies) failed: the status bar and
// whoever listens for failed openings get the reason; the exchange fails.
void reportExchangeOpenFailure(TFrmMain& f, const std::exception& e);

void installSerialLink(TFrmMain& f);
// Start-up: cbCommPort lists every port the system knows; an error is ignored.
void fillPortListAtStartup(TFrmMain& f);
// Start-up: the stored PortIndex selects the item (-1 selects item 0 of a
// non-empty list; an index outside the list selects nothing).
void applyStoredPortIndex(TFrmMain& f, int storedIndex);
// Start-up: Port := cbCommPort's text, opened unless only around transactions.
// A failure reads "打开串口X失败" in the lead status label and adds its reason in the
// status bar and to onPortOpenFailed; so does a failed port choice.
void openPortAtStartup(TFrmMain& f);
// Sets the port to a framing; a closed port keeps it for its next opening.
void applyFraming(TFrmMain& f, const PortFraming& framing);
// The framing of the page whose protocol is active (the port's defaults
// while no page is registered).
PortFraming activePageFraming(const TFrmMain& f);

// One exchange at another framing than its page's (a test-rig node, a
// meter's service port): the framing holds for the guard's life, and the
// active page's framing comes back however the exchange ends.
class ExchangeFraming {
 public:
  ExchangeFraming(TFrmMain& f, const PortFraming& framing);
  ~ExchangeFraming();
  ExchangeFraming(const ExchangeFraming&) = delete;
  ExchangeFraming& operator=(const ExchangeFraming&) = delete;

 private:
  TFrmMain& f_;
};

// The port-list check of every second: the three driver families with
// numbers 0 to 10 from KorvRegini1; a changed list selects and opens item 0.
void Timer2Timer(TFrmMain& f);
// The port drop-down closed after a choice.
void cbCommPortCloseUp(TFrmMain& f);
// Baud rate from rgpBaud; also the click of page options that re-apply it.
void rgpBaudClick(TFrmMain& f);
void cbxEvenClick(TFrmMain& f);
void ckOpenCommportOnlyWhenTelecommClick(TFrmMain& f);
void ckCheckCommportListEverySecondClick(TFrmMain& f);

// The port closed itself when its device went away: the lead status label and the status
// bar say so, naming it.
void KorvRS232Lost(TFrmMain& f);
// Before an exchange, with the port kept open: a lost port is opened again,
// and the status says whether it is back. false: it is still gone.
bool reopenLostPort(TFrmMain& f);
// A lost port that an opening around the exchange brought back.
void noteLostPortBack(TFrmMain& f);

// The registry names the refresh looks up, in its order.
inline constexpr const char* kSerialFamilies[] = {"\\Device\\Serial", "\\Device\\ProlificSerial", "\\Device\\VCP"};
inline constexpr int kSerialNumbers = 11;  // 0 to 10

}  // namespace velmora
