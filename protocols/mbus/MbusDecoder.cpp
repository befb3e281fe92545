#include "protocols/mbus/MbusDecoder.h"

#include "engine/DecoderContract.h"
#include "model/FrmMain.h"
#include "protocols/mbus/MbusControls.h"
#include "protocols/mbus/MbusLink.h"
#include "protocols/mbus/MbusRecords.h"

namespace velmora {

namespace {

void count(MbusControls& c, bool answered) {
  if (answered) c.MbusCounts.countAnswered();
  else c.MbusCounts.countTimeout();
  c.lblCountMBUS.setCaption(c.MbusCounts.text());
}

void refuse(MbusControls& c, const std::string& text) {
  c.lblTxztMBUS.setColors(colors::Black, colors::Red);
  c.lblTxztMBUS.setCaption(text);
}

// The headline record of a quantity: the current value (instantaneous,
// storage 0, tariff 0, the meter itself).
const MbusRecord* headline(const std::vector<MbusRecord>& records, const std::string& name) {
  for (const MbusRecord& r : records) {
    if (r.name == name && r.function == MbusFunction::Instantaneous && r.storage == 0 && r.tariff == 0 &&
        r.subunit == 0 && !r.value.empty()) {
      return &r;
    }
  }
  return nullptr;
}

void present(TFrmMain& f, MbusControls& c, const AnswerFrame& frame) {
  if (frame[0] == mbus::kAck) {
    count(c, true);
    showSuccess(c.lblTxztMBUS, "表计应答E5");
    return;
  }
  MbusTelegram t = decodeMbusLongFrame(frame.data, frame.size);
  if (t.applicationError) {
    // The meter understood the request and refuses it.
    noteRefusal(f);
    count(c, false);
    refuse(c, "表计报告应用错误" + std::to_string(t.errorCode));
    return;
  }
  count(c, true);
  if (t.header.present && t.header.longHeader) c.header = t.header;
  c.records.insert(c.records.end(), t.records.begin(), t.records.end());
  c.lastTelegram = std::move(t);
  c.lastTelegramExchange = f.state.exchangeOpen() ? f.state.ExchangeSerial : 0;
  showMbusRecords(f);
  if (!c.lastTelegram.error.empty()) {
    refuse(c, "数据记录有误：" + c.lastTelegram.error);
  } else {
    showSuccess(c.lblTxztMBUS, "读表成功");
  }
}

}  // namespace

void showMbusRecords(TFrmMain& f) {
  MbusControls& c = mbusControls(f);
  const bool header = !c.header.ident.empty();
  c.edMBUSIdent.setText(header ? c.header.ident : "");
  c.lblMBUSManufacturer.setCaption(header ? c.header.manufacturerLetters : "");
  c.lblMBUSMedium.setCaption(header ? mbusMediumName(c.header.medium) : "");
  c.lblMBUSStatus.setCaption(header ? mbusStatusText(c.header.status) : "");
  const MbusRecord* volume = headline(c.records, "体积");
  c.edMBUSVolume.setText(volume ? volume->valueWithUnit() : "");
  const MbusRecord* energy = headline(c.records, "能量");
  c.edMBUSEnergy.setText(energy ? energy->valueWithUnit() : "");

  Control& grid = c.gdMBUSRecords;
  grid.setColCount(4);
  grid.setRowCount(static_cast<int>(c.records.size()) + 1);
  grid.setCell(0, 0, "名称");
  grid.setCell(1, 0, "数值");
  grid.setCell(2, 0, "存储");
  grid.setCell(3, 0, "费率");
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    const MbusRecord& r = c.records[i];
    const int row = static_cast<int>(i) + 1;
    std::string name = r.name;
    if (r.function != MbusFunction::Instantaneous) name += std::string("（") + mbusFunctionName(r.function) + "）";
    if (r.subunit != 0) name += "（子单元" + std::to_string(r.subunit) + "）";
    grid.setCell(0, row, name);
    grid.setCell(1, row, r.valueWithUnit());
    grid.setCell(2, row, std::to_string(r.storage));
    grid.setCell(3, row, std::to_string(r.tariff));
  }
}

void DecodeMbusAnswer(TFrmMain& f) {
  MbusControls& c = mbusControls(f);
  // The first byte of the answer, E5H or 68H, tells the command what came.
  static const DecoderRules rules{0, {}, false, nullptr, nullptr};
  runDecoder(
      f, rules,
      [&c](const Bytes& work) {
        if (!work.empty()) c.heard = true;
        const MbusLocation at = locateMbusAnswer(work, c.expect, c.expectFrom);
        AnswerMatch m = at.kind == MbusLocation::Kind::Accepted ? AnswerMatch::accepted(at.start, at.length)
                                                                : AnswerMatch::needMore();
        m.consuming(at.consumed);
        if (at.rejected) m.rejecting();
        return m;
      },
      [&f, &c](const AnswerFrame& frame) { present(f, c, frame); });
}

}  // namespace velmora
