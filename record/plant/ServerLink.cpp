/*
 * Drives one libpq connection through its asynchronous calls, with every wait on the socket made
 * in waitFor, which also polls the stop descriptor. connect runs the handshake and then sets a
 * statement time-out; exec, prepare and execPrepared only queue a request and leave the flushing
 * and reading to collect. Failures come back in a ServerReply. Stopped and Lost leave the link
 * closed, so the caller must connect again and prepare its statements anew, while after Server or
 * Row the connection can take the next request. busy_ tells close whether a request is still out
 * and has to be cancelled.
 */
#include "record/plant/ServerLink.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

// A steady clock, so setting the system time neither shortens nor stretches a deadline.
long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// libpq ends its messages with a line break, which becomes a space and is then trimmed; null gives
// "".
std::string oneLine(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The first two characters of the SQLSTATE decide: 23505 (duplicate key) is Row, 57014 (statement
// cancelled or timed out) is Lost, 42P01 (no such table) is Server. An empty state also falls
// through to Server.
ServerReply::Failure failureOf(const std::string& sqlstate) {
  const std::string cls = sqlstate.substr(0, 2);
  // Data exceptions, integrity constraints, program limits: this row's content.
  if (cls == "22" || cls == "23" || cls == "54") return ServerReply::Failure::Row;
  // Connection exceptions, operator intervention (shut-down, cancel, time-out).
  if (cls == "08" || cls == "57") return ServerReply::Failure::Lost;
  return ServerReply::Failure::Server;
}

}  // namespace

int ServerReply::rows() const { return result ? PQntuples(result.get()) : 0; }

std::string ServerReply::value(int row, int col) const {
  if (!result || row >= PQntuples(result.get()) || col >= PQnfields(result.get())) return "";
  return PQgetvalue(result.get(), row, col);
}

// The text must already be a copy, as oneLine makes it: close frees the connection that owns
// PQerrorMessage's buffer.
ServerReply ServerLink::lost(const std::string& why) {
  ServerReply r;
  r.failure = ServerReply::Failure::Lost;
  r.message = why;
  close();
  return r;
}

// A negative deadline means no limit. Waits are cut into slices of at most 1000 ms: a deadline
// 2500 ms away polls for 1000, 1000 and 500, then gives TimedOut.
ServerLink::Io ServerLink::waitFor(bool write, long long deadlineMs) {
  for (;;) {
    // The socket is asked for at each wait, because PQconnectPoll may move to another one while it
    // tries a host's next address.
    pollfd fds[2] = {{PQsocket(conn_), static_cast<short>(write ? POLLOUT : POLLIN), 0}, {stopFd_, POLLIN, 0}};
    const long long left = deadlineMs < 0 ? 1000 : deadlineMs - nowMs();
    if (deadlineMs >= 0 && left <= 0) return Io::TimedOut;
    const int n = poll(fds, 2, static_cast<int>(left > 1000 ? 1000 : left));
    if (n < 0) continue;  // a signal
    // Looked at before the socket, so a stop wins even when data is ready.
    if (fds[1].revents) return Io::Stopped;
    // An error or hang-up counts as ready too; the libpq call that follows finds and reports it.
    if (fds[0].revents) return Io::Ready;
  }
}

ServerReply ServerLink::connect(const std::string& conninfo, const std::string& applicationName) {
  close();
  // Ours first, then the site's string (expanded from dbname), which
  // overrides any of ours it names.
  std::vector<const char*> keys, values;
  for (const auto& d : kDefaults) {
    keys.push_back(d[0]);
    values.push_back(d[1]);
  }
  keys.push_back("application_name");
  values.push_back(applicationName.c_str());
  keys.push_back("dbname");
  values.push_back(conninfo.c_str());
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectStartParams(keys.data(), values.data(), 1);
  if (!conn_) return lost("out of memory");
  if (PQstatus(conn_) == CONNECTION_BAD) return lost(oneLine(PQerrorMessage(conn_)));
  // connect_timeout as libpq's blocking connect reads it; 0: no limit.
  long long timeoutS = 0;
  // Read from the connection itself, so a value from the environment or a service file counts as
  // well as one from the string.
  if (PQconninfoOption* options = PQconninfo(conn_)) {
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
      if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val) timeoutS = std::atoll(o->val);
    }
    PQconninfoFree(options);
  }
  // A setting of 1 waits 2 seconds; 0 or less leaves the deadline at -1, and then only the stop or
  // libpq ends the wait.
  if (timeoutS > 0 && timeoutS < 2) timeoutS = 2;
  const long long deadline = timeoutS > 0 ? nowMs() + timeoutS * 1000 : -1;
  // libpq asks for the first wait to be for writing, before PQconnectPoll has been called at all.
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (status != PGRES_POLLING_OK) {
    if (status == PGRES_POLLING_FAILED) return lost(oneLine(PQerrorMessage(conn_)));
    const Io io = waitFor(status == PGRES_POLLING_WRITING, deadline);
    if (io == Io::Stopped) {
      close();
      ServerReply r;
      r.failure = ServerReply::Failure::Stopped;
      return r;
    }
    if (io == Io::TimedOut) return lost("no connection within " + std::to_string(timeoutS) + " s");
    status = PQconnectPoll(conn_);
  }
  // From here on a send may leave part of the request in libpq's buffer, which is why collect
  // flushes before it reads.
  PQsetnonblocking(conn_, 1);
  // The server's notices ("already exists, skipping") are not the operator's.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // A statement time-out unless the site's options, the role or the
  // database already give one.
  return exec(std::string("SELECT set_config('statement_timeout', '") + kStatementTimeout +
                  "', false) WHERE current_setting('statement_timeout') = '0'",
              static_cast<int>(timeoutS > 0 ? timeoutS * 1000 : 30000));
}

