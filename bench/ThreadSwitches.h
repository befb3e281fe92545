#pragma once
// Context switches of a process's threads so far, from /proc (Linux): each
// is a thread going to sleep or being put aside, so their rate is the
// threads' wake-up rate. The record's threads are known by their names
// ("velmora-record", the writer; "velmora-sync", its syncer).
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace velmora::bench {

// The ids of the threads of a process ("self": this one).
inline std::set<long> threadIds(const std::string& pid = "self") {
  std::set<long> ids;
  DIR* dir = opendir(("/proc/" + pid + "/task").c_str());
  if (!dir) return ids;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ids.insert(std::atol(e->d_name));
  }
  closedir(dir);
  return ids;
}

inline std::string threadName(long tid, const std::string& pid = "self") {
  std::ifstream comm("/proc/" + pid + "/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Voluntary and involuntary context switches of the threads so far.
inline long contextSwitches(const std::set<long>& tids, const std::string& pid = "self") {
  long total = 0;
  for (const long tid : tids) {
    std::ifstream status("/proc/" + pid + "/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("voluntary_ctxt_switches:") != std::string::npos) {
        total += std::atol(line.substr(line.find(':') + 1).c_str());
      }
    }
  }
  return total;
}

// Of the threads named name, or of every thread when name is empty.
inline long contextSwitches(const std::string& pid, const std::string& name = "") {
  std::set<long> tids;
  for (const long tid : threadIds(pid)) {
    if (name.empty() || threadName(tid, pid) == name) tids.insert(tid);
  }
  return contextSwitches(tids, pid);
}

}  // namespace velmora::bench
