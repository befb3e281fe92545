#include "station/PersistedSettings.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string>

#include "model/FrmMain.h"
#include "engine/SerialLink.h"
#include "platform/StationError.h"
#include "store/IniFile.h"
#include "store/KorvRegini.h"

namespace velmora {

namespace {

const char* const kComm = "Comm";
const char* const kYj = "Yj";
const char* const kMeterList = "MeterList";
constexpr int kMeterListSize = 25;

// Where the settings file cannot be opened at all, start-up still applies
// the defaults. They live only in memory: nothing is saved over a file the
// station could not read.
class DetachedIni : public IniFile {
 public:
  std::optional<std::string> read(const std::string& section, const std::string& key) override {
    auto it = values_.find(section + '\n' + key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void write(const std::string& section, const std::string& key, const std::string& value) override {
    values_[section + '\n' + key] = value;
  }
  void flush() override {}

 private:
  std::map<std::string, std::string> values_;
};

class DetachedIniFactory : public IniFileFactory {
 public:
  std::unique_ptr<IniFile> open(const std::string&) override { return std::make_unique<DetachedIni>(); }
};

// Problems by kind, each shown once in a run. A file that start-up could
// not open is never written in the same run.
const char* const kNotRead = "not read";

const char* kindName(SettingsProblem::Kind kind) {
  switch (kind) {
    case SettingsProblem::Kind::CannotSave: return "cannot save";
    case SettingsProblem::Kind::LinesNotText: return "lines not text";
    case SettingsProblem::Kind::LinesNotSettings: return "lines not settings";
  }
  return "";
}

// The unsaved values a box lists before it only counts the rest.
constexpr std::size_t kChangesShown = 10;

std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < kChangesShown; ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  if (items.size() > kChangesShown) out += " and " + std::to_string(items.size() - kChangesShown) + " more";
  return out;
}

// The problems of one start-up or shut-down, in one box; a problem shown
// before in this run is not shown again.
class SettingsReport {
 public:
  explicit SettingsReport(TFrmMain& f) : f_(f) {}
  void add(const std::string& kind, const std::string& text) {
    if (!f_.settingsProblemsShown.insert(kind).second) return;
    if (!text_.empty()) text_ += "\n";
    text_ += text;
  }
  // To the default error box, as the INI layer's errors go.
  void show() {
    if (!text_.empty()) throw StationError(text_);
  }

