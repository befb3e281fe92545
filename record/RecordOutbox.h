#pragma once
// Sends the local record on to a plant's server, from its own thread.
#include <functional>
#include <string>
#include <vector>

namespace velmora {

inline constexpr const char* kRecordServerUnreachable = "记录服务器无法连接";
// The beginnings of the outbox's notices, which go on with the record's
// number and the server's reason.
inline constexpr const char* kRecordServerRefused = "记录服务器拒收记录";
inline constexpr const char* kRecordServerConflict = "记录服务器上已有不同的同号记录";
inline constexpr const char* kRecordServerResent = "记录服务器缺少记录";
inline constexpr const char* kRecordServerError = "记录服务器出错";
// A record file set aside (found unusable) could not be read to its end:
// its records not yet sent stay in it, the new file's go on.
inline constexpr const char* kRecordOldFileUnsent = "已另存的生产记录文件无法读完，其未发送的记录留在该文件中";

// What the outbox has to tell the operator (the status bar).
struct OutboxNotice {
  enum class Kind {
    Refused,      // the server refused a record's content: set aside, the others go on
    Conflict,     // the server holds another record under a record's key: set aside
    Resent,       // the server lacked records it had taken before: sent again
    ServerError,  // the server refused the requests themselves; tried again
  };
  Kind kind;
  std::string text;
};

// Every notice and every loss of the server, as one line, as they happen;
// called from the outbox's thread (the programs write it to standard error).
using OutboxReport = std::function<void(const std::string&)>;

class RecordOutbox {
 public:
  virtual ~RecordOutbox() = default;
  // The server cannot be reached (or does not answer); the outbox keeps
  // the records and tries again.
  virtual bool unreachable() const = 0;
  // The notices since the last call, oldest first.
  virtual std::vector<OutboxNotice> takeNotices() = 0;
};

}  // namespace velmora
