// The settings store on its own: INI mode over the in-memory INI layer,
// registry mode over the in-memory registry, error reporting.
#include <gtest/gtest.h>

#include "platform/StationError.h"
#include "store/KorvRegini.h"
#include "tests/support/Doubles.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The handle of HKEY_LOCAL_MACHINE. The in-memory registry files its keys by root handle and path.
// openRegistry() sets no root, so its tests also rely on this being the store's default.
constexpr std::uint32_t kHklm = 0x80000002u;
const char* const kFile = "/station/velmora.ini";

struct Reported {
  bool isBox;
  std::string message;
};

class StoreTest : public ::testing::Test {
 protected:
  // The store is built from the three doubles above it, and members are initialised in the order
  // of declaration, so it must come after them.
  MemoryIniFactory ini;
  MemoryRegistry registry;
  RecordingDialogs dialogs;
  TKorvRegini store{ini, registry, dialogs};
  std::vector<Reported> reported;

  // Sends later reports to the list instead of the dialogs. Tests call it midway to compare the
  // behaviour without and with a handler.
  void recordErrors() {
    store.OnError = [this](TKorvRegini& sender, bool isBox, const std::string& message) {
      EXPECT_EQ(&sender, &store);
      reported.push_back({isBox, message});
    };
  }
  // A failed ASSERT here leaves only this helper, not the test that called it. The settings come
  // before Open() because that is when the store takes them over.
  void openIni(bool saveNewKey = false) {
    store.SaveToINI = true;
    store.SaveNewKey = saveNewKey;
    store.INIFile = kFile;
    store.Open();
    ASSERT_TRUE(store.IsOpen());
  }
  void openRegistry() {
    store.SaveToINI = false;
    store.RegPath = "HARDWARE\\DEVICEMAP";
    store.Open();
    ASSERT_TRUE(store.IsOpen());
  }
  // Looking a key up creates it if it is absent, so tests that check for a missing key ask
  // registry.keys directly.
  std::map<std::string, std::string>& regKey(const std::string& path, std::uint32_t root = kHklm) {
    return registry.keys[{root, path}];
  }
};

// Blanks around a number are ignored. Hex digits fill 32 bits, so $FFFFFFFF reads as -1, while the
// nine digits of $100000000 no longer fit and give the default. The same goes for a decimal beyond
// the int range, a prefix or sign without digits, and trailing letters. The lowest int is written
// as a subtraction because 2147483648 is itself no int.
TEST_F(StoreTest, IniIntegersAcceptDecimalAndBothHexFormsAndReadOthersAsTheDefault) {
  struct Case {
    const char* stored;
    int expected;
  } cases[] = {
      {"12", 12},          {" 12 ", 12},           {"-7", -7},        {"$1F", 31},
      {"0x1F", 31},        {"0X1f", 31},           {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},            {"2147483648", 99}, {"$100000000", 99},
      {"99999999999999999999999", 99},             {"1.5", 99},       {"abc", 99},
      {"12abc", 99},       {"$", 99},              {"0x", 99},        {"-", 99},
      {"", 99},
  };
  for (const Case& c : cases) {
    // The value is in the file before Open(), and Close() ends the round, so that each case opens
    // the file afresh.
    ini.disk[kFile]["S"]["K"] = c.stored;
    openIni();
    EXPECT_EQ(store.ReadInteger("S", "K", 99), c.expected) << "stored \"" << c.stored << "\"";
    store.Close();
  }
}

// A word is no integer, so "yes" gives whichever default was passed; asking once with true and
// once with false proves that the text itself is not interpreted.
TEST_F(StoreTest, IniBooleansAreIntegersNotZeroAndAnEmptyValueCountsAsAbsent) {
  ini.disk[kFile]["S"] = {{"two", "2"}, {"zero", "0"}, {"word", "yes"}, {"empty", ""}};
  openIni();
  EXPECT_TRUE(store.ReadBool("S", "two", false));
  EXPECT_FALSE(store.ReadBool("S", "zero", true));
  EXPECT_TRUE(store.ReadBool("S", "word", true));
  EXPECT_FALSE(store.ReadBool("S", "word", false));
  EXPECT_TRUE(store.ValueExists("S", "two"));
  EXPECT_FALSE(store.ValueExists("S", "empty"));
  EXPECT_FALSE(store.ValueExists("S", "missing"));
  EXPECT_FALSE(store.ValueExists("Other", "two"));
}

