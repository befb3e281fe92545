#pragma once
// Sends the local record on to a plant's server, from its own thread.
namespace velmora {

class RecordOutbox {
 public:
  virtual ~RecordOutbox() = default;
  // The server could not be reached or refused the records; the outbox
  // keeps them and tries again.
  virtual bool unreachable() const = 0;
};

}  // namespace velmora
