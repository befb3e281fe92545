#pragma once
// The internal page's commands. Each validates what the operator typed,
// asks first where it changes the meter, builds the payload (address,
// command byte, data) and sends it with SendInternalFrame. A null sender is
// the automatic tick: it asks nothing.
namespace velmora {

class TFrmMain;
class Control;

// Command bytes of the requests.
namespace internal_cmd {
inline constexpr unsigned char Read = 0x52;          // "R"
inline constexpr unsigned char SelfTest = 0x54;      // "T"
inline constexpr unsigned char ValveOpen = 0x4B;     // "K"
inline constexpr unsigned char ValveClose = 0x47;    // "G"
inline constexpr unsigned char SetAddress = 0x49;    // "I", also the node address
inline constexpr unsigned char SetPassword = 0x53;   // "S"
inline constexpr unsigned char SetReading = 0x44;    // "D"
inline constexpr unsigned char WheelMode = 0x4D;     // "M"
inline constexpr unsigned char Version = 0x46;       // "F"
inline constexpr unsigned char SoftVersion = 0xC1;
inline constexpr unsigned char ExtendVersion = 0xE1;
inline constexpr unsigned char CopyrightEn = 0xC6;
inline constexpr unsigned char CopyrightZh = 0xE6;
inline constexpr unsigned char FactorySetup = 0x58;  // "X"
inline constexpr unsigned char NodeOpen = 0x4F;      // "O"
inline constexpr unsigned char NodeClose = 0x43;     // "C"
}  // namespace internal_cmd

void btnReadMeterClick(TFrmMain& f, Control* sender);
void btnMeterTestClick(TFrmMain& f, Control* sender);
void btnOClick(TFrmMain& f, Control* sender);
void btnCClick(TFrmMain& f, Control* sender);
void btnSetAddressClick(TFrmMain& f, Control* sender);
void btnSetPasswordClick(TFrmMain& f, Control* sender);
void btnSetValueClick(TFrmMain& f, Control* sender);
void btnModeSetupClick(TFrmMain& f, Control* sender);  // menu item N1
void btnReadMemoClick(TFrmMain& f, Control* sender);   // button btnReadVersion
void itReadSoftVersionClick(TFrmMain& f, Control* sender);
void itReadExtendSoftVersionClick(TFrmMain& f, Control* sender);
void itReadSoftCopyRightClick(TFrmMain& f, Control* sender);
void itReadHZCopyRightClick(TFrmMain& f, Control* sender);
void btnSetBaudClick(TFrmMain& f, Control* sender);
void BitOpenZJ0CClick(TFrmMain& f, Control* sender);
void BitCloseZJ0CClick(TFrmMain& f, Control* sender);
void btnSetJAddressClick(TFrmMain& f, Control* sender);
void btnOutputClick(TFrmMain& f, Control* sender);
void ckBroadcastClick(TFrmMain& f, Control* sender);
void rgpFaClick(TFrmMain& f, Control* sender);

// A radio group's selection, or its design default when it shows none.
int selectedOr(const Control& group, int designDefault);

}  // namespace velmora
