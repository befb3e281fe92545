// Where the settings file and the history tree go, on real temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/SettingsLocation.h"
#include "tests/store/TempFolder.h"

using namespace velmora;
using namespace velmora::test;

namespace {

namespace fs = std::filesystem;

TEST(SettingsLocation, BesideTheProgramUnderTheSharedName) {
  TempFolder tmp;
  fs::create_directories(tmp / "bin");
  // The settings file does not take its name from the program, so both programs in one folder
  // share it. Neither program exists here: only the path is used.
  for (const char* program : {"velmora", "velmora-headless"}) {
    const SettingsLocation loc = locateSettings(tmp / ("bin/" + std::string(program)), std::nullopt, {});
    EXPECT_EQ(loc.appDir, tmp / "bin/");
    EXPECT_EQ(loc.settingsFile, tmp / "bin/velmora.ini");
    EXPECT_EQ(loc.fallbackReason, "");
  }
}

TEST(SettingsLocation, AHomeBelowAFileCannotBeMadeAndSaysSo) {
  TempFolder tmp;
  { std::ofstream(tmp / "plain"); }
  // "plain" is an ordinary file, so no folder can be made below it.
  const SettingsLocation loc = locateSettings(tmp / "bin/velmora", tmp / "plain/station", {});
  // The system's part of the message is taken from the standard error code and not spelled out,
  // since its wording depends on the platform.
  EXPECT_EQ(loc.folderProblem, "无法建立文件夹" + (tmp / "plain/station") + "：路径中有一项不是文件夹 (" +
                                   std::make_error_code(std::errc::not_a_directory).message() + ")");
  // The counterpart: a folder that can be made leaves the problem empty.
  const SettingsLocation made = locateSettings(tmp / "bin/velmora", tmp / "station", {});
  EXPECT_EQ(made.folderProblem, "");
}

TEST(SettingsLocation, TheHomeFolderIsUsedAndCreatedWhereMissing) {
  TempFolder tmp;
  // Neither station nor home exists, so both levels have to be created. The returned folder ends
  // in a slash, ready for a file name to be added.
  const SettingsLocation loc = locateSettings(tmp / "bin/velmora", tmp / "station/home", {});
  EXPECT_EQ(loc.appDir, tmp / "station/home/");
  EXPECT_EQ(loc.settingsFile, tmp / "station/home/velmora.ini");
  EXPECT_TRUE(fs::is_directory(tmp / "station/home"));
  // The probe leaves nothing behind.
  EXPECT_TRUE(fs::is_empty(tmp / "station/home"));
}

class ReadOnlyProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "opt/velmora");
    // Write permission is taken away only after the folder exists. What remains lets its contents
    // be read but no file be created.
    fs::permissions(tmp / "opt/velmora", fs::perms::owner_read | fs::perms::owner_exec);
    // A skip in SetUp also keeps the test body from running. Where the permission bits have no
    // effect, the folder would count as writable and no fallback would happen.
    if (canCreateFileIn(tmp / "opt/velmora")) GTEST_SKIP() << "this process writes into read-only folders";
  }
  TempFolder tmp;
  ObeyFilePermissions obey;
};

TEST_F(ReadOnlyProgramFolder, FallsBackToXdgConfigHome) {
  // Both user folders are given, so this also shows that the XDG one comes before the home folder.
  const SettingsLocation loc = locateSettings(tmp / "opt/velmora/velmora", std::nullopt, {tmp / "xdg", tmp / "home"});
  EXPECT_EQ(loc.appDir, tmp / "xdg/velmora/");
  EXPECT_EQ(loc.settingsFile, tmp / "xdg/velmora/velmora.ini");
  EXPECT_TRUE(fs::is_directory(tmp / "xdg/velmora"));
  EXPECT_NE(loc.fallbackReason.find(tmp / "opt/velmora"), std::string::npos) << loc.fallbackReason;
}

TEST_F(ReadOnlyProgramFolder, FallsBackToDotConfigWhenXdgIsUnsetOrRelative) {
  // An unset variable arrives as an empty string. A relative path is passed over in the same way,
  // as it would depend on the folder the program was started in.
  for (const std::string xdg : {"", "relative/config"}) {
    const SettingsLocation loc = locateSettings(tmp / "opt/velmora/velmora", std::nullopt, {xdg, tmp / "home"});
    EXPECT_EQ(loc.settingsFile, tmp / "home/.config/velmora/velmora.ini") << xdg;
    EXPECT_TRUE(fs::is_directory(tmp / "home/.config/velmora"));
  }
}

TEST_F(ReadOnlyProgramFolder, AReadOnlyHomeFolderIsStillTheOneUsed) {
  // The operator named it: its settings are read, and the store says that
  // this run's changes cannot be saved there.
  const SettingsLocation loc = locateSettings(tmp / "bin/velmora", tmp / "opt/velmora", {tmp / "xdg", ""});
  EXPECT_EQ(loc.settingsFile, tmp / "opt/velmora/velmora.ini");
  EXPECT_EQ(loc.fallbackReason, "");
  // A folder named by the operator rules out the fallback, so nothing may be created there.
  EXPECT_FALSE(fs::exists(tmp / "xdg"));
}

