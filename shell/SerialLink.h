#pragma once
// The serial link: the port list and its refresh, choosing and opening a
// port, the line settings that follow the controls, the two policies that
// open the port only around transactions.
namespace velmora {

class TFrmMain;

void installSerialLink(TFrmMain& f);
// Start-up: cbCommPort lists every port the system knows; an error is ignored.
void fillPortListAtStartup(TFrmMain& f);
// Start-up: the stored PortIndex selects the item.
void applyStoredPortIndex(TFrmMain& f, int storedIndex);
// Start-up: Port := cbCommPort's text, opened unless only around transactions.
void openPortAtStartup(TFrmMain& f);
// Framing of the protocol pages: 8 data bits, 2 stop bits, no parity, no parity check.
void applyProtocolFraming(TFrmMain& f);

}  // namespace velmora
