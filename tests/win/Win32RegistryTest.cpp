// The settings store in registry mode over the real Windows registry: the
// serial-port key the port list reads, and a scratch key of the current
// user for what the store writes. Names and data in Chinese check that
// the wide calls are used.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "store/KorvRegini.h"
#include "store/Win32Registry.h"
#include "tests/support/Doubles.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The first call only measures, the second fills the buffer. Because the length is passed
// explicitly, no terminating zero is counted, and an empty string gives n = 0 and an empty result.
std::wstring wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// The reverse of wide(), with the same measure-then-fill pair. The last two arguments must stay
// null, since CP_UTF8 accepts no default character.
std::string utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Every value of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, listed with the
// registry's own enumeration.
std::map<std::string, std::string> serialCommValues() {
  std::map<std::string, std::string> values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return values;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Counted in characters, and set again on each pass because the call overwrites it with the
    // length of the name it returned.
    DWORD nameSize = 256;
    wchar_t data[256] = {};
    // Counted in bytes and kept one character short of the buffer, so the last zeroed element
    // still ends a string that was stored without its terminator.
    DWORD dataSize = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    // Any failure ends the listing: normally the end of the values, but also a name or data too
    // long for these buffers.
    if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
        ERROR_SUCCESS) {
      break;
    }
    if (type == REG_SZ) values[utf8(std::wstring(name, nameSize))] = utf8(data);
  }
  RegCloseKey(key);
  return values;
}

// Each test gets its own store over the real registry, with the ini files and dialogs replaced by
// doubles. Setup goes through store(), while keyExists() and direct Reg calls check the outcome
// independently of the class under test.
class Registry : public ::testing::Test {
 protected:
  // A key of this process under HKCU\Software, removed afterwards.
  const std::string scratch = "Software\\VelmoraTest" + std::to_string(GetCurrentProcessId());

  // Runs after a failed assertion too. The result is ignored because some tests never create the
  // scratch key.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide(scratch).c_str()); }

  // Points the one shared store at a root and path and opens it. Every call returns the same
  // object, so an earlier reference follows the new settings; a test that switches roots closes
  // the store first.
  TKorvRegini& store(HKeys root, const std::string& regPath) {
    s.RootKey = root;
    s.RegPath = regPath;
    // Collects messages in order, with "box: " in front of those flagged as a box, so tests can
    // compare both text and kind.
    s.OnError = [this](TKorvRegini&, bool isBox, const std::string& message) {
      errors.push_back((isBox ? "box: " : "") + message);
    };
    s.Open();
    return s;
  }

  // Opens for reading only, which never creates the key, so the check cannot disturb what it
  // measures.
  bool keyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  MemoryIniFactory ini;
  RecordingDialogs dialogs;
  Win32Registry registry;
  // Declared after the three doubles it is constructed with, since members are initialised in
  // declaration order.
  TKorvRegini s{ini, registry, dialogs};
  std::vector<std::string> errors;
};

TEST_F(Registry, TheSerialPortKeyReadsAsTheRegistryListsIt) {
  // On a machine without serial ports this is empty and both loops check nothing; the absent-name
  // checks below still run.
  const auto values = serialCommValues();
  TKorvRegini& ports = store(HKeys::kHKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP");
  ports.CanCreate = false;
  for (const auto& [name, port] : values) {
    EXPECT_TRUE(ports.ValueExists("SERIALCOMM", name)) << name;
    EXPECT_EQ(ports.ReadString("SERIALCOMM", name, ""), port) << name;
  }
  // The families' value names compare without regard to case, as the registry does.
  for (const auto& [name, port] : values) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ports.ReadString("SERIALCOMM", upper, ""), port);
  }
  EXPECT_FALSE(ports.ValueExists("SERIALCOMM", "\\Device\\Serial99"));
  EXPECT_EQ(ports.ReadString("SERIALCOMM", "\\Device\\Serial99", "none"), "none");
  // The two lookups of the absent name leave one message in total, and the successful reads before
  // them none.
  EXPECT_EQ(errors, std::vector<std::string>{"Value not found !!"});
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Registry, WrittenValuesReadBackAndAreStoredAsWideText) {
  TKorvRegini& st = store(HKeys::kHKEY_CURRENT_USER, scratch);
  st.WriteString("通讯", "端口名", "串口一");
  st.WriteInteger("通讯", "Baudrate", -3);
  st.WriteBool("通讯", "Even", true);
  EXPECT_EQ(st.ReadString("通讯", "端口名", ""), "串口一");
  EXPECT_EQ(st.ReadInteger("通讯", "Baudrate", 1), -3);
  EXPECT_TRUE(st.ReadBool("通讯", "Even", false));
  EXPECT_TRUE(st.ValueExists("通讯", "端口名"));
  st.Close();
  // The streamed text is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();

  // What another program sees: REG_SZ in UTF-16 with one terminating zero.
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, wide(scratch + "\\通讯").c_str(), wide("端口名").c_str(), RRF_RT_ANY,
                         &type, data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(data), wide("串口一"));
  // Three characters and the zero make 4 * 2 = 8 bytes.
  EXPECT_EQ(size, (wide("串口一").size() + 1) * sizeof(wchar_t));
}

