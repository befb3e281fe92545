/*
 * Asks the operating system for the volume and file numbers behind a path, by an open handle on
 * Windows and by stat elsewhere.
 */
#include "record/RecordFileIdentity.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WideText_win.h"
#else
#include <sys/stat.h>
#endif

namespace velmora {

RecordFileIdentity recordFileIdentity(const std::string& path) {
  RecordFileIdentity id;
#ifdef _WIN32
  // Opened for its attributes only, sharing everything: no writer or reader is held up.
  HANDLE h = CreateFileW(utf8ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info)) {
    id.exists = true;
    id.volume = info.dwVolumeSerialNumber;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined: high 1 and low 2
    // give 0x100000002.
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
#else
  struct stat st {};
  // Any failure, a denied folder as much as a missing file, leaves exists false; two such results
  // compare equal.
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
#endif
  return id;
}

}  // namespace velmora
