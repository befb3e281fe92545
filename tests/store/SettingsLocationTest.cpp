// Where the settings file and the history tree go, on real temporary folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/SettingsLocation.h"
#include "tests/store/TempFolder.h"

using namespace velmora;
using namespace velmora::test;

namespace {

namespace fs = std::filesystem;

TEST(SettingsLocation, BesideTheProgramUnderTheSharedName) {
  TempFolder tmp;
  fs::create_directories(tmp / "bin");
  for (const char* program : {"velmora", "velmora-headless"}) {
    const SettingsLocation loc = locateSettings(tmp / ("bin/" + std::string(program)), std::nullopt, {});
    EXPECT_EQ(loc.appDir, tmp / "bin/");
    EXPECT_EQ(loc.settingsFile, tmp / "bin/velmora.ini");
    EXPECT_EQ(loc.fallbackReason, "");
  }
}

TEST(SettingsLocation, TheHomeFolderIsUsedAndCreatedWhereMissing) {
  TempFolder tmp;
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
    fs::permissions(tmp / "opt/velmora", fs::perms::owner_read | fs::perms::owner_exec);
    if (canCreateFileIn(tmp / "opt/velmora")) GTEST_SKIP() << "this process writes into read-only folders";
  }
  TempFolder tmp;
  ObeyFilePermissions obey;
};

TEST_F(ReadOnlyProgramFolder, FallsBackToXdgConfigHome) {
  const SettingsLocation loc = locateSettings(tmp / "opt/velmora/velmora", std::nullopt, {tmp / "xdg", tmp / "home"});
  EXPECT_EQ(loc.appDir, tmp / "xdg/velmora/");
  EXPECT_EQ(loc.settingsFile, tmp / "xdg/velmora/velmora.ini");
  EXPECT_TRUE(fs::is_directory(tmp / "xdg/velmora"));
  EXPECT_NE(loc.fallbackReason.find(tmp / "opt/velmora"), std::string::npos) << loc.fallbackReason;
}

TEST_F(ReadOnlyProgramFolder, FallsBackToDotConfigWhenXdgIsUnsetOrRelative) {
  for (const std::string xdg : {"", "relative/config"}) {
    const SettingsLocation loc = locateSettings(tmp / "opt/velmora/velmora", std::nullopt, {xdg, tmp / "home"});
    EXPECT_EQ(loc.settingsFile, tmp / "home/.config/velmora/velmora.ini") << xdg;
    EXPECT_TRUE(fs::is_directory(tmp / "home/.config/velmora"));
  }
}

TEST_F(ReadOnlyProgramFolder, AReadOnlyHomeFolderFallsBackToo) {
  const SettingsLocation loc = locateSettings(tmp / "bin/velmora", tmp / "opt/velmora", {tmp / "xdg", ""});
  EXPECT_EQ(loc.settingsFile, tmp / "xdg/velmora/velmora.ini");
}

TEST_F(ReadOnlyProgramFolder, WithoutAnyUserFolderStaysAndSaysWhy) {
  const SettingsLocation loc = locateSettings(tmp / "opt/velmora/velmora", std::nullopt, {"", ""});
  EXPECT_EQ(loc.settingsFile, tmp / "opt/velmora/velmora.ini");
  EXPECT_NE(loc.fallbackReason, "");
}

}  // namespace
