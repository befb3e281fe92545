// The internal page's commands on the scripted port: the requests they
// write, their validation and confirmation, the factory set-up over four
// speeds, the node commands, and the history line of an address change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "station/Station.h"
#include "protocols/internal/InternalCommands.h"
#include "platform/StationError.h"
#include "store/HistoryLog.h"
#include "tests/internal/CommandTestSupport.h"
#include "protocols/internal/InternalControls.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Three FE bytes, "BBBB" and "S", the broadcast address, the command 'R', the CRC with its high
// byte first, and "E". Written out as a literal, it tests framing and CRC without relying on
// InternalCrc16.
const Bytes kBroadcastRead{0xFE, 0xFE, 0xFE, 0x42, 0x42, 0x42, 0x42, 0x53, 0xFF,
                           0xFF, 0xFF, 0xFF, 0x52, 0x2D, 0x3E, 0x45};
// Addresses go out with the lowest pair first, so this is meter 00000001.
const Bytes kMeter1{0x01, 0x00, 0x00, 0x00};
const Bytes kMeter2{0x02, 0x00, 0x00, 0x00};

using Command = void (*)(TFrmMain&, Control*);

// Runs a command as a click does: an error it does not catch reaches the
// default error box.
void clickWith(TFrmMain& f, Command command, Control& sender) {
  f.dispatch([&] { command(f, &sender); });
}

}  // namespace

// With the broadcast box checked the typed address is not converted. "GGGG" and the empty text
// would otherwise be refused, yet they raise no error box and give the same frame as a valid
// address.
TEST(InternalRequests, BroadcastReadIgnoresTheAddressBox) {
  for (const char* typed : {"00000000", "12345678", "GGGG", ""}) {
    SCOPED_TRACE(typed);
    InternalCommandStation st;
    internalControls(st.f()).ckBroadcast.setChecked(true);
    internalControls(st.f()).edtAddress.setText(typed);
    st.f().click(internalControls(st.f()).btnReadMeter);
    ASSERT_EQ(st.port.writes().size(), 1u);
    EXPECT_EQ(st.port.writes()[0], kBroadcastRead);
    EXPECT_TRUE(st.errorBoxes().empty());
  }
}

