/*
 * Plays a switchable node: bytes go through the request reader, and a complete request for this
 * node or for broadcast changes the output state or the address. The changed state lives in
 * address_ and open_, while config_ keeps the starting values.
 */
#include "sim/internal/TestRigNode.h"

#include <stdexcept>

namespace velmora::sim {

TestRigNode::TestRigNode(TestRigNodeConfig config) : config_(std::move(config)) {
  const auto address = addressFromText(config_.address);
  if (!address) throw std::invalid_argument("node address must be 8 hex digits: " + config_.address);
  address_ = *address;
  open_ = config_.open;
}

std::optional<SimReply> TestRigNode::hear(std::uint8_t byte) {
  const auto request = reader_.push(byte);
  if (!request) return std::nullopt;
  const bool broadcast = request->address == kBroadcastAddress;
  if (!broadcast && request->address != address_) return std::nullopt;

  switch (request->command) {
    case cmd::NodeOpen:
      open_ = true;
      break;
    case cmd::NodeClose:
      open_ = false;
      break;
    case cmd::SetAddress:
      for (std::size_t i = 0; i < 4; ++i) address_[i] = request->data[i];
      break;
    default:
      return std::nullopt;
  }
  std::optional<Bytes> answer;
  // address_ may have changed just above, so a new address is acknowledged from the new one, and a
  // broadcast changes the node even when it stays silent.
  if (!broadcast || config_.answersBroadcast) answer = internalAnswer(address_, request->command, {});
  const std::size_t checkAt = answer ? answer->size() - 2 : 0;
  return answerRequest(config_.faults, std::move(answer), checkAt, request->frame, broadcast);
}

}  // namespace velmora::sim
