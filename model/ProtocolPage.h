#pragma once
// The page table: one entry for every page of pclPage that talks to meters,
// with what the shared parts of the station need to know of it. The
// time-out handler, the automatic tick, the traffic monitor, the page
// change, the headless runner and the settings read the table; the station
// assembly fills it, one registration per page.
#include <functional>
#include <string>
#include <vector>

#include "model/RunState.h"

namespace velmora {

class Control;
class TFrmMain;

// A value of the settings file that belongs to a page, applied to a control
// at start-up and written back from it at shut-down.
struct StoredSetting {
  enum class Kind {
    RadioIndex,  // a radio group's item index; a changed value runs its click
    Checked,     // a check box
    Text,        // an edit box's text, or a text of the page when control is null
  };
  const char* section = "";
  const char* key = "";
  Kind kind = Kind::RadioIndex;
  Control* control = nullptr;
  std::string* text = nullptr;  // Text without a control
  std::string def;              // the default, as the file writes it
  bool writeWhenMissing = true; // a missing key is written with its default when read
  bool writeAtShutdown = true;
  // Read only when the file holds the key: a value a site may add by hand,
  // which the station never writes, not even as a default.
  bool onlyWhenPresent = false;
  // Where it stands among the shared values (the key it follows) when the
  // file is read and when it is written; empty: after all of them.
  const char* readAfter = "";
  const char* writeAfter = "";
};

struct ProtocolPage {
  int tab = 0;       // index in pclPage
  int protocol = 0;  // ActiveProtocol while the page is shown
  Control* page = nullptr;
  Control* statusLabel = nullptr;
  // The page's counters and their label; null for a page without counters.
  CounterPair* counts = nullptr;
  const char* countsName = "";  // the counters' run-state name
  Control* countLabel = nullptr;
  // A time-out counts only while TallyTimeouts is set (the internal page).
  bool countsTimeoutsOnlyWhenTallying = false;
  // The address the traffic monitor's lines name.
  Control* addressBox = nullptr;
  // The page's valve buttons, which the valve option of the left panel
  // ("阀功能") enables and disables with the internal page's.
  std::vector<Control*> valveButtons;
  // The controls whose texts the production record keeps with an accepted
  // answer (reading, status, type, wheel codes, a new address).
  std::vector<Control*> recordedValues;
  // What the automatic tick runs on this page, as a click without a sender.
  std::function<void()> tickCommand;
  // The receive decoder of the page's protocol.
  std::function<void()> decode;
  std::vector<StoredSetting> settings;
};

}  // namespace velmora
