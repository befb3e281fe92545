#pragma once
// One connection to the plant's server, driven without blocking: every wait
// on the network also watches a stop descriptor and a deadline, so that the
// outbox can leave within moments whatever the server does. A request still
// running when the link closes is cancelled (PQcancel, given a second).
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velmora {

struct ServerReply {
  enum class Failure {
    None,
    Stopped,  // the stop descriptor became readable
    Lost,     // no connection, no answer in time, or the server went away
    Server,   // the server refused the request itself (a missing table, rights)
    Row,      // the server refused the row's content (class 22, 23 or 54)
  };
  Failure failure = Failure::None;
  std::string message;  // one line
  std::string sqlstate;
  std::shared_ptr<pg_result> result;  // the last result of the request

  bool ok() const { return failure == Failure::None; }
  int rows() const;
  std::string value(int row, int col) const;
};

class ServerLink {
 public:
  // The options libpq gets unless the site's connection string names them.
  static constexpr const char* kDefaults[][2] = {
      {"connect_timeout", "10"},       // seconds
      {"keepalives", "1"},             {"keepalives_idle", "30"},
      {"keepalives_interval", "10"},   {"keepalives_count", "3"},
      {"tcp_user_timeout", "30000"},   // ms of unacknowledged data
  };
  // Set on the server when neither the site nor the server sets one.
  static constexpr const char* kStatementTimeout = "15s";

  explicit ServerLink(int stopFd) : stopFd_(stopFd) {}
  ~ServerLink() { close(); }
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  bool connected() const { return conn_ != nullptr; }
  // applicationName: what the server's pg_stat_activity shows for this link.
  ServerReply connect(const std::string& conninfo, const std::string& applicationName);
  ServerReply exec(const std::string& sql, int timeoutMs);
  ServerReply prepare(const std::string& name, const std::string& sql, int params, int timeoutMs);
  ServerReply execPrepared(const std::string& name, const std::vector<std::string>& params, int timeoutMs);
  void close();

 private:
  enum class Io { Ready, Stopped, TimedOut };
  Io waitFor(bool write, long long deadlineMs);
  ServerReply collect(int timeoutMs);
  ServerReply lost(const std::string& why);
  void cancelInFlight();

  int stopFd_;
  pg_conn* conn_ = nullptr;
  bool busy_ = false;  // a request is out and its results are not all read
};

}  // namespace velmora
