#pragma once
// A serial port whose far end is a script on the virtual loop: answers at
// given delays after a write, split into pieces, with the request's echo or
// noise in front; open/close/write failures on demand; a log of every
// open, close and write with its virtual time.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SerialPort.h"
#include "tests/support/VirtualLoop.h"

namespace velmora::test {

struct ScriptedReply {
  ScriptedReply() = default;
  ScriptedReply(Bytes answer, int delay = 30, int pieceCount = 1, int gapMs = 2)
      : bytes(std::move(answer)), delayMs(delay), pieces(pieceCount), pieceGapMs(gapMs) {}
  Bytes bytes;
  int delayMs = 30;       // from the write to the first piece
  int pieces = 1;         // split into this many received-data events
  int pieceGapMs = 2;     // between pieces
  bool echoFirst = false; // a two-wire converter echoes the request first
  Bytes noiseFirst;       // stray bytes before the answer
};

class ScriptedPort : public SerialPort {
 public:
  explicit ScriptedPort(VirtualLoop& loop) : loop_(loop) { stampsTraffic_ = true; }
  // The port's time stamp at virtual time ms: 2027-01-04 00:00:00.000 plus
  // ms, apart from the window's fixed clock, so a test sees whose stamp a
  // frame carries.
  static LocalDateTime stampAt(long long ms) {
    const long long s = ms / 1000;
    return {2027, 1, 4, static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
            static_cast<int>(ms % 1000)};
  }

  std::vector<std::string> listPorts() override;
  void setPort(const std::string& name) override {
    if (open_ && name != name_) ++renamesWhileOpen;
    name_ = name;
  }
  std::string port() const override { return name_; }
  void setBaudRate(int baud) override { settings_.baudRate = baud; }
  void setDataBits(int bits) override { settings_.dataBits = bits; }
  void setStopBits(int bits) override { settings_.stopBits = bits; }
  void setParity(Parity p) override { settings_.parity = p; }
  void setParityCheck(bool on) override { settings_.parityCheck = on; }
  void setParityReplace(bool on) override { settings_.parityReplace = on; }
  LineSettings settings() const override { return settings_; }
  void setConnected(bool open) override;
  bool connected() const override { return open_; }
  void write(const Bytes& frame) override;
  Bytes read(int count) override;

  // The next write is answered with this reply (one reply per write, in order).
  void answerNext(ScriptedReply reply) { replies_.push_back(std::move(reply)); }
  // Every write is answered by the function (used when replies_ is empty).
  std::function<std::vector<ScriptedReply>(const Bytes& written)> responder;
  // The device goes away while the port is open: the port closes itself
  // and says so, and cannot be opened until the device returns.
  void lose();
  void comeBack() { gone_ = false; }
  // Bytes arriving at an absolute virtual time, whatever was written.
  void arriveAt(long long atMs, Bytes bytes, int pieces = 1);

  std::vector<std::string> ports{"COM1"};
  bool failList = false;
  int listings = 0;  // calls of listPorts
  bool failOpen = false;
  // What a refused opening says: the operator's reason and the system's text.
  std::string openFailReason, openFailText;
  bool failWrite = false;
  // A real port named anew while open keeps the old device open.
  int renamesWhileOpen = 0;

  struct Event {
    long long at;
    std::string what;  // "open", "close", "write"
    Bytes bytes;
  };
  std::vector<Event> log;
  std::vector<Bytes> writes() const;

 private:
  void deliver(long long at, Bytes bytes, int pieces, int gapMs);

  VirtualLoop& loop_;
  std::string name_ = "COM1";
  LineSettings settings_;
  bool open_ = false;
  bool gone_ = false;
  std::deque<ScriptedReply> replies_;
  Bytes rx_;
};

}  // namespace velmora::test
