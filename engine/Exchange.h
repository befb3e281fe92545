#pragma once
// One request, one outcome. An exchange opens when its request is written
// and ends exactly once: accepted (answered or refused) by the page's
// decoder, failed by its time-out, by the port, or given up when another
// request takes the line or the station stops. Bytes received while no
// exchange is open answer no request; the listeners hear each outcome once.
#include "model/ExchangeOutcome.h"
#include <cstddef>

#include "platform/Bytes.h"
#include "platform/SerialPort.h"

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

// The time that bytes characters take on the line as it is set (a start
// bit, the data bits, the parity bit, the stop bits), whole milliseconds
// rounded up.
long long lineTimeMs(const LineSettings& line, std::size_t bytes);
// Protocols without a gap rule of their own: a pause of more than this
// inside an answer ends it.
inline constexpr long long kAnswerGapMs = 500;
// The least gap limit of a protocol that counts in characters: the station
// sees the line through a USB converter's packets (up to 16 ms apart) and
// its own event loop, which add pauses the line never had.
inline constexpr long long kLeastCharacterGapMs = 50;
// The longest silence inside one answer of the page of protocol on this line.
long long answerGapLimitMs(const TFrmMain& f, int protocol);
// The request of the open exchange was written at the station's time
// writtenMs: its own answer cannot begin before the meter has heard it
// (its bytes on the line and a silence of 3.5 characters after them).
void noteRequestWritten(TFrmMain& f, const Bytes& wire, long long writtenMs);
// Received bytes for the open exchange at the station's time nowMs: false
// when they belong to the request it took the line from (and go); true when
// they are the open exchange's. A silence longer than the page's gap limit
// since its last bytes ends what came before: unaccepted, it goes from
// RecvBuf, and the exchange saw a broken answer when it was more than the
// request's echo.
bool takeReceived(TFrmMain& f, long long nowMs);

}  // namespace velmora