 private:
  TFrmMain& f_;
  std::string text_;
};

std::string meterNumberDefault(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 8) s.insert(0, 8 - s.size(), '0');
  return s;
}

// The selected item, or -1 when nothing (or nothing valid) is selected.
int selectedIndex(const Control& c) {
  const int i = c.itemIndex();
  return (i >= 0 && i < static_cast<int>(c.items().size())) ? i : -1;
}

// The name of the selected port, or empty when none is selected.
std::string selectedPortName(const TFrmMain& f) {
  const int i = selectedIndex(f.cbCommPort);
  return i < 0 ? std::string() : f.cbCommPort.items()[i];
}

// A stored radio-group index as the group can show it: below -1 selects
// nothing, beyond the last item selects the last one.
int radioIndexFor(const Control& group, int stored) {
  const int last = static_cast<int>(group.items().size()) - 1;
  if (stored < -1) return -1;
  if (stored > last) return last;
  return stored;
}

// A changed value runs the control's click handler, as an operator's choice
// would. Its errors are shown and reading goes on with the next key.
void runClick(TFrmMain& f, Control& c) {
  if (c.onClick) f.dispatch([&c] { c.onClick(&c); });
}

void applyRadio(TFrmMain& f, Control& group, int stored) {
  const int index = radioIndexFor(group, stored);
  if (index == group.itemIndex()) return;
  group.setItemIndex(index);
  runClick(f, group);
}

// The port chosen last time: by its name where that device is listed (the
// list's order changes with the adapters plugged in), else by its index.
// Where the named port is gone (a simulated line, an adapter unplugged) the
// index belonged to another list: one that points outside this list
// chooses the first port, as a fresh start does.
void applyStoredPort(TFrmMain& f, int storedIndex, const std::string& storedName) {
  const std::vector<std::string>& items = f.cbCommPort.items();
  if (!storedName.empty()) {
    const auto it = std::find(items.begin(), items.end(), storedName);
    if (it != items.end()) {
      f.cbCommPort.setItemIndex(static_cast<int>(it - items.begin()));
      return;
    }
    if (storedIndex >= static_cast<int>(items.size()) || storedIndex < -1) storedIndex = -1;
  }
  applyStoredPortIndex(f, storedIndex);
}

// A row of the reading table with a value written when the key is missing.
int readInteger(TKorvRegini& s, const char* section, const std::string& key, int writtenIfMissing, int def) {
  if (!s.ValueExists(section, key)) s.WriteInteger(section, key, writtenIfMissing);
  return s.ReadInteger(section, key, def);
}

bool readBool(TKorvRegini& s, const char* section, const std::string& key, bool writtenIfMissing, bool def) {
  if (!s.ValueExists(section, key)) s.WriteBool(section, key, writtenIfMissing);
  return s.ReadBool(section, key, def);
}

std::string readString(TKorvRegini& s, const char* section, const std::string& key,
                       const std::string& writtenIfMissing, const std::string& def) {
  if (!s.ValueExists(section, key)) s.WriteString(section, key, writtenIfMissing);
  return s.ReadString(section, key, def);
}

int parsedDefault(const std::string& def) {
  try {
    return std::stoi(def);
  } catch (const std::exception&) {
    return 0;
  }
}

// A page's own value, applied to its control as the shared ones are.
void readPageSetting(TFrmMain& f, TKorvRegini& s, const StoredSetting& setting) {
  if (setting.onlyWhenPresent && !s.ValueExists(setting.section, setting.key)) return;
  const bool write = setting.writeWhenMissing;
  switch (setting.kind) {
    case StoredSetting::Kind::RadioIndex: {
      const int def = parsedDefault(setting.def);
      applyRadio(f, *setting.control,
                 write ? readInteger(s, setting.section, setting.key, def, def) : s.ReadInteger(setting.section, setting.key, def));
      break;
    }
    case StoredSetting::Kind::Checked: {
      const bool def = parsedDefault(setting.def) != 0;
      setting.control->setChecked(write ? readBool(s, setting.section, setting.key, def, def)
                                        : s.ReadBool(setting.section, setting.key, def));
      break;
    }
    case StoredSetting::Kind::Text: {
      const std::string value = write ? readString(s, setting.section, setting.key, setting.def, setting.def)
                                      : s.ReadString(setting.section, setting.key, setting.def);
      if (setting.control) setting.control->setText(value);
      else *setting.text = value;
      break;
    }
  }
}

// The pages' values that follow the shared value of this key.
void readPageSettingsAfter(TFrmMain& f, TKorvRegini& s, const std::string& key) {
  for (const ProtocolPage& page : f.pages) {
    for (const StoredSetting& setting : page.settings) {
      if (setting.readAfter == key) readPageSetting(f, s, setting);
    }
  }
}

// The reading table, in its order, each result applied to its control.
void readAllSettings(TFrmMain& f, TKorvRegini& s) {
  const int portIndex = readInteger(s, kComm, "PortIndex", -1, -1);
  applyStoredPort(f, portIndex, readString(s, kComm, "PortName", "", ""));
  applyRadio(f, f.rgpBaud, readInteger(s, kComm, "Baudrate", 1, 1));
  readPageSettingsAfter(f, s, "Baudrate");

  const bool even = readBool(s, kComm, "Even", true, true);
  if (even != f.cbxEven.checked()) {
    f.cbxEven.setChecked(even);
    runClick(f, f.cbxEven);
  }

  struct Box {
    Control& box;
    const char* key;
    bool def;
  };
  for (const Box& b : {Box{f.ckOpenCloseCommportWhenRead, "ckOpenCloseCommportWhenRead", true},
                       Box{f.ckOpenCommportOnlyWhenTelecomm, "ckOpenCommportOnlyWhenTelecomm", false},
                       Box{f.ckAssignSelectedMeterList, "ckAssignSelectedMeterList", false},
                       Box{f.ckLogErrorMeterRead, "ckLogErrorMeterRead", false},
                       Box{f.ckLogOKMeterRead, "ckLogOKMeterRead", false},
                       Box{f.ckClearMemoWhenLog1000, "ckClearMemoWhenLog1000", false},
                       Box{f.ckCheckCommportListEverySecond, "ckCheckCommportListEverySecond", false},
                       Box{f.ckFastLine, "ckFastLine", false}}) {
    b.box.setChecked(readBool(s, kComm, b.key, b.def, b.def));
  }
  // The spin edit keeps its value within 0 to 1000 ms.
  f.setTurnaround.setValue(readInteger(s, kComm, "TurnaroundMs", kDefaultTurnaroundMs, kDefaultTurnaroundMs));
  // Only where a site put it: the station never writes the key.
  f.lineTraceDaily = s.ValueExists(kComm, "LineTrace") && s.ReadBool(kComm, "LineTrace", false);

  f.cklbMeterList.clearItems();
  for (int n = 1; n <= kMeterListSize; ++n) {
    const std::string def = meterNumberDefault(n);
    f.cklbMeterList.addItem(readString(s, kMeterList, "AssignSelected" + std::to_string(n), def, def));
  }
  for (int n = 1; n <= kMeterListSize; ++n) {
    f.cklbMeterList.setItemChecked(n - 1, readBool(s, kMeterList, "CheckedSelected" + std::to_string(n), false, false));
  }

  // The spin edit keeps its value within 1 to 9.
  f.setTime.setValue(readInteger(s, kComm, "Time", 1, 2));
  applyRadio(f, f.rgLBTestMode, s.ReadInteger(kComm, "rgLBTestMode", 0));
  applyRadio(f, f.rgpLen, readInteger(s, kYj, "Len", 1, 1));
  applyRadio(f, f.rgpFa, readInteger(s, kYj, "Fa", 0, 0));
  applyRadio(f, f.rgpJK, readInteger(s, kYj, "Jk", 0, 0));
  applyRadio(f, f.rgpType, readInteger(s, kYj, "Mtype", 1, 1));
  readPageSettingsAfter(f, s, "Mtype");
  readPageSettingsAfter(f, s, "");
}

void writePageSetting(TKorvRegini& s, const StoredSetting& setting) {
  if (!setting.writeAtShutdown) return;
  switch (setting.kind) {
    case StoredSetting::Kind::RadioIndex:
      s.WriteInteger(setting.section, setting.key, selectedIndex(*setting.control));
      break;
    case StoredSetting::Kind::Checked: s.WriteBool(setting.section, setting.key, setting.control->checked()); break;
    case StoredSetting::Kind::Text:
      s.WriteString(setting.section, setting.key, setting.control ? setting.control->text() : *setting.text);
      break;
  }
}

// Reads or writes one batch between Open and Close. An error in the middle
// still releases the store (its own error then gives way to the first one).
template <class Batch>
void inBatch(TKorvRegini& s, Batch batch) {
  try {
    batch();
  } catch (...) {
    try {
      s.Close();
    } catch (const std::exception&) {
    }
    throw;
  }
  s.Close();
}

void applyDefaultsOnly(TFrmMain& f) {
  DetachedIniFactory detached;
  TKorvRegini s(detached, f.platform.registry, f.platform.dialogs);
  s.SaveToINI = true;
  s.SaveNewKey = true;
  s.INIFile = f.platform.settingsFile.empty() ? std::string("settings") : f.platform.settingsFile;
  s.Open();
  inBatch(s, [&] { readAllSettings(f, s); });
}

void writePageSettingsAfter(TFrmMain& f, TKorvRegini& s, const std::string& key) {
  for (const ProtocolPage& page : f.pages) {
    for (const StoredSetting& setting : page.settings) {
      if (setting.writeAfter == key) writePageSetting(s, setting);
    }
  }
}

void writeAllSettings(TFrmMain& f, TKorvRegini& s) {
  inBatch(s, [&] {
    s.WriteInteger(kComm, "PortIndex", selectedIndex(f.cbCommPort));
    s.WriteString(kComm, "PortName", selectedPortName(f));
    s.WriteInteger(kComm, "Baudrate", selectedIndex(f.rgpBaud));
    s.WriteBool(kComm, "Even", f.cbxEven.checked());
    for (Control* box : {&f.ckOpenCloseCommportWhenRead, &f.ckOpenCommportOnlyWhenTelecomm, &f.ckLogErrorMeterRead,
                         &f.ckLogOKMeterRead, &f.ckClearMemoWhenLog1000, &f.ckCheckCommportListEverySecond,
                         &f.ckAssignSelectedMeterList, &f.ckFastLine}) {
      s.WriteBool(kComm, box->name(), box->checked());
    }
    s.WriteInteger(kComm, "TurnaroundMs", f.setTurnaround.value());
    s.WriteInteger(kComm, "rgLBTestMode", selectedIndex(f.rgLBTestMode));
    writePageSettingsAfter(f, s, "rgLBTestMode");
    s.WriteInteger(kComm, "Time", f.setTime.value());

    s.WriteInteger(kYj, "Len", selectedIndex(f.rgpLen));
    s.WriteInteger(kYj, "Fa", selectedIndex(f.rgpFa));
    s.WriteInteger(kYj, "Jk", selectedIndex(f.rgpJK));
    s.WriteInteger(kYj, "Mtype", selectedIndex(f.rgpType));

    writePageSettingsAfter(f, s, "Mtype");
    writePageSettingsAfter(f, s, "");

    // The meter numbers are edited in the file only; the list never writes them.
    for (int n = 1; n <= kMeterListSize; ++n) {
      s.WriteBool(kMeterList, "CheckedSelected" + std::to_string(n), f.cklbMeterList.itemChecked(n - 1));
    }
  });
}

}  // namespace

void readSettingsAtStartup(TFrmMain& f) {
  SettingsReport report(f);
  TKorvRegini& s = *f.devicelist;
  s.INIFile = f.platform.settingsFile;
  try {
    s.Open();
  } catch (const std::exception& e) {
    // The file exists but cannot be read: the controls still get the
    // defaults, and nothing is saved over that file in this run.
    applyDefaultsOnly(f);
    report.add(kNotRead, std::string(e.what()) +
                             " The station runs with the default settings; changes made in this run are not saved.");
    report.show();
    return;
  }
  if (!s.IsOpen()) {
    // Open has reported why.
    f.settingsProblemsShown.insert(kNotRead);
    applyDefaultsOnly(f);
    return;
  }
  for (const SettingsProblem& problem : s.FileProblems()) report.add(kindName(problem.kind), problem.text);
  // Every value is applied before Close saves the file, so a file that
  // cannot be written costs the saving only.
  try {
    inBatch(s, [&] { readAllSettings(f, s); });
  } catch (const SettingsNotSaved& e) {
    report.add(kindName(SettingsProblem::Kind::CannotSave),
               std::string(e.what()) + " Changes made in this run cannot be saved there.");
  } catch (const std::exception& e) {
    report.add(e.what(), e.what());
  }
  report.show();
}

void writeSettingsAtShutdown(TFrmMain& f) {
  // Never saved over a file that start-up could not read.
  if (f.settingsProblemsShown.count(kNotRead)) return;
  SettingsReport report(f);
  TKorvRegini& s = *f.devicelist;
  if (s.INIFile.empty()) s.INIFile = f.platform.settingsFile;
  try {
    s.Open();
  } catch (const std::exception& e) {
    report.add(kNotRead, std::string(e.what()) + " The settings of this run were not saved.");
    report.show();
    return;
  }
  if (!s.IsOpen()) return;
  // A file that cannot be written is told by the save itself, with what it
  // lost; the other problems only where the file changed since start-up.
  for (const SettingsProblem& problem : s.FileProblems()) {
    if (problem.kind != SettingsProblem::Kind::CannotSave) report.add(kindName(problem.kind), problem.text);
  }
  try {
    writeAllSettings(f, s);
  } catch (const SettingsNotSaved& e) {
    const std::string lost = e.changes().empty() ? std::string(" The settings of this run were not saved.")
                                                 : " The changes of this run were not saved: " + listed(e.changes()) + ".";
    report.add(kindName(SettingsProblem::Kind::CannotSave), e.what() + lost);
  } catch (const std::exception& e) {
    report.add(e.what(), e.what());
  }
  report.show();
}

}  // namespace velmora
