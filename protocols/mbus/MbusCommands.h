#pragma once
// The M-Bus page's commands: read a meter (by primary or secondary address,
// every telegram to the last), search the bus by secondary addresses, set a
// meter's primary address and its baud rate.
#include <optional>
#include <string>

#include "protocols/mbus/MbusLink.h"

namespace velmora {

class TFrmMain;
class Control;

// The most telegrams one read follows (DIF 1FH): a meter that always says
// "more" would otherwise hold the line for ever.
inline constexpr int kMbusMaxTelegrams = 16;

// edMBUSAddr as a primary address the station may read: 0..250 or 254
// (every meter answers); nullopt for another text.
std::optional<std::uint8_t> mbusPrimaryAddress(const std::string& text);
// A new primary address: 0..250.
std::optional<std::uint8_t> mbusNewPrimaryAddress(const std::string& text);
// The secondary address boxes as a selection: eight digits with F for any,
// the manufacturer's three letters, the version and the medium in
// hexadecimal; an empty box matches any value. nullopt for a bad box.
std::optional<MbusSecondary> mbusSecondaryOf(const std::string& id, const std::string& manufacturer,
                                             const std::string& version, const std::string& medium);

// One meter a bus search found.
struct MbusFoundMeter {
  std::string ident;
  std::string manufacturer;
  std::uint8_t version = 0;
  std::uint8_t medium = 0;
  std::string text() const;
};

void btnReadMBUSClick(TFrmMain& f, Control* sender);
void btnSearchMBUSClick(TFrmMain& f, Control* sender);
void btnSetAddrMBUSClick(TFrmMain& f, Control* sender);
void btnSetBaudMBUSClick(TFrmMain& f, Control* sender);
void btnDaMBUSClick(TFrmMain& f, Control* sender);
// The meter chosen in the search's list becomes the secondary address.
void btnUseMBUSClick(TFrmMain& f, Control* sender);

}  // namespace velmora
