#pragma once
// One request, one outcome. An exchange opens when its request is written
// and ends exactly once: accepted (answered or refused) by the page's
// decoder, failed by its time-out, by the port, or given up when another
// request takes the line or the station stops. Bytes received while no
// exchange is open answer no request; the listeners hear each outcome once.
#include "model/ExchangeOutcome.h"
#include "platform/Bytes.h"

namespace velmora {

class TFrmMain;

// The request goes out. An exchange still open is given up first: it fails
// as a time-out would (shown, counted, logged), as Abandoned.
void openExchange(TFrmMain& f, const Bytes& request);
// Ends the open exchange with its verdict and tells the listeners; does
// nothing when none is open.
void endExchange(TFrmMain& f, ExchangeVerdict verdict);
// Ends the open exchange whose answer a decoder accepted, as answered or
// refused. false: no answer was accepted for it.
bool endAcceptedExchange(TFrmMain& f);
// Adds received bytes to the open exchange's record of what the line carried.
void noteReceived(TFrmMain& f, const Bytes& data);
// The frame log: the request went out whole / bytes arrived, stamped by the
// port adapter, in the open exchange or in none.
void noteWrittenFrame(TFrmMain& f, const Bytes& wire);
void noteArrivedBytes(TFrmMain& f, const Bytes& data);
// The verdict of an exchange that no decoder accepted.
ExchangeVerdict failureVerdict(const TFrmMain& f);

// A stop signal: the open exchange is given up without a word and every
// wait of a send routine ends at once; the shut-down follows.
void endWaitsForStop(TFrmMain& f);

}  // namespace velmora