// The write-back compares the result with the default, not whether the key was there. So "bad",
// holding "x", reads as the default 7 and is overwritten with "7", while "other" reads as 6
// against a default of 5 and stays.
TEST_F(StoreTest, SaveNewKeyWritesTheDefaultBackWhenTheResultEqualsIt) {
  ini.disk[kFile]["S"] = {{"same", "5"}, {"other", "6"}, {"bad", "x"}, {"text", "A"}};
  openIni(/*saveNewKey=*/true);
  EXPECT_EQ(store.ReadInteger("S", "missing", 5), 5);
  EXPECT_EQ(store.ReadInteger("S", "other", 5), 6);
  EXPECT_EQ(store.ReadInteger("S", "bad", 7), 7);
  EXPECT_EQ(store.ReadString("S", "text", "a"), "A");  // exact text comparison: no write-back
  EXPECT_EQ(store.ReadString("S", "newText", "dflt"), "dflt");
  EXPECT_FALSE(store.ReadBool("S", "newBool", false));
  // Written values reach the file at Close(), so the file is examined only afterwards.
  store.Close();
  const auto& s = ini.disk[kFile]["S"];
  EXPECT_EQ(s.at("missing"), "5");
  EXPECT_EQ(s.at("other"), "6");
  EXPECT_EQ(s.at("bad"), "7");
  EXPECT_EQ(s.at("text"), "A");
  EXPECT_EQ(s.at("newText"), "dflt");
  EXPECT_EQ(s.at("newBool"), "0");
}

TEST_F(StoreTest, WithoutSaveNewKeyReadsWriteNothing) {
  openIni(/*saveNewKey=*/false);
  EXPECT_EQ(store.ReadInteger("S", "missing", 5), 5);
  store.Close();
  // Closing a store in which nothing was written must not touch the file, or merely reading
  // settings would create one.
  EXPECT_EQ(ini.flushes, 0);
  EXPECT_FALSE(ini.disk.count(kFile));
}

// A name of blanks counts as no name. Afterwards ValueExists() quietly answers false, while reads
// and writes throw, so a caller cannot take a default for a stored setting.
TEST_F(StoreTest, BlankIniFileIsReportedAndTheStoreStaysClosed) {
  store.SaveToINI = true;
  store.INIFile = "   ";
  store.Open();
  EXPECT_FALSE(store.IsOpen());
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].kind, "warning");
  EXPECT_EQ(dialogs.boxes[0].title, "Error");
  EXPECT_EQ(dialogs.boxes[0].text, "INI file does not exist !!");
  EXPECT_FALSE(store.ValueExists("S", "K"));
  EXPECT_THROW(store.ReadInteger("S", "K", 1), StationError);
  EXPECT_THROW(store.WriteString("S", "K", "v"), StationError);
}

// The failed Open() must not leave the earlier file in use, or the write would end up in a file
// the caller has already turned away from.
TEST_F(StoreTest, AFailedOpenAfterAGoodOneStillLeavesTheStoreUnusable) {
  openIni();
  store.INIFile = "";
  recordErrors();
  store.Open();
  EXPECT_FALSE(store.IsOpen());
  EXPECT_THROW(store.WriteInteger("S", "K", 1), StationError);
}

// Neither the file name nor the registry path has been set, so both modes fail to open. The
// handler still learns through isBox that the report would have been shown as a box.
TEST_F(StoreTest, OnErrorReceivesTheReportInsteadOfTheBox) {
  recordErrors();
  store.SaveToINI = true;
  store.Open();
  store.SaveToINI = false;
  store.Open();
  EXPECT_TRUE(dialogs.boxes.empty());
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_TRUE(reported[0].isBox);
  EXPECT_EQ(reported[0].message, "INI file does not exist !!");
  EXPECT_TRUE(reported[1].isBox);
  EXPECT_EQ(reported[1].message, "You must insert a registry string !!");
}

