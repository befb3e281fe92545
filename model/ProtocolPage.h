#pragma once
// The page table: one entry for every page of pclPage that talks to meters
// (and for a page of the station's own that wants one, such as a test
// plan's), with what the shared parts of the station need to know of it. The
// time-out handler, the automatic tick, the traffic monitor, the page
// change, the headless runner and the settings read the table; the station
// assembly fills it, one registration per page.
#include <functional>
#include <string>
#include <vector>

#include "model/FrameFields.h"
#include "model/RunState.h"
#include "platform/SerialPort.h"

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
  // Set when the page is registered: its place in the table is both its
  // index in pclPage and the ActiveProtocol value while it is shown.
  int tab = 0;
  int protocol = 0;
  Control* page = nullptr;
  // false: the page talks to no meter. While it is shown, as while the mode
  // page or the monitor (which have no entry) is, the meter page shown last
  // stays the station's: its decoder takes the answers, the automatic tick
  // runs its command and its counters count the time-outs.
  bool talksToMeters = true;
  Control* statusLabel = nullptr;
  // How the page's protocol frames its characters on the line; the page
  // change sets the port to it once the page is shown (8N2 unless a page
  // says otherwise).
  PortFraming framing;
  // The send routines (by name) whose "进行中" the status label shows: its
  // own and those of protocols/common it uses, never another page's (a
  // routine that shows on the lead page's label says so itself, with
  // RoutineOptions::statusLabels).
  std::vector<std::string> busyDuring;
  // The status label shows "进行中" also during the routines the lead page
  // lists in its busyDuring.
  bool busyDuringLeadsRoutines = false;
  // A memo for version and copyright texts, where other pages show theirs
  // too (see TFrmMain::textMemo); null for a page without one.
  Control* textMemo = nullptr;
  // The page's counters and their label; null for a page without counters.
  CounterPair* counts = nullptr;
  const char* countsName = "";  // the counters' run-state name
  Control* countLabel = nullptr;
  // A time-out counts only while TallyTimeouts is set.
  bool countsTimeoutsOnlyWhenTallying = false;
  // The address the traffic monitor's lines name.
  Control* addressBox = nullptr;
  // The page's valve buttons, which the valve option of the left panel
  // ("阀功能") enables and disables.
  std::vector<Control*> valveButtons;
  // The controls whose texts the production record keeps with an accepted
  // answer (reading, status, type, wheel codes, a new address).
  std::vector<Control*> recordedValues;
  // What the automatic tick runs on this page, as a click without a sender.
  std::function<void()> tickCommand;
  // The receive decoder of the page's protocol.
  std::function<void()> decode;
  // A silence longer than this many characters on the line ends a frame
  // (Modbus RTU: 3.5); 0: the engine's limit for protocols without a rule
  // of their own. Bytes after such a silence start a new frame, and the
  // unaccepted bytes before it go.
  double answerGapCharacters = 0;
  // The page's frames field by field (model/FrameFields.h), for the frame
  // view, the trace and `velmora-cli annotate`; a page without one shows its
  // bytes as one "未识别" field.
  FrameAnnotator annotate;
  // Start-up, before the settings are read (headings, first texts).
  std::function<void()> onStartup;
  // Start-up, once the settings are applied (captions that follow them).
  std::function<void()> onSettingsApplied;
  // The operator chose the page: after the left panel's page options are
  // disabled and rgpBaud enabled, the page enables the options it uses.
  std::function<void()> onShown;
  // Automatic mode switched on, after every page's counters are zeroed.
  std::function<void()> onAutomaticOn;
  std::vector<StoredSetting> settings;
  // Run-state values that belong to the page, by name, as the runner's
  // show:@NAME prints them.
  struct RunStateValue {
    std::string name;
    std::function<std::string()> text;
  };
  std::vector<RunStateValue> runStateValues;
  // Handlers the page lends to other pages' controls, by name: a control of
  // another page whose click is this page's handler runs it through
  // TFrmMain::runSharedHandler, so neither page names the other's controls.
  struct SharedHandler {
    std::string name;
    std::function<void()> run;
  };
  std::vector<SharedHandler> sharedHandlers;
};

}  // namespace velmora