ServerReply ServerLink::collect(int timeoutMs) {
  busy_ = true;
  const long long deadline = nowMs() + timeoutMs;
  ServerReply reply;
  // Both ways out close the link: an answer that came later would otherwise be taken for the reply
  // to the next request.
  auto stopOrTimeOut = [&](Io io) {
    if (io == Io::Stopped) {
      close();
      ServerReply r;
      r.failure = ServerReply::Failure::Stopped;
      return r;
    }
    return lost("no answer within " + std::to_string(timeoutMs / 1000) + " s");
  };
  // What is not written yet.
  for (;;) {
    const int f = PQflush(conn_);
    if (f == 0) break;
    if (f < 0) return lost(oneLine(PQerrorMessage(conn_)));
    const Io io = waitFor(true, deadline);
    if (io != Io::Ready) return stopOrTimeOut(io);
    if (!PQconsumeInput(conn_)) return lost(oneLine(PQerrorMessage(conn_)));
  }
  for (;;) {
    // Only while PQisBusy is false can PQgetResult be called without blocking.
    while (!PQisBusy(conn_)) {
      PGresult* r = PQgetResult(conn_);
      // Null marks the end of the request; until it has been read libpq accepts no new one, so the
      // loop goes on even after an error.
      if (!r) {
        busy_ = false;
        // Lost can come from the SQLSTATE alone with the connection still up, as after a statement
        // time-out; closing here keeps Lost and disconnected the same thing.
        if (reply.failure == ServerReply::Failure::Lost) close();
        return reply;
      }
      const ExecStatusType s = PQresultStatus(r);
      if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
        // The last good result wins, but after an error later ones are dropped. PQclear as deleter
        // lets the result outlive the connection.
        if (reply.ok()) reply.result.reset(r, PQclear);
        else PQclear(r);
        continue;
      }
      if (reply.ok()) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        reply.sqlstate = state ? state : "";
        reply.failure = PQstatus(conn_) == CONNECTION_BAD ? ServerReply::Failure::Lost : failureOf(reply.sqlstate);
        reply.message = oneLine(PQresultErrorMessage(r));
        if (reply.message.empty()) reply.message = oneLine(PQerrorMessage(conn_));
      }
      PQclear(r);
      // No further results can be expected, so this replaces even an earlier Row or Server
      // failure; the first error's message stays.
      if (PQstatus(conn_) == CONNECTION_BAD) {
        busy_ = false;
        close();
        reply.failure = ServerReply::Failure::Lost;
        return reply;
      }
    }
    const Io io = waitFor(false, deadline);
    if (io != Io::Ready) return stopOrTimeOut(io);
    if (!PQconsumeInput(conn_)) return lost(oneLine(PQerrorMessage(conn_)));
  }
}

ServerReply ServerLink::exec(const std::string& sql, int timeoutMs) {
  if (!conn_) return lost("not connected");
  if (!PQsendQuery(conn_, sql.c_str())) return lost(oneLine(PQerrorMessage(conn_)));
  return collect(timeoutMs);
}

// No parameter types are given, so the server infers them from the statement.
ServerReply ServerLink::prepare(const std::string& name, const std::string& sql, int params, int timeoutMs) {
  if (!conn_) return lost("not connected");
  if (!PQsendPrepare(conn_, name.c_str(), sql.c_str(), params, nullptr)) return lost(oneLine(PQerrorMessage(conn_)));
  return collect(timeoutMs);
}

// Values travel as text, and an empty string arrives as an empty string, not as NULL.
ServerReply ServerLink::execPrepared(const std::string& name, const std::vector<std::string>& params,
                                     int timeoutMs) {
  if (!conn_) return lost("not connected");
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                           0)) {
    return lost(oneLine(PQerrorMessage(conn_)));
  }
  return collect(timeoutMs);
}

void ServerLink::cancelInFlight() {
  PGcancel* cancel = PQgetCancel(conn_);
  if (!cancel) return;
  // PQcancel waits for the server to take the request, and a stopped
  // server never does: it runs on a thread of its own, which owns what it
  // uses, and is given a second.
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared with the thread, so it still exists if PQcancel returns after the wait below has given
  // up.
  auto wait = std::make_shared<Wait>();
  std::thread([cancel, wait] {
    char why[256];
    PQcancel(cancel, why, sizeof why);
    PQfreeCancel(cancel);
    std::lock_guard lock(wait->m);
    wait->done = true;
    wait->cv.notify_all();
  }).detach();
  std::unique_lock lock(wait->m);
  wait->cv.wait_for(lock, std::chrono::seconds(1), [&] { return wait->done; });
}

void ServerLink::close() {
  if (!conn_) return;
  // Must come before PQfinish, since PQgetCancel copies what it needs from the live connection.
  if (busy_ && PQstatus(conn_) == CONNECTION_OK) cancelInFlight();
  busy_ = false;
  // Non-blocking: the farewell goes into the socket's buffer or not at all.
  PQfinish(conn_);
  conn_ = nullptr;
}

}  // namespace velmora