// WriteInteger() succeeds because the file is only written at Close(), which is where the failure
// surfaces. The store is closed even so.
TEST_F(StoreTest, AFileThatCannotBeWrittenFailsAtCloseAndTheStoreIsReleased) {
  ini.failFlush = true;
  openIni();
  store.WriteInteger("S", "K", 1);
  EXPECT_THROW(store.Close(), StationError);
  EXPECT_FALSE(store.IsOpen());
  // With writing possible again, the second exception can only come from the store being closed.
  ini.failFlush = false;
  EXPECT_THROW(store.WriteInteger("S", "K", 2), StationError);
}

TEST_F(StoreTest, TheModeIsLatchedByOpen) {
  openIni();
  store.SaveToINI = false;  // no Open: the INI file is still the one in use
  store.WriteString("S", "K", "v");
  store.Close();
  EXPECT_EQ(ini.disk[kFile]["S"]["K"], "v");
  EXPECT_TRUE(registry.keys.empty());
}

// Open() changes the public RegPath itself, so the second Open() meets a path that already ends in
// a backslash and must leave it alone.
TEST_F(StoreTest, RegistryOpenAppendsTheSeparatorOnce) {
  openRegistry();
  EXPECT_EQ(store.RegPath, "HARDWARE\\DEVICEMAP\\");
  store.Close();
  store.Open();
  EXPECT_EQ(store.RegPath, "HARDWARE\\DEVICEMAP\\");
}

TEST_F(StoreTest, RegistryReadsFindValuesBelowRegPathPlusSection) {
  regKey("HARDWARE\\DEVICEMAP\\SERIALCOMM") = {{"\\Device\\Serial0", "COM1"}, {"n", "$10"}, {"b", "0"}};
  openRegistry();
  EXPECT_TRUE(store.ValueExists("SERIALCOMM", "\\Device\\Serial0"));
  EXPECT_FALSE(store.ValueExists("SERIALCOMM", "\\Device\\Serial1"));
  EXPECT_EQ(store.ReadString("SERIALCOMM", "\\Device\\Serial0", ""), "COM1");
  EXPECT_EQ(store.ReadInteger("SERIALCOMM", "n", 0), 16);
  EXPECT_FALSE(store.ReadBool("SERIALCOMM", "b", true));
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(StoreTest, RegistryReadErrorsGiveTheDefaultAndAreReportedWithoutABox) {
  regKey("HARDWARE\\DEVICEMAP\\S") = {{"empty", ""}, {"word", "abc"}};
  openRegistry();
  // No OnError handler: a report without IsBox shows nothing.
  EXPECT_EQ(store.ReadString("S", "missing", "d"), "d");
  EXPECT_EQ(store.ReadString("S", "empty", "d"), "d");
  EXPECT_EQ(store.ReadInteger("S", "word", 4), 4);
  EXPECT_TRUE(store.ReadBool("S", "missing", true));
  EXPECT_TRUE(dialogs.boxes.empty());

  // The same kinds of failure again, now with a handler. A missing and an empty text give the same
  // message, but a missing integer has one of its own. ReadBool() reads an integer, so a word is
  // reported as a wrong data type there too.
  recordErrors();
  store.ReadString("S", "missing", "d");
  store.ReadString("S", "empty", "d");
  store.ReadInteger("S", "word", 4);
  store.ReadInteger("S", "missing", 4);
  store.ReadBool("S", "word", false);
  ASSERT_EQ(reported.size(), 5u);
  for (const Reported& r : reported) EXPECT_FALSE(r.isBox) << r.message;
  EXPECT_EQ(reported[0].message, "Value not found !!");
  EXPECT_EQ(reported[1].message, "Value not found !!");
  EXPECT_EQ(reported[2].message, "Invalid data type for 'word'");
  EXPECT_EQ(reported[3].message, "Failed to get data for 'missing'");
  EXPECT_EQ(reported[4].message, "Invalid data type for 'word'");
}

// Unlike a failed read, a failed write is reported as a box, and it does not throw. Once the
// handler is set it receives the report, and the number of boxes stays at 1.
TEST_F(StoreTest, RegistryWriteErrorsShowTheErrorWarningBox) {
  registry.failWrites = true;
  openRegistry();
  store.WriteString("S", "K", "v");
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].kind, "warning");
  EXPECT_EQ(dialogs.boxes[0].title, "Error");
  EXPECT_EQ(dialogs.boxes[0].text, "Failed to set data for 'K'");

  recordErrors();
  store.WriteInteger("S", "K", 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reported[0].isBox);
  EXPECT_EQ(dialogs.boxes.size(), 1u);
}