// Compares address, command and data. The CRC is cut off by payloadOfRequest, so a wrong one would
// pass here; ReadOfMeterOneCarriesItsCrc compares a complete frame.
TEST(InternalRequests, EachCommandWritesItsPayload) {
  struct Case {
    const char* name;
    std::function<void(TFrmMain&)> setup;
    Command command;
    Bytes payload;
  };
  // For commands that take their target from the address box. Broadcast must be off, or the box is
  // ignored.
  auto meter = [](const char* address) {
    return [address](TFrmMain& f) {
      internalControls(f).ckBroadcast.setChecked(false);
      internalControls(f).edtAddress.setText(address);
    };
  };
  // For setting commands, which go to LastMeterAddress because the edit box holds the new value.
  // The optional second step fills that box.
  auto last = [](const char* address, std::function<void(TFrmMain&)> more = nullptr) {
    return [address, more](TFrmMain& f) {
      f.state.LastMeterAddress = address;
      if (more) more(f);
    };
  };
  // Addresses and readings are sent lowest pair first, but a password keeps its typed order and
  // has 0x33 added to each byte: 02 45 45 45 becomes 35 78 78 78, and zeros become 33. This is the
  // reverse of the subtraction the page makes when it shows a password.
  const std::vector<Case> cases{
      {"read", meter("00000001"), btnReadMeterClick, {0x01, 0x00, 0x00, 0x00, 0x52}},
      {"self-test", meter("12345678"), btnMeterTestClick, {0x78, 0x56, 0x34, 0x12, 0x54}},
      {"valve open", meter("00000007"), btnOClick, {0x07, 0x00, 0x00, 0x00, 0x4B}},
      {"valve close broadcast", [](TFrmMain& f) { internalControls(f).ckBroadcast.setChecked(true); }, btnCClick,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x47}},
      {"version", meter("00000001"), btnReadMemoClick, {0x01, 0x00, 0x00, 0x00, 0x46}},
      {"soft version", meter("00000001"), itReadSoftVersionClick, {0x01, 0x00, 0x00, 0x00, 0xC1}},
      {"extend version", meter("00000001"), itReadExtendSoftVersionClick, {0x01, 0x00, 0x00, 0x00, 0xE1}},
      {"copyright en", meter("00000001"), itReadSoftCopyRightClick, {0x01, 0x00, 0x00, 0x00, 0xC6}},
      {"copyright zh", meter("00000001"), itReadHZCopyRightClick, {0x01, 0x00, 0x00, 0x00, 0xE6}},
      {"set address", last("00000001", [](TFrmMain& f) { internalControls(f).edtAddress.setText("00000002"); }), btnSetAddressClick,
       {0x01, 0x00, 0x00, 0x00, 0x49, 0x02, 0x00, 0x00, 0x00}},
      {"set password", last("00000001", [](TFrmMain& f) { internalControls(f).edtPassword.setText("02454545"); }),
       btnSetPasswordClick, {0x01, 0x00, 0x00, 0x00, 0x53, 0x35, 0x78, 0x78, 0x78}},
      {"set reading", last("00000001", [](TFrmMain& f) { internalControls(f).edtValue.setText("12345678"); }), btnSetValueClick,
       {0x01, 0x00, 0x00, 0x00, 0x44, 0x78, 0x56, 0x34, 0x12}},
      // Before any answer the setting commands reach every meter.
      {"set password before any answer", [](TFrmMain& f) { internalControls(f).edtPassword.setText("00000000"); },
       btnSetPasswordClick, {0xFF, 0xFF, 0xFF, 0xFF, 0x53, 0x33, 0x33, 0x33, 0x33}},
      {"wheel mode 5位5管字轮", last("00000001", [](TFrmMain& f) { f.rgpType.setItemIndex(2); }),
       btnModeSetupClick, {0x01, 0x00, 0x00, 0x00, 0x4D, 0x02, 0x00, 0x00, 0x00}},
      // A group that shows no selection sends its design default.
      {"wheel mode without selection", last("00000001", [](TFrmMain& f) { f.rgpType.setItemIndex(-1); }),
       btnModeSetupClick, {0x01, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x00}},
      {"node open", [](TFrmMain& f) { internalControls(f).edJAddress.setText("FFFFFFFF"); }, BitOpenZJ0CClick,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x4F}},
      {"node close", [](TFrmMain& f) { internalControls(f).edJAddress.setText("10000009"); }, BitCloseZJ0CClick,
       {0x09, 0x00, 0x00, 0x10, 0x43}},
      // An empty old node address goes out as 00 00 00 00.
      {"set node address", [](TFrmMain& f) { internalControls(f).edJAddress.setText("10000003"); }, btnSetJAddressClick,
       {0x00, 0x00, 0x00, 0x00, 0x49, 0x03, 0x00, 0x00, 0x10}},
  };
  // A new station per case, because box contents and remembered addresses would carry over into
  // the next command.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InternalCommandStation st;
    c.setup(st.f());
    // The same sender serves every case, so the payload must follow from the command and the
    // form's state, not from the control that was clicked.
    clickWith(st.f(), c.command, internalControls(st.f()).btnReadMeter);
    EXPECT_TRUE(st.errorBoxes().empty());
    // Comparing the whole list also proves that one click writes a single request.
    EXPECT_EQ(st.payloads(), std::vector<Bytes>{c.payload});
    EXPECT_TRUE(st.f().state.TallyTimeouts);
  }
}

// The complete frame is compared with a literal, so this checks the CRC bytes 37 62 and their
// order, high byte first.
TEST(InternalRequests, ReadOfMeterOneCarriesItsCrc) {
  InternalCommandStation st;
  internalControls(st.f()).ckBroadcast.setChecked(false);
  internalControls(st.f()).edtAddress.setText("00000001");
  st.f().click(internalControls(st.f()).btnReadMeter);
  ASSERT_EQ(st.port.writes().size(), 1u);
  EXPECT_EQ(st.port.writes()[0],
            (Bytes{0xFE, 0xFE, 0xFE, 0x42, 0x42, 0x42, 0x42, 0x53, 0x01, 0x00, 0x00, 0x00, 0x52, 0x37, 0x62, 0x45}));
}

// The typed number is filled up with zeros to eight digits and sent as BCD pairs, lowest pair
// first: "5" becomes 00000005 and goes out as 05 00 00 00.
TEST(InternalRequests, SetReadingGroupsAreBcd) {
  struct Case {
    const char* typed;
    Bytes data;
  };
  for (const Case& c : {Case{"12345678", {0x78, 0x56, 0x34, 0x12}}, Case{"5", {0x05, 0x00, 0x00, 0x00}},
                        Case{"99999999", {0x99, 0x99, 0x99, 0x99}}}) {
    SCOPED_TRACE(c.typed);
    InternalCommandStation st;
    st.f().state.LastMeterAddress = "00000001";
    internalControls(st.f()).edtValue.setText(c.typed);
    st.f().click(internalControls(st.f()).btnSetValue);
    const auto sent = st.payloads();
    ASSERT_EQ(sent.size(), 1u);
    // Four address bytes, one command and four data bytes. Checked before the slice below, which
    // starts at offset 5.
    ASSERT_EQ(sent[0].size(), 9u);
    EXPECT_EQ(Bytes(sent[0].begin() + 5, sent[0].end()), c.data);
  }
}