TEST_F(Registry, TheRootKeySelectsTheHive) {
  store(HKeys::kHKEY_CURRENT_USER, scratch).WriteString("Comm", "Port", "COM7");
  s.Close();
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, scratch + "\\Comm"));
  // The same path below another root is another key.
  TKorvRegini& machine = store(HKeys::kHKEY_LOCAL_MACHINE, scratch);
  machine.CanCreate = false;
  EXPECT_FALSE(machine.ValueExists("Comm", "Port"));
  EXPECT_EQ(machine.ReadString("Comm", "Port", "none"), "none");
  // The two lookups above must not have created the key they looked for.
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, scratch));
}

TEST_F(Registry, KeysAreCreatedOnlyWhenTheStoreMayCreateThem) {
  TKorvRegini& st = store(HKeys::kHKEY_CURRENT_USER, scratch);
  st.CanCreate = false;
  EXPECT_EQ(st.ReadInteger("Missing", "Time", 2), 2);
  st.WriteInteger("Missing", "Time", 5);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, scratch + "\\Missing"));
  // An assertion that stops the test, because the next lines index both entries.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Failed to get data for 'Time'");
  // rfind with position 0 matches only at the start, so the rest of the message is left open.
  EXPECT_EQ(errors[1].rfind("box: Failed to open registry key", 0), 0u) << errors[1];

  st.CanCreate = true;
  EXPECT_FALSE(st.ValueExists("Created", "Time"));  // creates the key, not the value
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, scratch + "\\Created"));
  st.WriteInteger("Created", "Time", 5);
  EXPECT_EQ(st.ReadInteger("Created", "Time", 2), 5);
}

TEST_F(Registry, NumbersStoredByOtherProgramsReadAsNumbers) {
  HKEY key = nullptr;
  // Also creates the missing scratch key above Comm; TearDown removes both.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(scratch + "\\Comm").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD nine = 9;
  const DWORD minusOne = 0xFFFFFFFFu;
  const wchar_t unterminated[] = {L'4', L'2'};  // a REG_SZ written without its zero
  const BYTE blob[] = {1, 2, 3};
  RegSetValueExW(key, L"Baudrate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nine), sizeof nine);
  RegSetValueExW(key, L"PortIndex", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minusOne), sizeof minusOne);
  RegSetValueExW(key, L"Time", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), sizeof unterminated);
  RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof blob);
  RegCloseKey(key);

  TKorvRegini& st = store(HKeys::kHKEY_CURRENT_USER, scratch);
  // Each default differs from the stored number, so a read that fell back to it would fail here.
  // The DWORD 0xFFFFFFFF comes back as the signed -1.
  EXPECT_EQ(st.ReadInteger("Comm", "Baudrate", 1), 9);
  EXPECT_EQ(st.ReadInteger("Comm", "PortIndex", 0), -1);
  EXPECT_EQ(st.ReadInteger("Comm", "Time", 2), 42);
  EXPECT_EQ(st.ReadString("Comm", "Time", ""), "42");
  // A value of another type is an error that reads as the default.
  EXPECT_EQ(st.ReadInteger("Comm", "Blob", 7), 7);
  // Existence does not depend on the type, and this call adds no second message.
  EXPECT_TRUE(st.ValueExists("Comm", "Blob"));
  EXPECT_EQ(errors, std::vector<std::string>{"Failed to get data for 'Blob'"});
}

}  // namespace
