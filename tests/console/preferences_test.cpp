// The console's stored preferences: defaults, the text each value is stored as, values out of
// range, and the login item of this program's own bundle.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/UserProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/workspace/LoginItems.h"

using namespace kite2;
using workspace::LoginItems;

namespace {

foundation::Bundle bundle() { return foundation::Bundle(KITE2_BUNDLE_DIR); }

foundation::UserDefaults defaults() { return foundation::UserDefaults(bundle().bundleIdentifier()); }

std::vector<std::string> loginPaths() {
  std::vector<std::string> paths;
  for (const auto& item : LoginItems::list()) paths.push_back(item.path);
  return paths;
}

std::vector<int> values(const UserProfile& profile) {
  return {profile.f1KeyAction(), profile.f2KeyAction(), profile.f3KeyAction(), profile.ringerStyle(),
          profile.keyToneVolume()};
}

}  // namespace

// Each value is stored as text when it differs from its default and removed when it is set back.
TEST(Preferences, EachChangeIsStoredAsTextAndTheDefaultRemovesTheKey) {
  auto stored = defaults();
  UserProfile profile(bundle());
  EXPECT_EQ(values(profile), (std::vector<int>{0, 1, 3, 0, 1})) << "no stored keys: the defaults";

  struct Case {
    const char* key;
    std::function<void(int)> set;
    int value, defaultValue;
  };
  const std::vector<Case> cases = {
      {"KeyF1Action", [&](int v) { profile.setF1KeyAction(v); }, 4, 0},
      {"KeyF2Action", [&](int v) { profile.setF2KeyAction(v); }, 2, 1},
      {"KeyF3Action", [&](int v) { profile.setF3KeyAction(v); }, 0, 3},
      {"KeyRingerStyle", [&](int v) { profile.setRingerStyle(v); }, 10, 0},
      {"KeyToneVolume", [&](int v) { profile.setKeyToneVolume(uint8_t(v)); }, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    c.set(c.value);
    EXPECT_EQ(stored.objectForKey(c.key), foundation::Value(std::to_string(c.value)));
    c.set(c.defaultValue);
    EXPECT_TRUE(stored.objectForKey(c.key).isNull());
    c.set(c.value);
  }
  profile.setRedialHandle("echo123");
  EXPECT_EQ(stored.objectForKey("KeyRedialHandle"), foundation::Value("echo123"));

  // A new profile reads back what was stored.
  UserProfile again(bundle());
  EXPECT_EQ(values(again), (std::vector<int>{4, 2, 0, 10, 2}));
  EXPECT_EQ(again.redialHandle(), "echo123");
  again.setRedialHandle(std::nullopt);
  EXPECT_TRUE(stored.objectForKey("KeyRedialHandle").isNull());
}

// Stored values out of range (another version, a hand edit) read as the nearest valid value, so no
// function key, ring style or key tone outside the known ones reaches the handset; values set out
// of range are ignored.
TEST(Preferences, ValuesOutOfRangeAreKeptInRange) {
  auto stored = defaults();
  stored.setObject("9", "KeyF1Action");
  stored.setObject("-3", "KeyF2Action");
  stored.setObject("junk", "KeyF3Action");
  stored.setObject("99", "KeyRingerStyle");
  stored.setObject("7", "KeyToneVolume");
  UserProfile profile(bundle());
  EXPECT_EQ(values(profile), (std::vector<int>{4, 0, 0, 10, 2}));

  profile.setF1KeyAction(5);
  profile.setRingerStyle(11);
  profile.setKeyToneVolume(3);
  EXPECT_EQ(values(profile), (std::vector<int>{4, 0, 0, 10, 2}));
  EXPECT_EQ(stored.objectForKey("KeyRingerStyle"), foundation::Value("99")) << "nothing stored for a value refused";
}

// The launch option adds this program's own bundle as a login item, in place of copies of it at
// other paths, and removes every item of it; items of other programs, even one whose name only ends
// like this program's, are left alone and do not count as this program's.
TEST(Preferences, TheLoginItemIsThisBundleMatchedByItsExactFolderName) {
  LoginItems::add("/Applications/Other.app", false);
  LoginItems::add("/Applications/old-kite.2.app", false);
  {
    UserProfile profile(bundle());
    EXPECT_FALSE(profile.launchApp()) << "old-kite.2.app is another program";
  }
  LoginItems::add("/Users/someone/kite.2.app", true);
  UserProfile profile(bundle());
  EXPECT_TRUE(profile.launchApp()) << "a copy of this program elsewhere";
  EXPECT_EQ(profile.appBundlePath(), KITE2_BUNDLE_DIR);

  profile.setLauchApp(false);
  EXPECT_EQ(loginPaths(), (std::vector<std::string>{"/Applications/Other.app", "/Applications/old-kite.2.app"}));
  profile.setLauchApp(true);
  auto paths = loginPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), profile.appBundlePath()), paths.end());
  EXPECT_EQ(paths.size(), 3u);

  // A copy added meanwhile gives way at the next save.
  profile.setLauchApp(false);
  LoginItems::add("/Users/someone/kite.2.app", true);
  profile.setLauchApp(true);
  paths = loginPaths();
  EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return LoginItems::lastComponent(p) == "kite.2.app"; }), 1);
  EXPECT_NE(std::find(paths.begin(), paths.end(), profile.appBundlePath()), paths.end());
}
