#pragma once
// A pty pair whose master side plays a small meter on the Qt loop, and a
// window model over the real Qt serial adapter and Qt loop; files, stores,
// boxes and clock are the in-memory doubles.
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

#include "model/FrmMain.h"
#include "platform/Bytes.h"
#include "tests/support/Doubles.h"
#include "ui/adapters/QtEventLoop.h"
#include "ui/adapters/QtSerialPortAdapter.h"

namespace velmora::test {

class PtyMeter {
 public:
  PtyMeter();
  ~PtyMeter();
  const std::string& slavePath() const { return slavePath_; }
  bool ok() const { return master_ >= 0; }

  // Called with everything received since the last answer; returns the
  // bytes to answer now (empty: wait for more).
  std::function<Bytes(const Bytes& received)> answer;
  Bytes received;       // everything the station wrote
  int answers = 0;
  // The far end goes away, as when a cable is pulled.
  void hangUp();

 private:
  void onReadable();
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  Bytes pending_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

struct QtStation {
  QtStation();
  ~QtStation();
  QtSerialPortAdapter port;
  QtEventLoop loop;
  RecordingDialogs dialogs;
  FixedClock clock;
  MemoryFileSystem files;
  MemoryIniFactory ini;
  MemoryRegistry registry;
  Platform platform{port, loop, dialogs, clock, files, ini, registry, "/station/", "/station/velmora.ini"};
  std::unique_ptr<TFrmMain> frm;
  // Start-up with the given port chosen before the first opening.
  void showOn(const std::string& portName);
};

// A decoder for tests: accepts the answer as soon as the received bytes hold it.
void installExactAnswerDecoder(TFrmMain& f, int protocol, const Bytes& answer);

}  // namespace velmora::test
