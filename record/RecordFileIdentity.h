#pragma once
// Which file a path names now. A record file found unusable is renamed and
// a new one made under its name; a reader that opened the old one keeps it
// open (it reads on, and finds nothing new), so it compares what it opened
// with what the path names and opens the new file when they differ.
#include <cstdint>
#include <string>

namespace velmora {

struct RecordFileIdentity {
  bool exists = false;
  std::uint64_t volume = 0;  // the device or volume
  std::uint64_t file = 0;    // the inode or file index on it
  bool operator==(const RecordFileIdentity&) const = default;
};

// The file at path (UTF-8) now; exists is false when there is none.
RecordFileIdentity recordFileIdentity(const std::string& path);

}  // namespace velmora