// These texts fail in the conversion to bytes, not in the page's own validation. The error leaves
// the command and is shown by the default handler, hence the application title here where
// Validation expects kErrorTitle. Nothing may have been written by then.
TEST(InternalRequests, NonHexAddressSendsNothingAndShowsTheConversionError) {
  struct Case {
    const char* name;
    std::function<void(TFrmMain&)> setup;
    Command command;
  };
  auto meter = [](TFrmMain& f) {
    internalControls(f).ckBroadcast.setChecked(false);
    internalControls(f).edtAddress.setText("0000000G");
  };
  // "-5" gets past the number test that stops "12a" in the validation cases, and fails at the
  // conversion. In the last case the box contents do not matter: the remembered old address is
  // what cannot be converted.
  const std::vector<Case> cases{
      {"read", meter, btnReadMeterClick},
      {"self-test", meter, btnMeterTestClick},
      {"valve open", meter, btnOClick},
      {"version", meter, btnReadMemoClick},
      {"node open", [](TFrmMain& f) { internalControls(f).edJAddress.setText("1000000G"); }, BitOpenZJ0CClick},
      {"negative reading", [](TFrmMain& f) { internalControls(f).edtValue.setText("-5"); }, btnSetValueClick},
      {"old address of another protocol", [](TFrmMain& f) { f.state.LastMeterAddress = "ZZ000001"; },
       btnModeSetupClick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InternalCommandStation st;
    c.setup(st.f());
    clickWith(st.f(), c.command, internalControls(st.f()).btnReadMeter);
    EXPECT_TRUE(st.port.writes().empty());
    const auto boxes = st.errorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, kAppTitle);
    EXPECT_NE(boxes[0].text.find("is not a valid integer value"), std::string::npos) << boxes[0].text;
    // An error that leaves a command midway must not leave either flag set, as nothing after it
    // would belong to that command.
    EXPECT_FALSE(st.f().state.CommandBusy);
    EXPECT_FALSE(st.f().state.NodeCommandActive);
  }
}

namespace {

// One row per refused input. The row drives both the set-up and the expected boxes, so a new check
// on a command needs a row here and no new test body.
struct ValidationCase {
  const char* name;
  Command command;
  // Control name as find() knows it. The control must exist on the form, since the test
  // dereferences the result.
  const char* edit;
  const char* typed;
  const char* lastAddress;  // LastMeterAddress or LastNodeAddress
  // Selects which remembered address receives lastAddress.
  bool node;
  const char* message;
  // True for the setting commands, which ask for confirmation before they check the input. The
  // node open and close commands check straight away.
  bool asksFirst;
};

class Validation : public ::testing::TestWithParam<ValidationCase> {};

}  // namespace

// Unlike a conversion error, a refused input names its own problem and puts the focus on the box
// to correct, with the text selected for retyping.
TEST_P(Validation, ShowsTheMessageFocusesTheBoxAndSendsNothing) {
  const ValidationCase& c = GetParam();
  InternalCommandStation st;
  TFrmMain& f = st.f();
  Control& edit = *f.find(c.edit);
  edit.setText(c.typed);
  (c.node ? f.state.LastNodeAddress : f.state.LastMeterAddress) = c.lastAddress;

  clickWith(f, c.command, internalControls(f).btnReadMeter);

  EXPECT_TRUE(st.port.writes().empty());
  // Confirmation and then error, or the error alone. The exact number also catches a second
  // message for the same input.
  ASSERT_EQ(st.dialogs.boxes.size(), c.asksFirst ? 2u : 1u);
  if (c.asksFirst) {
    EXPECT_EQ(st.dialogs.boxes[0].kind, "confirm");
  }
  const auto& box = st.dialogs.boxes.back();
  EXPECT_EQ(box.kind, "error");
  EXPECT_EQ(box.title, kErrorTitle);
  EXPECT_EQ(box.text, c.message);
  EXPECT_EQ(f.focused(), &edit);
  EXPECT_TRUE(f.focusSelectsAll());
  EXPECT_FALSE(f.state.CommandBusy);
  EXPECT_FALSE(f.state.NodeCommandActive);
}

