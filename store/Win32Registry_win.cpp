/*
 * Each registry operation here opens the key afresh, does its one piece of work and lets the
 * handle close on return, so calls share no state. A key that cannot be opened or a value that
 * cannot be read comes back as false or nothing, while a failed write throws StationError with the
 * system's own message. Writing opens an existing key only, so a new key must first be made
 * through openKey with create set.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/StationError.h"
#include "platform/WideText_win.h"
#include "store/Win32Registry.h"

namespace velmora {

namespace {

// The predefined root handles are 32-bit values sign-extended to a pointer
// (HKEY_LOCAL_MACHINE is FFFFFFFF80000002H in a 64-bit program).
HKEY rootOf(std::uint32_t handle) {
  // The signed LONG step copies the top bit upwards; widening the unsigned 80000002H directly
  // would fill the upper half with zeros.
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(handle)));
}

// The store joins its path and section with "\"; the registry wants no
// separator at either end.
std::wstring keyName(const std::string& keyPath) {
  // The name is the half-open range [begin, end): "\A\B\" becomes "A\B", and a path of separators
  // alone becomes empty.
  std::size_t begin = 0;
  std::size_t end = keyPath.size();
  while (begin < end && keyPath[begin] == '\\') ++begin;
  while (end > begin && keyPath[end - 1] == '\\') --end;
  return utf8ToWide(keyPath.substr(begin, end - begin));
}

// Owns at most one open handle and closes it when it goes out of scope. Copying is forbidden
// because two owners would close the same handle twice.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // Call this once per object, since h_ is overwritten without closing an earlier handle. Creation
  // is tried only when the key is not found; a refusal of access is returned as it is.
  LONG open(std::uint32_t root, const std::string& path, REGSAM access, bool create) {
    const std::wstring name = keyName(path);
    LONG rc = RegOpenKeyExW(rootOf(root), name.c_str(), 0, access, &h_);
    if (rc == ERROR_FILE_NOT_FOUND && create) {
      rc = RegCreateKeyExW(rootOf(root), name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &h_,
                           nullptr);
    }
    // Keeps the destructor from closing a handle that was never opened.
    if (rc != ERROR_SUCCESS) h_ = nullptr;
    return rc;
  }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

std::string systemMessage(LONG code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores a pointer in text, hence the cast, and LocalFree must
  // release it. Inserts are ignored because no arguments are passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return wideToUtf8(message);
}

}  // namespace

bool Win32Registry::openKey(std::uint32_t root, const std::string& keyPath, bool create) {
  Key key;
  return key.open(root, keyPath, KEY_READ, create) == ERROR_SUCCESS;
}

bool Win32Registry::valueExists(std::uint32_t root, const std::string& keyPath, const std::string& name) {
  Key key;
  if (key.open(root, keyPath, KEY_QUERY_VALUE, false) != ERROR_SUCCESS) return false;
  return RegQueryValueExW(key.get(), utf8ToWide(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::string> Win32Registry::readValue(std::uint32_t root, const std::string& keyPath,
                                                    const std::string& name) {
  Key key;
  if (key.open(root, keyPath, KEY_QUERY_VALUE, false) != ERROR_SUCCESS) return std::nullopt;
  const std::wstring valueName = utf8ToWide(name);
  std::vector<BYTE> data(64);
  DWORD type = 0;
  LONG rc = ERROR_MORE_DATA;
  // The value may grow between asking its size and reading it.
  for (int attempt = 0; attempt < 8 && rc == ERROR_MORE_DATA; ++attempt) {
    // The call overwrites size, so each attempt sets it again. A 100-byte text fails at 64, grows
    // the buffer to 102, then is read and cut to 100.
    DWORD size = static_cast<DWORD>(data.size());
    rc = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
    } else if (rc == ERROR_SUCCESS) {
      data.resize(size);
    }
  }
  if (rc != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // The stored size counts the terminating zero, when the writer put one.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return wideToUtf8(text);
  }
  // FFFFFFFFH reads as "-1".
  if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
    DWORD v = 0;
    std::memcpy(&v, data.data(), sizeof v);
    return std::to_string(static_cast<std::int32_t>(v));
  }
  return std::nullopt;
}

void Win32Registry::writeValue(std::uint32_t root, const std::string& keyPath, const std::string& name,
                               const std::string& value) {
  Key key;
  if (const LONG rc = key.open(root, keyPath, KEY_SET_VALUE, false); rc != ERROR_SUCCESS) {
    throw StationError("Failed to open registry key " + keyPath + ": " + systemMessage(rc));
  }
  const std::wstring data = utf8ToWide(value);
  // The size is in bytes and counts the terminating zero: "COM3" takes (4 + 1) * 2 = 10.
  const LONG rc = RegSetValueExW(key.get(), utf8ToWide(name).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) throw StationError("Failed to set data for '" + name + "': " + systemMessage(rc));
}

}  // namespace velmora