TEST_F(ReadOnlyProgramFolder, AHomeFolderThatCannotBeMadeSaysTheRealCause) {
  // The parent folder is read-only, so creating the folder fails for lack of permission, and the
  // message has to give that cause and not the one for a file in the path.
  const SettingsLocation loc = locateSettings(tmp / "bin/velmora", tmp / "opt/velmora/station", {tmp / "xdg", ""});
  EXPECT_EQ(loc.folderProblem, "无法建立文件夹" + (tmp / "opt/velmora/station") + "：没有权限 (" +
                                   std::make_error_code(std::errc::permission_denied).message() + ")");
}

TEST_F(ReadOnlyProgramFolder, WithoutAnyUserFolderStaysAndSaysWhy) {
  // With no user folder to turn to, the location stays beside the program although nothing can be
  // written there, and the reason must not be empty.
  const SettingsLocation loc = locateSettings(tmp / "opt/velmora/velmora", std::nullopt, {"", ""});
  EXPECT_EQ(loc.settingsFile, tmp / "opt/velmora/velmora.ini");
  EXPECT_NE(loc.fallbackReason, "");
}

#ifndef _WIN32
// Root may write anywhere, but a folder whose permission bits close it is
// not for the station to fill.
TEST(SettingsLocation, AFolderClosedByItsBitsIsNotWritableEvenForRoot) {
  TempFolder tmp;
  fs::create_directories(tmp / "closed");
  fs::permissions(tmp / "closed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root can create a file here despite the bits, so trying to create one is not enough; the
  // permission bits have to be looked at as well.
  EXPECT_FALSE(folderIsWritable(tmp / "closed"));
  EXPECT_TRUE(folderIsWritable(tmp.path()));
  const SettingsLocation loc = locateSettings(tmp / "closed/velmora", std::nullopt, {tmp / "xdg", ""});
  EXPECT_EQ(loc.settingsFile, tmp / "xdg/velmora/velmora.ini");
  EXPECT_TRUE(fs::is_empty(tmp / "closed"));
}

// Installed by a package: the files go to the per-user folder, whoever runs
// the program, and nothing is created beside it (not even a probe).
TEST(SettingsLocation, AProgramInASystemFolderKeepsItsFilesInThePerUserFolder) {
  // No list of system folders is passed, so the built-in one applies. It has to cover /usr, with
  // /usr/local below it, and /opt.
  for (const std::string program : {"/usr/bin/velmora", "/usr/local/bin/velmora-cli", "/opt/velmora/bin/velmora"}) {
    TempFolder tmp;
    const SettingsLocation loc = locateSettings(program, std::nullopt, {tmp / "xdg", ""});
    EXPECT_EQ(loc.settingsFile, tmp / "xdg/velmora/velmora.ini") << program;
    EXPECT_EQ(loc.appDir, tmp / "xdg/velmora/");
    EXPECT_NE(loc.fallbackReason.find("system folder"), std::string::npos) << loc.fallbackReason;
  }
  // The same for a writable folder named as a system folder, which the
  // probe alone would have taken.
  TempFolder tmp;
  fs::create_directories(tmp / "usr/bin");
  const SettingsLocation loc =
      locateSettings(tmp / "usr/bin/velmora", std::nullopt, {tmp / "xdg", ""}, {"/nowhere", tmp / "usr/"});
  EXPECT_EQ(loc.settingsFile, tmp / "xdg/velmora/velmora.ini");
  EXPECT_TRUE(fs::is_empty(tmp / "usr/bin"));
  // --home still wins.
  EXPECT_EQ(locateSettings(tmp / "usr/bin/velmora", tmp / "h", {tmp / "xdg", ""}, {tmp / "usr"}).appDir, tmp / "h/");
}
#endif

TEST(SettingsLocation, IsInsideFolderComparesWholeParts) {
  struct Case {
    const char* folder;
    const char* root;
    bool inside;
  };
  // "/usrlocal/bin" begins with the letters of "/usr" but its first part is another name, so it is
  // outside. "/opt/../home/op" is resolved to "/home/op" before comparing. An empty root contains
  // nothing, or it would make every folder a system folder.
  for (const Case& c : {Case{"/usr/bin", "/usr", true}, Case{"/usr", "/usr", true}, Case{"/usr/bin", "/usr/", true},
                        Case{"/usr/local/bin", "/usr", true}, Case{"/usrlocal/bin", "/usr", false},
                        Case{"/opt/../home/op", "/opt", false}, Case{"/home/op/usr/bin", "/usr", false},
                        Case{"/home/op", "", false}}) {
    EXPECT_EQ(isInsideFolder(c.folder, {c.root}), c.inside) << c.folder << " in " << c.root;
  }
}

}  // namespace