// In registry mode the default is in the key right after the read, with no Close() needed.
TEST_F(StoreTest, RegistryWriteBackWritesTheDefaultIntoTheKey) {
  store.SaveNewKey = true;
  openRegistry();
  EXPECT_EQ(store.ReadInteger("Sec", "n", 3), 3);
  EXPECT_EQ(store.ReadString("Sec", "s", "x"), "x");
  EXPECT_EQ(regKey("HARDWARE\\DEVICEMAP\\Sec").at("n"), "3");
  EXPECT_EQ(regKey("HARDWARE\\DEVICEMAP\\Sec").at("s"), "x");
}

// Open() still succeeds, although the key does not exist. ValueExists() reports nothing, so the
// two reports belong to the read, without a box, and the write, with one.
TEST_F(StoreTest, RegistryWithoutCanCreateFindsNoMissingKey) {
  store.CanCreate = false;
  recordErrors();
  openRegistry();
  EXPECT_FALSE(store.ValueExists("Nowhere", "K"));
  EXPECT_EQ(store.ReadString("Nowhere", "K", "d"), "d");
  store.WriteString("Nowhere", "K", "v");
  EXPECT_FALSE(registry.keys.count({kHklm, "HARDWARE\\DEVICEMAP\\Nowhere"}));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].message, "Value not found !!");
  EXPECT_TRUE(reported[1].isBox);
}

TEST_F(StoreTest, BlankRegPathIsReportedAndNothingIsReadOrWritten) {
  // A key named like the section alone holds "1". If the blank path were simply joined to the
  // section, the read below would return 1 and not the default 9.
  regKey("S") = {{"K", "1"}};
  store.SaveToINI = false;
  store.SaveNewKey = true;
  store.RegPath = " ";
  store.Open();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].title, "Error");
  EXPECT_EQ(dialogs.boxes[0].text, "You must insert a registry string !!");
  EXPECT_FALSE(store.IsOpen());
  EXPECT_FALSE(store.ValueExists("S", "K"));
  EXPECT_EQ(store.ReadInteger("S", "K", 9), 9);
  // The default write-back of that read fails too, and says so.
  EXPECT_EQ(dialogs.boxes.size(), 2u);
  // Only the key prepared above exists, so the failed write-back created none.
  EXPECT_EQ(registry.keys.size(), 1u);
}

// The same path exists under both roots with different text. Changing RootKey on an open store has
// no effect until the next Open(), so the first read still gives "user" and the one after
// reopening gives "machine".
TEST_F(StoreTest, RootKeyIsTakenAtOpen) {
  const std::uint32_t hkcu = 0x80000001u;
  regKey("P\\S", hkcu) = {{"K", "user"}};
  regKey("P\\S", kHklm) = {{"K", "machine"}};
  store.SaveToINI = false;
  store.RegPath = "P";
  store.RootKey = HKeys::kHKEY_CURRENT_USER;
  store.Open();
  store.RootKey = HKeys::kHKEY_LOCAL_MACHINE;
  EXPECT_EQ(store.ReadString("S", "K", ""), "user");
  store.Close();
  store.Open();
  EXPECT_EQ(store.ReadString("S", "K", ""), "machine");
}

// The handles are the ones Windows predefines. They do not simply count up along this list:
// 0x80000004 is left out between the users and the current configuration.
TEST(RootKeyHandle, MapsThePredefinedRoots) {
  EXPECT_EQ(RootKeyHandle(HKeys::kHKEY_CLASSES_ROOT), 0x80000000u);
  EXPECT_EQ(RootKeyHandle(HKeys::kHKEY_CURRENT_USER), 0x80000001u);
  EXPECT_EQ(RootKeyHandle(HKeys::kHKEY_LOCAL_MACHINE), 0x80000002u);
  EXPECT_EQ(RootKeyHandle(HKeys::kHKEY_USERS), 0x80000003u);
  EXPECT_EQ(RootKeyHandle(HKeys::kHKEY_CURRENT_CONFIG), 0x80000005u);
  EXPECT_EQ(RootKeyHandle(HKeys::kHKEY_DYN_DATA), 0x80000006u);
}

}  // namespace
