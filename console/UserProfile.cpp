/*
 * Holds the user's settings in memory and carries each accepted change into the stored defaults.
 * The constructor reads them all, the setters ignore unchanged or out-of-range values, and the
 * destructor synchronizes the store. Numeric settings are stored as text, and only while they
 * differ from their default. Starting at login is not among the defaults: it is read from and
 * written to the system's login items, matched by the bundle's last path component.
 */
#include "console/UserProfile.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/foundation/Paths.h"
#include "platform/workspace/LoginItems.h"

namespace kite2 {

namespace {

constexpr const char* kF1 = "KeyF1Action";
constexpr const char* kF2 = "KeyF2Action";
constexpr const char* kF3 = "KeyF3Action";
constexpr const char* kRedial = "KeyRedialHandle";
constexpr const char* kRinger = "KeyRingerStyle";
constexpr const char* kKeyTone = "KeyToneVolume";
// A setting equal to its default is not stored, so changing a value here also changes it for users
// who had chosen the old default.
constexpr int kDefaultF1 = UserProfile::kActionRedial, kDefaultF2 = UserProfile::kActionHold,
              kDefaultF3 = UserProfile::kActionNextStatus, kDefaultRinger = 0, kDefaultKeyTone = UserProfile::kKeyToneHalf;

// A bundle's path in the stored form of the system's paths: below the system's root it is the
// path from the root ("/Applications/kite.2.app"); elsewhere the path itself.
std::string storedBundlePath(const std::filesystem::path& bundle) {
  const std::filesystem::path path = bundle.lexically_normal();
  // With a root of /Volumes/Disk, a bundle at /Volumes/Disk/Applications/kite.2.app becomes
  // "/Applications/kite.2.app".
  if (const auto root = foundation::Paths::findRoot(); root && foundation::Paths::isInside(path, *root)) {
    const std::filesystem::path relative = path.lexically_relative(root->lexically_normal());
    if (!relative.empty() && relative != ".") return "/" + relative.generic_string();
  }
  std::string text = path.generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

UserProfile::UserProfile(const foundation::Bundle& bundle)
    : m_defaults(bundle.bundleIdentifier()), m_appBundleStr(storedBundlePath(bundle.bundlePath())) {
  readProfile();
  // Needs m_appBundleStr, which the initializer list has set by now.
  m_launchApp = findAppPathToLoginWindowPref();
}

UserProfile::~UserProfile() { writeProfile(); }

// A missing value gives the fallback, but a stored one outside the range is moved to the nearest
// end: -3 with a range from 0 reads as 0. Clamping happens as long, before the narrowing to int.
int UserProfile::readNumber(const std::string& key, int fallback, int first, int last) {
  const foundation::Value value = m_defaults.objectForKey(key);
  if (value.isNull()) return fallback;
  // Kept as text; a text that is no number reads as 0.
  const long number = value.isString() ? std::atol(value.stringValue().c_str()) : long(value.integerValue());
  return int(std::clamp<long>(number, first, last));
}

void UserProfile::readProfile() {
  actionF1 = readNumber(kF1, kDefaultF1, 0, kActionCount - 1);
  actionF2 = readNumber(kF2, kDefaultF2, 0, kActionCount - 1);
  actionF3 = readNumber(kF3, kDefaultF3, 0, kActionCount - 1);
  const foundation::Value redial = m_defaults.objectForKey(kRedial);
  // A stored value that is not a string counts as no handle.
  m_RedialHandle = redial.isString() ? std::optional(redial.stringValue()) : std::nullopt;
  m_ringerStyle = readNumber(kRinger, kDefaultRinger, 0, kRingStyleCount - 1);
  m_keyToneVolume = uint8_t(readNumber(kKeyTone, kDefaultKeyTone, kKeyToneOff, kKeyToneFull));
}

// The setters have already handed their values to m_defaults, so nothing is gathered from the
// fields here.
void UserProfile::writeProfile() { m_defaults.synchronize(); }

// Removing the key is enough for a default, because readNumber() returns the fallback when nothing
// is stored.
void UserProfile::writeKeyAction(int value, int defaultValue, const std::string& keyName) {
  if (value == defaultValue) m_defaults.removeObjectForKey(keyName);
  else m_defaults.setObject(foundation::Value(std::to_string(value)), keyName);
}

// The reference names the field of the key being set, so one check serves all three keys. A
// rejected action leaves both the field and the store untouched.
void UserProfile::setKeyAction(int& held, int action, int defaultValue, const std::string& keyName) {
  if (action < 0 || action >= kActionCount || action == held) return;
  held = action;
  writeKeyAction(action, defaultValue, keyName);
}

void UserProfile::setF1KeyAction(int action) { setKeyAction(actionF1, action, kDefaultF1, kF1); }
void UserProfile::setF2KeyAction(int action) { setKeyAction(actionF2, action, kDefaultF2, kF2); }
void UserProfile::setF3KeyAction(int action) { setKeyAction(actionF3, action, kDefaultF3, kF3); }

void UserProfile::setRingerStyle(int style) {
  if (style < 0 || style >= kRingStyleCount || style == m_ringerStyle) return;
  m_ringerStyle = style;
  writeKeyAction(style, kDefaultRinger, kRinger);
}

void UserProfile::setKeyToneVolume(uint8_t volume) {
  // The type is unsigned, so only the upper bound needs a test.
  if (volume > kKeyToneFull || volume == m_keyToneVolume) return;
  m_keyToneVolume = volume;
  writeKeyAction(volume, kDefaultKeyTone, kKeyTone);
}

void UserProfile::setRedialHandle(const std::optional<std::string>& handle) {
  if (handle == m_RedialHandle) return;
  m_RedialHandle = handle;
  if (handle) m_defaults.setObject(foundation::Value(*handle), kRedial);
  else m_defaults.removeObjectForKey(kRedial);
}

void UserProfile::setLauchApp(bool launch) {
  // Compared with the remembered state, so asking for the same state again does not touch the
  // login items.
  if (launch == m_launchApp) return;
  m_launchApp = launch;
  if (launch) saveAppPathToLoginWindowPref();
  else removeAppPathToLoginWindowPref();
}

// An entry for a copy of the program at another path counts too, since only the last component is
// compared.
bool UserProfile::findAppPathToLoginWindowPref() const {
  return workspace::LoginItems::existsWithLastComponent(workspace::LoginItems::lastComponent(m_appBundleStr));
}

void UserProfile::saveAppPathToLoginWindowPref() {
  // Copies of this program at other paths give way to this one.
  const std::string name = workspace::LoginItems::lastComponent(m_appBundleStr);
  for (const auto& item : workspace::LoginItems::list()) {
    std::string path = item.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are trimmed for the comparison only; removal uses the path exactly as
    // listed. An entry that already has this program's path stays.
    if (workspace::LoginItems::lastComponent(path) == name && path != m_appBundleStr)
      workspace::LoginItems::remove(item.path);
  }
  workspace::LoginItems::add(m_appBundleStr, false);
}

// Matches by last component, so entries for copies at other paths are covered as well.
void UserProfile::removeAppPathToLoginWindowPref() {
  workspace::LoginItems::removeWithLastComponent(workspace::LoginItems::lastComponent(m_appBundleStr));
}

}  // namespace kite2
