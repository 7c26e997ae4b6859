/*
 * Checks how stored Mac-style paths are turned into places on this system, inside the test
 * environment's home folder. Absolute paths go under a root folder, the user's preferences into
 * the configuration folder, and other "~" paths under home. The later tests change environment
 * variables to see where the root and configuration folders come from, and the last one follows a
 * bundled file to its user copy.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using foundation::PathError;
using foundation::Paths;

namespace {
const fs::path& home() { return kavro::test::TestEnvironment::home(); }
}  // namespace

TEST(Paths, MapsTheOriginalSystemsPaths) {
  const fs::path root = home() / "root", config = home() / "config" / "kavro";
  // The rows cover each rule: preferences lose their "~/Library/Preferences" prefix, a bare folder
  // maps like a file in it, and a relative path comes back unchanged.
  const struct {
    std::string stored;
    fs::path expected;
  } cases[] = {
      {"/Applications/tovaCAP.app/Contents/Resources/TovaCAP.rc",
       root / "Applications/tovaCAP.app/Contents/Resources/TovaCAP.rc"},
      {"/Applications/Nuvoma-Skype.app", root / "Applications/Nuvoma-Skype.app"},
      {"/System/Library/Extensions/KAVRO.kext", root / "System/Library/Extensions/KAVRO.kext"},
      {"/Volumes/KAVRO Installer/Setup.pkg", root / "Volumes/KAVRO Installer/Setup.pkg"},
      {"~/Library/Preferences/com.kavro.Control Center.plist", config / "com.kavro.Control Center.plist"},
      {"~/Library/Preferences/loginwindow.plist", config / "loginwindow.plist"},
      {"~/Documents/KAVRO Audio/call.mp3", home() / "Documents/KAVRO Audio/call.mp3"},
      {"~/Documents", home() / "Documents"},
      {"relative/file", "relative/file"},
  };
  for (const auto& c : cases) EXPECT_EQ(Paths::map(c.stored), c.expected) << c.stored;
  EXPECT_EQ(Paths::applicationBundle("tovaCAP"), root / "Applications/tovaCAP.app");
  EXPECT_EQ(Paths::preferencesFile("com.kavro.Control Center"), config / "com.kavro.Control Center.plist");
}

TEST(Paths, RefusesPathsThatLeaveTheirFolder) {
  for (const char* stored : {"/Applications/../../etc/passwd", "/..", "~/../other/.ssh",
                           "~/Library/Preferences/../../../x.plist", "~/Documents/../../x"})
    EXPECT_THROW(Paths::map(stored), PathError) << stored;
  // A domain becomes a single file name in the configuration folder, so an empty one, a dot name
  // or one with a slash is refused, even "a/b", which climbs nowhere.
  for (const char* domain : {"", ".", "..", "../evil", "a/b"})
    EXPECT_THROW(Paths::preferencesFile(domain), PathError) << domain;
  // A name that merely contains dots is an ordinary file name.
  EXPECT_EQ(Paths::map("/Applications/a..b.app"), home() / "root/Applications/a..b.app");
}

TEST(Paths, ConfigurationFolderDefaultsToDotConfig) {
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Paths::configDirectory(), home() / ".config/kavro");
  // A relative value counts as if the variable were unset, so the result is again the default
  // under home.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(Paths::configDirectory(), home() / ".config/kavro");
}

TEST(Paths, RootComesFromTheEnvironmentOrTheBundleExecutable) {
  EXPECT_EQ(Paths::root(), home() / "root");
  // The root is what precedes "Applications/<name>.app/Contents/MacOS/<program>": dropping those
  // five components leaves /opt/k/build/root.
  EXPECT_EQ(Paths::rootForExecutable("/opt/k/build/root/Applications/tovaCAP.app/Contents/MacOS/tovaCAP"),
            fs::path("/opt/k/build/root"));
  // Each path breaks the pattern in one way: no bundle at all, a folder without the .app ending,
  // and a bundle whose parent is not "Applications".
  for (const char* exe : {"/opt/k/build/bin/tovacap", "/opt/k/Applications/tovaCAP/Contents/MacOS/tovaCAP",
                          "/opt/k/Other/tovaCAP.app/Contents/MacOS/tovaCAP"})
    EXPECT_FALSE(Paths::rootForExecutable(exe)) << exe;

  // A test program does not live in a bundle: with the variable unset there is no root.
  unsetenv("KAVRO_ROOT");
  std::string error;
  EXPECT_FALSE(Paths::findRoot(&error));
  EXPECT_NE(error.find("KAVRO_ROOT"), std::string::npos);
  EXPECT_THROW(Paths::map("/Applications/tovaCAP.app"), PathError);
  // Paths of the user do not need the root.
  EXPECT_EQ(Paths::map("~/Documents/x"), home() / "Documents/x");
}

TEST(Paths, WritableResourceIsSeededOnceFromTheBundle) {
  const fs::path bundled = home() / "root/Applications/tovaCAP.app/Contents/Resources/TovaCAP.rc";
  fs::create_directories(bundled.parent_path());
  // The unnamed stream is closed at the end of the statement, so the text is in the file before
  // the next call reads it.
  std::ofstream(bundled) << "shipped";
  const fs::path copy = Paths::writableResource(bundled);
  EXPECT_EQ(copy, home() / "config/kavro/TovaCAP.rc");
  std::ofstream(copy) << "changed by the user";
  std::ofstream(bundled) << "shipped again";
  // The copy already exists, so this call must return its path and leave the user's text alone,
  // even though the bundled file has changed since.
  EXPECT_EQ(Paths::writableResource(bundled), copy);
  std::ifstream in(copy);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "changed by the user");
}
