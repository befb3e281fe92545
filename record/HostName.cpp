/*
 * Asks the operating system for the computer's name and falls back to "station" when the call
 * fails.
 */
#include "record/HostName.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WideText_win.h"
#else
#include <unistd.h>
#endif

namespace velmora {

std::string hostName() {
#ifdef _WIN32
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "station";
  // On success, size has become the length without the terminator.
  return wideToUtf8(std::wstring(name, size));
#else
  char name[256] = {};
  // One byte is held back so that a truncated name still ends in a zero.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "station";
  return name;
#endif
}

}  // namespace velmora