// The first member of each row becomes part of the test name, so it must be unique and use just
// letters, digits or underscores, as GoogleTest demands. Where a row tests something other than
// equality, its old address differs from the typed text; otherwise the equality message would come
// first.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Validation,
    ::testing::Values(
        ValidationCase{"AddressSameAsOld", btnSetAddressClick, "edtAddress", "00000001", "00000001", false,
                       "新编号与旧编号一样！", true},
        // Equality is tested before the number test.
        ValidationCase{"AddressSameAsOldNotDecimal", btnSetAddressClick, "edtAddress", "FFFFFFFF", "FFFFFFFF",
                       false, "新编号与旧编号一样！", true},
        ValidationCase{"AddressNotDecimal", btnSetAddressClick, "edtAddress", "1234567A", "00000001", false,
                       "表编号输入错误！", true},
        ValidationCase{"AddressShort", btnSetAddressClick, "edtAddress", "1234", "00000001", false,
                       "表编号输入错误！", true},
        ValidationCase{"AddressLong", btnSetAddressClick, "edtAddress", "123456789", "00000001", false,
                       "表编号输入错误！", true},
        ValidationCase{"AddressEmpty", btnSetAddressClick, "edtAddress", "", "00000001", false, "表编号输入错误！",
                       true},
        ValidationCase{"NodeSameAsOld", btnSetJAddressClick, "edJAddress", "10000003", "10000003", true,
                       "新编号与旧编号一样！", true},
        ValidationCase{"NodeNotDecimal", btnSetJAddressClick, "edJAddress", "FFFFFFFF", "", true,
                       "节点编号输入错误！", true},
        ValidationCase{"NodeShort", btnSetJAddressClick, "edJAddress", "1000003", "", true, "节点编号输入错误！",
                       true},
        ValidationCase{"NodeOpenShort", BitOpenZJ0CClick, "edJAddress", "1000000", "", true,
                       "节点编号输入错误！", false},
        ValidationCase{"NodeCloseLong", BitCloseZJ0CClick, "edJAddress", "100000091", "", true,
                       "节点编号输入错误！", false},
        ValidationCase{"PasswordShort", btnSetPasswordClick, "edtPassword", "0245454", "00000001", false,
                       "密码输入错误！", true},
        ValidationCase{"PasswordNotDecimal", btnSetPasswordClick, "edtPassword", "0245454A", "00000001", false,
                       "密码输入错误！", true},
        ValidationCase{"ReadingNotDecimal", btnSetValueClick, "edtValue", "12a", "00000001", false,
                       "读数输入错误！", true},
        ValidationCase{"ReadingEmpty", btnSetValueClick, "edtValue", "", "00000001", false, "读数输入错误！", true},
        // More than the meter's eight digits (only the program writes past MaxLength).
        ValidationCase{"ReadingTooLarge", btnSetValueClick, "edtValue", "100000000", "00000001", false,
                       "读数输入错误！", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The question comes before any check of the input. The password and reading boxes are therefore
// left as they are: a declined command must stop before it looks at them.
TEST(InternalConfirmations, DeclinedSendsNothing) {
  struct Case {
    Command command;
    const char* question;
  };
  for (const Case& c : {Case{btnSetAddressClick, "确定需要设置表地址吗？"},
                        Case{btnSetPasswordClick, "确定需要设置表密码吗？密码在表读数区输入"},
                        Case{btnSetValueClick, "确定需要设置表读数吗？"},
                        Case{btnModeSetupClick, "模式设置将改变MCU状态，是否继续？"},
                        Case{btnSetJAddressClick, "确定需要设置节点地址吗？"}}) {
    SCOPED_TRACE(c.question);
    InternalCommandStation st;
    TFrmMain& f = st.f();
    f.state.LastMeterAddress = "00000001";
    internalControls(f).edtAddress.setText("00000002");
    internalControls(f).edJAddress.setText("10000003");
    // Cleared first, so that the flag seen at the end was set by this click.
    f.state.TallyTimeouts = false;
    st.dialogs.answerOk = false;

    clickWith(f, c.command, internalControls(f).btnSetAddress);

    EXPECT_TRUE(st.port.writes().empty());
    ASSERT_EQ(st.dialogs.boxes.size(), 1u);
    EXPECT_EQ(st.dialogs.boxes[0].kind, "confirm");
    EXPECT_EQ(st.dialogs.boxes[0].title, "提示窗口");
    EXPECT_EQ(st.dialogs.boxes[0].text, c.question);
    // Only the wheel-mode command marks its time-outs before it asks.
    EXPECT_EQ(f.state.TallyTimeouts, c.command == btnModeSetupClick);
  }
}

// The text reads raise the answer time-out to 2000 ms for their own exchange and leave it at 1000
// ms. The old memo text must be gone even when no answer arrives, or it would look like the result
// of this read.
TEST(InternalTextReads, WaitTwoSecondsThenLeaveTheTimeOutAtOne) {
  for (Command command : {btnReadMemoClick, itReadSoftVersionClick, itReadExtendSoftVersionClick,
                          itReadSoftCopyRightClick, itReadHZCopyRightClick}) {
    InternalCommandStation st;
    TFrmMain& f = st.f();
    internalControls(f).Memo2.setLines({"old text"});
    int intervalAtWrite = 0;
    long long writtenAt = -1;
    // Runs at the moment the request is written. The interval has to be sampled here because it is
    // already back at 1000 when the command returns. The empty reply list lets the exchange run
    // into its time-out.
    st.port.responder = [&](const Bytes&) {
      intervalAtWrite = f.DelayTimer1.interval();
      writtenAt = st.loop.nowMs();
      return std::vector<ScriptedReply>{};
    };
    clickWith(f, command, internalControls(f).btnReadVersion);
    EXPECT_EQ(intervalAtWrite, 2000);
    EXPECT_EQ(st.loop.nowMs() - writtenAt, 2000);  // the unanswered read waited the long time-out
    EXPECT_TRUE(internalControls(f).Memo2.lines().empty());
    EXPECT_EQ(f.DelayTimer1.interval(), 1000);
  }
}

// "XY" fails in the conversion before anything is sent. The interval must still end at 1000, or
// the next ordinary read would wait for the long time-out.
TEST(InternalTextReads, ShortTimeOutIsSetAlsoWhenTheAddressIsRefused) {
  InternalCommandStation st;
  TFrmMain& f = st.f();
  internalControls(f).ckBroadcast.setChecked(false);
  internalControls(f).edtAddress.setText("XY");
  f.click(internalControls(f).itReadSoftVersion);
  EXPECT_TRUE(st.port.writes().empty());
  EXPECT_EQ(st.errorBoxes().size(), 1u);
  EXPECT_EQ(f.DelayTimer1.interval(), 1000);
}

// The word is broadcast once at each of four speeds, so a meter listening at any of them can hear
// it. The baud index supplies the low part of the word, 3 or 1 here, and the other three groups
// together add 0x70 when each stands at 1: 0x70 + 3 = 0x73. The row of -1 must match the row 1, 0,
// 0, 0.
TEST(InternalFactorySetup, SendsTheHardwareWordAtEverySpeedUncounted) {
  struct Case {
    int baud, len, fa, jk;
    std::uint8_t word;
    int finalBaud;
  };
  for (const Case& c : {Case{3, 1, 1, 1, 0x73, 9600}, Case{1, 0, 0, 0, 0x01, 2400},
                        // Groups without a selection use their design defaults.
                        Case{-1, -1, -1, -1, 0x01, 2400}}) {
    SCOPED_TRACE(c.word);
    InternalCommandStation st;
    TFrmMain& f = st.f();
    f.rgpBaud.setItemIndex(c.baud);
    f.rgpLen.setItemIndex(c.len);
    f.rgpFa.setItemIndex(c.fa);
    f.rgpJK.setItemIndex(c.jk);
    std::vector<int> speeds;
    std::vector<bool> anyEnabled;
    // Speed and control states are sampled during each write, because both are put back before the
    // click returns. The states are joined with "or", so a single control left enabled gives true.
    st.port.responder = [&](const Bytes&) {
      speeds.push_back(st.port.settings().baudRate);
      anyEnabled.push_back(f.PnlMain.enabled() || f.btnSetBaud.enabled() || f.rgpBaud.enabled() ||
                           f.rgpLen.enabled() || f.rgpFa.enabled() || f.rgpJK.enabled());
      return std::vector<ScriptedReply>{};
    };

    f.click(f.btnSetBaud);

    // Four equal requests to the broadcast address, command 0x58 followed by the word.
    const std::vector<Bytes> payload(4, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x58, c.word});
    EXPECT_EQ(st.payloads(), payload);
    EXPECT_EQ(speeds, (std::vector<int>{1200, 2400, 4800, 9600}));
    EXPECT_EQ(anyEnabled, std::vector<bool>(4, false));
    // The port ends at the speed chosen in the group, not at the last one tried. The rows with
    // 2400 show the difference, since the last trial is at 9600.
    EXPECT_EQ(st.port.settings().baudRate, c.finalBaud);
    for (Control* c2 : {&f.PnlMain, &f.btnSetBaud, &f.rgpBaud, &f.rgpLen, &f.rgpFa, &f.rgpJK}) {
      EXPECT_TRUE(c2->enabled()) << c2->name();
    }
    // Four time-outs, none counted or coloured.
    EXPECT_EQ(internalControls(f).lblStatus.caption(), "失败");
    EXPECT_NE(internalControls(f).lblStatus.bg(), colors::Red);
    EXPECT_EQ(internalControls(f).InternalCounts.Total, 0);
    EXPECT_EQ(internalControls(f).lblCount.caption(), "0/0");
  }
}

namespace {

// A port that records every speed it is given and can refuse one, as a
// converter without that rate does.
class SpeedRecordingPort : public ScriptedPort {
 public:
  using ScriptedPort::ScriptedPort;
  // The speed is recorded before the refusal, so a refused one still appears in the list. It does
  // not reach the base class, so the port's settings keep the speed they had.
  void setBaudRate(int baud) override {
    speeds.push_back(baud);
    if (baud == refused) throw PortError("baud rate not supported");
    ScriptedPort::setBaudRate(baud);
  }
  // Zero refuses nothing, as it is none of the speeds the set-up tries.
  int refused = 0;
  std::vector<int> speeds;
};

// Built by hand to put SpeedRecordingPort in place of the plain scripted port. The order of the
// members matters: platform is made from those above it, station from platform, and f refers to
// the finished station.
struct SpeedStation {
  VirtualLoop loop;
  SpeedRecordingPort port{loop};
  RecordingDialogs dialogs;
  FixedClock clock;
  MemoryFileSystem files;
  MemoryIniFactory ini;
  MemoryRegistry registry;
  Platform platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"};
  std::unique_ptr<TFrmMain> station = makeStation(platform);
  TFrmMain& f = *station;
  SpeedStation() {
    f.FormShow();
    port.setConnected(true);
    // Drops the speeds recorded while the station started, so the lists in the tests begin with
    // the set-up itself.
    port.speeds.clear();
  }
};

}  // namespace

// Closing the window must end the loop over the speeds without skipping the clean-up: the controls
// are enabled again and the port returns to the selected speed.
TEST(InternalFactorySetup, ClosingTheWindowStopsTheRemainingSpeeds) {
  SpeedStation st;
  TFrmMain& f = st.f;
  // Inside the second exchange (each lasts 50 ms settle plus the time-out).
  const long long second = 50 + f.DelayTimer1.interval() + 100;
  // Scheduled before the click, because the click does not return until the set-up is over. The
  // close runs from the loop while the second exchange waits for its answer.
  st.loop.schedule(second, [&] { f.FormClose(); });
  f.click(f.btnSetBaud);
  // The close comes 100 ms into the second exchange, after its 50 ms settle time, so the request
  // at 2400 is already out. The ones for 4800 and 9600 are not sent.
  EXPECT_EQ(st.port.writes().size(), 2u);
  // No further trial speed after the close; the selected speed is put back.
  EXPECT_EQ(st.port.speeds, (std::vector<int>{1200, 2400, 2400}));
  EXPECT_TRUE(f.PnlMain.enabled());
  EXPECT_TRUE(f.btnSetBaud.enabled());
}

// The error is raised between two exchanges, when the controls are disabled and the port stands at
// a trial speed. Both must be put right before the error reaches the message box.
TEST(InternalFactorySetup, PortErrorMidwayStillGivesTheControlsAndSpeedBack) {
  SpeedStation st;
  st.port.refused = 4800;
  st.f.click(st.f.btnSetBaud);
  EXPECT_EQ(st.port.writes().size(), 2u);  // 1200 and 2400, then the refusal
  ASSERT_FALSE(st.dialogs.boxes.empty());
  EXPECT_EQ(st.dialogs.boxes.back().text, "baud rate not supported");
  for (Control* c : {&st.f.PnlMain, &st.f.btnSetBaud, &st.f.rgpBaud, &st.f.rgpLen, &st.f.rgpFa, &st.f.rgpJK}) {
    EXPECT_TRUE(c->enabled()) << c->name();
  }
  EXPECT_EQ(st.port.settings().baudRate, 2400);
  // The settings alone would prove little, since 2400 was also the last speed that worked. The
  // final entry shows that it was set again after the refusal.
  EXPECT_EQ(st.port.speeds, (std::vector<int>{1200, 2400, 4800, 2400}));
}

// The interface group decides the node: index 0 and no selection give 10000009, index 1 gives
// 10000001. The command then opens that node through the ordinary open request 0x4F.
TEST(InternalNodeCommands, OutputOpensTheNodeOfTheInterface) {
  struct Case {
    int jk;
    const char* node;
    Bytes frame;
  };
  for (const Case& c :
       {Case{0, "10000009", {0xFE, 0xFE, 0xFE, 0x42, 0x42, 0x42, 0x42, 0x53, 0x09, 0x00, 0x00, 0x10, 0x4F, 0x8E, 0xDE, 0x45}},
        Case{-1, "10000009", {0xFE, 0xFE, 0xFE, 0x42, 0x42, 0x42, 0x42, 0x53, 0x09, 0x00, 0x00, 0x10, 0x4F, 0x8E, 0xDE, 0x45}},
        Case{1, "10000001", {}}}) {
    SCOPED_TRACE(c.node);
    InternalCommandStation st;
    TFrmMain& f = st.f();
    f.rgpJK.setItemIndex(c.jk);
    // Too short to pass the node check, so the request can go out only if the command replaces the
    // text first.
    internalControls(f).edJAddress.setText("12");
    f.click(f.btnOutput);
    EXPECT_EQ(internalControls(f).edJAddress.text(), c.node);
    ASSERT_EQ(st.port.writes().size(), 1u);
    // An empty frame in the table means that the whole frame is not compared; the payload check
    // below still covers that row.
    if (!c.frame.empty()) {
      EXPECT_EQ(st.port.writes()[0], c.frame);
    }
    EXPECT_EQ(st.payloads()[0], (c.jk == 1 ? Bytes{0x01, 0x00, 0x00, 0x10, 0x4F} : Bytes{0x09, 0x00, 0x00, 0x10, 0x4F}));
  }
}

// The flag must be up while the answer arrives, because the answer to a new node address looks the
// same as that of a meter, and it must be down afterwards so that a later meter answer is not
// taken for a node's.
TEST(InternalNodeCommands, SetNodeAddressMarksItsExchangeForTheNodeBox) {
  InternalCommandStation st;
  TFrmMain& f = st.f();
  internalControls(f).edJAddress.setText("10000003");
  internalControls(f).edtAddress.setText("00000001");
  bool activeDuringWait = false;
  // Reads the flag while the exchange is running; after the click it would already be cleared. The
  // scripted answer comes from the new address 10000003, lowest pair first.
  st.port.responder = [&](const Bytes&) {
    activeDuringWait = f.state.NodeCommandActive;
    return std::vector<ScriptedReply>{replyAfter(meterAnswer({0x03, 0x00, 0x00, 0x10}, 0x49), 100)};
  };
  f.click(internalControls(f).btnSetJAddress);
  EXPECT_TRUE(activeDuringWait);
  EXPECT_FALSE(f.state.NodeCommandActive);
  EXPECT_TRUE(f.state.AnswerOk);
  EXPECT_EQ(internalControls(f).lblStatus.caption(), "设置节点地址成功");
  // The meter box keeps its address, which shows that the answer was sorted to the node side.
  EXPECT_EQ(internalControls(f).edtAddress.text(), "00000001");
  // A node's new address is no address change of a meter.
  EXPECT_TRUE(f.logMemo.lines().empty());
}

TEST(InternalPageHandlers, BroadcastClickWritesTheBroadcastAddressEitherWay) {
  InternalCommandStation st;
  TFrmMain& f = st.f();
  for (bool checkedAfterClick : {false, true}) {
    // Refilled in each round, so the broadcast address found afterwards comes from this click and
    // not from the one before.
    internalControls(f).edtAddress.setText("00000005");
    internalControls(f).ckBroadcast.setChecked(checkedAfterClick);  // the click toggles first
    f.click(internalControls(f).ckBroadcast);
    EXPECT_EQ(internalControls(f).edtAddress.text(), "FFFFFFFF");
  }
  EXPECT_TRUE(st.port.writes().empty());
}

// One handler switches the valve buttons of several pages. The indexes 1, 0, 1, -1 ask for a
// change at each step after the first, so a handler that does nothing would be noticed.
TEST(InternalPageHandlers, ValveFunctionEnablesTheValveButtons) {
  InternalCommandStation st;
  TFrmMain& f = st.f();
  const char* others[] = {"btnFk", "btnFg", "btnFK1", "btnFG1", "btnFK2", "btnFG2",
                          "btnFk188", "btnFg188", "btnFk188JD", "btnFg188JD"};
  for (int index : {1, 0, 1, -1}) {
    SCOPED_TRACE(index);
    f.rgpFa.setItemIndex(index);
    f.click(f.rgpFa);
    const bool valve = index == 1;  // no selection is the design default "无阀"
    EXPECT_EQ(internalControls(f).btnO.enabled(), valve);
    EXPECT_EQ(internalControls(f).btnC.enabled(), valve);
    for (const char* name : others) {
      // A name the form does not know is passed over, so this loop checks just those buttons that
      // exist.
      if (Control* c = f.find(name)) {
        EXPECT_EQ(c->enabled(), valve) << name;
      }
    }
  }
}

// Controls are looked up by name, so a renamed control or a forgotten handler shows up here with
// its name. The pointer is asserted before it is used on the next line.
TEST(InternalPageHandlers, EveryCommandControlIsWired) {
  InternalCommandStation st;
  TFrmMain& f = st.f();
  for (const char* name : {"btnReadMeter", "btnMeterTest", "btnO", "btnC", "btnSetAddress", "btnSetPassword",
                           "btnSetValue", "N1", "btnReadVersion", "itReadSoftVersion", "itReadExtendSoftVersion",
                           "itReadSoftCopyRight", "itReadHZCopyRight", "btnSetBaud", "BitOpenZJ0C",
                           "BitCloseZJ0C", "btnSetJAddress", "btnOutput", "ckBroadcast", "rgpFa", "rgpType"}) {
    ASSERT_NE(f.find(name), nullptr) << name;
    EXPECT_TRUE(f.find(name)->onClick) << name;
  }
  // The page must be found through its protocol and have a decode function.
  ASSERT_NE(f.pageForProtocol(f.pageEntry<InternalControls>().protocol), nullptr);
  EXPECT_TRUE(f.pageForProtocol(f.pageEntry<InternalControls>().protocol)->decode);
  // The wheel-mode item is reachable from the page and its grid.
  EXPECT_EQ(internalControls(f).tsLB.popupMenu(), &internalControls(f).PopupMenu1);
  EXPECT_EQ(internalControls(f).gdTest.popupMenu(), &internalControls(f).PopupMenu1);
  EXPECT_EQ(internalControls(f).N1.caption(), "模式设置");
  // Declining ends the command at its question, which is enough to prove that the menu item leads
  // to the wheel-mode command, without an exchange.
  st.dialogs.answerOk = false;
  f.click(internalControls(f).N1);
  ASSERT_EQ(st.dialogs.boxes.size(), 1u);
  EXPECT_EQ(st.dialogs.boxes[0].text, "模式设置将改变MCU状态，是否继续？");
}

// The address change and its history line.
class SetAddressHistory : public ::testing::Test {
 protected:
  // The three values a history line is made of: the old address from the state, the new one from
  // the box and the reading from the label. They must be in place before the click.
  void SetUp() override {
    f().state.LastMeterAddress = "00000001";
    internalControls(f()).edtAddress.setText("00000002");
    internalControls(f()).lblValue.setCaption("12.5");
  }
  TFrmMain& f() { return st.f(); }
  InternalCommandStation st;
  // The folders and the file name follow the station's clock, which is fixed in these tests, so
  // the path can be a constant.
  const std::string file = "/station/HistoryDaily/2026/12/历史日志2026年12月20日_0.txt";
};

// The meter answers from its new address 00000002, with the command 0x49 of the request. The line
// holds a running number, the time, the old address, the new address and the shown reading.
TEST_F(SetAddressHistory, MeterAcknowledgementWritesTheLine) {
  st.port.answerNext(replyAfter(meterAnswer(kMeter2, 0x49), 100));
  f().click(internalControls(f()).btnSetAddress);
  EXPECT_EQ(st.payloads(), (std::vector<Bytes>{{0x01, 0x00, 0x00, 0x00, 0x49, 0x02, 0x00, 0x00, 0x00}}));
  EXPECT_EQ(internalControls(f()).lblStatus.caption(), "地址设置成功");
  const std::string line = "0001,2026-12-20 09:30:00,00000001,00000002,12.5";
  EXPECT_EQ(f().logMemo.lines(), std::vector<std::string>{line});
  // Checked before the lookup below, because operator[] on a map would create an empty entry for a
  // missing file.
  ASSERT_TRUE(st.files.files.count(file));
  // The file ends the line with CR LF; the memo holds the same text without it.
  EXPECT_EQ(st.files.files[file], line + "\r\n");
}

// No reply is scripted, so the request runs into its time-out. The meter may not have taken the
// address, and neither the memo nor the file may claim that it did.
TEST_F(SetAddressHistory, TimeOutWritesNoLine) {
  f().click(internalControls(f()).btnSetAddress);
  EXPECT_FALSE(f().state.AnswerOk);
  EXPECT_TRUE(f().logMemo.lines().empty());
  EXPECT_FALSE(st.files.files.count(file));
}

TEST_F(SetAddressHistory, AnotherAcceptedAnswerWritesNoLine) {
  // A valve acknowledgement is a valid answer, but no proof of the change.
  st.port.answerNext(replyAfter(meterAnswer(kMeter1, 0x4B), 100));
  f().click(internalControls(f()).btnSetAddress);
  // The answer was accepted, so AnswerOk alone cannot be the condition for the history line; the
  // command in the answer has to match as well.
  EXPECT_TRUE(f().state.AnswerOk);
  EXPECT_TRUE(f().logMemo.lines().empty());
  EXPECT_FALSE(st.files.files.count(file));
}
