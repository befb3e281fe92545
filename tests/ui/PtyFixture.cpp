#include "tests/ui/PtyFixture.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "engine/DecoderContract.h"
#include "engine/Transaction.h"
#include "station/Station.h"
#include "tests/support/StationFixture.h"

namespace velmora::test {

PtyMeter::PtyMeter() {
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { onReadable(); });
}

PtyMeter::~PtyMeter() {
  hangUp();
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

// Closing the master removes the slave's device node, as unplugging removes
// /dev/ttyUSB0. The slave stays open until the end of the test: the kernel
// hands a pty's number to the next pty created once both ends are closed,
// and a station that opened the old path again would open another
// program's pty, take its lock file and read its bytes.
void PtyMeter::hangUp() {
  notifier_.reset();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyMeter::onReadable() {
  std::uint8_t buf[512];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    received.insert(received.end(), buf, buf + n);
    pending_.insert(pending_.end(), buf, buf + n);
  }
  if (!answer) return;
  const Bytes reply = answer(pending_);
  if (reply.empty()) return;
  pending_.clear();
  ++answers;
  const ssize_t written = ::write(master_, reply.data(), reply.size());
  (void)written;
}

QtStation::QtStation() : frm(makeStation(platform)) {}

QtStation::~QtStation() { frm.reset(); }

void QtStation::showOn(const std::string& portName) {
  TFrmMain& f = *frm;
  // The machine's own serial ports stay untouched: the pty is the chosen port.
  f.beforeFirstOpen = [&f, portName] {
    f.cbCommPort.clearItems();
    f.cbCommPort.setItems({portName});
    f.cbCommPort.setItemIndex(0);
  };
  f.FormShow();
}

void installExactAnswerDecoder(TFrmMain& f, int protocol, const Bytes& answer) {
  setDecoder(f, protocol, [answer](TFrmMain& frm) {
    const Bytes work = decoderWorkCopy(frm.state);
    if (findBytes(work, answer) == npos) return;
    acceptAnswer(frm, answer, false);
    frm.state.RecvBuf.clear();
  });
}

}  // namespace velmora::test
