#pragma once
// A reader of the record file that holds it open only while it reads: each
// read opens its own connection and closes it right after. The station
// renames a file it finds unusable and makes a new one under its name, and
// Windows renames no file that is open (SQLite opens its files without
// delete sharing), so no reader may keep the file between its reads. What
// the reader keeps is which file it reads (RecordFileIdentity): a read
// finds whether another file has taken the name since.
#include <functional>
#include <string>

#include "record/RecordFileIdentity.h"

namespace velmora {

class RecordDatabase;

class RecordFileReader {
 public:
  enum class Look {
    TheFileTaken,  // the file read before (none yet: the file the path names now)
    TheFileNow,    // the file the path names now, which becomes the one taken
  };
  enum class Result {
    Read,     // read, on a connection now closed
    Changed,    // another file has the name: nothing read, nothing taken
    NotOpened,  // no file under the path, or none that is a record
    Failed,     // the read failed (RecordError) part way
  };

  explicit RecordFileReader(std::string path);

  // Runs read on a connection of its own to the file, closed when it returns.
  Result read(const std::function<void(RecordDatabase&)>& read, Look look = Look::TheFileTaken);
  // The next read takes the file the path names then.
  void forget() { taken_ = false; }
  bool taken() const { return taken_; }
  const std::string& path() const { return path_; }

 private:
  const std::string path_;
  bool taken_ = false;
  RecordFileIdentity file_;  // the file taken
};

}  // namespace velmora
