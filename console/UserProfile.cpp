#include "console/UserProfile.h"

#include <cstdlib>

#include "platform/workspace/LoginItems.h"

namespace kite2 {

UserProfile::UserProfile(const foundation::Bundle& bundle)
    : m_defaults(bundle.bundleIdentifier()),
      m_appBundleStr("/Applications/" + bundle.bundlePath().filename().string()) {
  readProfile();
  m_launchApp = findAppPathToLoginWindowPref();
}

int UserProfile::readNumber(const std::string& key, int fallback) {
  const foundation::Value value = m_defaults.objectForKey(key);
  if (value.isNull()) return fallback;
  // Kept as text; a text that is no number reads as 0.
  return value.isString() ? std::atoi(value.stringValue().c_str()) : int(value.integerValue());
}

void UserProfile::readProfile() {
  actionF1 = readNumber("KeyF1Action", 0);
  actionF2 = readNumber("KeyF2Action", 1);
  actionF3 = readNumber("KeyF3Action", 3);
  const foundation::Value redial = m_defaults.objectForKey("KeyRedialHandle");
  m_RedialHandle = redial.isString() ? std::optional(redial.stringValue()) : std::nullopt;
  m_ringerStyle = readNumber("KeyRingerStyle", 0);
  m_keyToneVolume = uint8_t(readNumber("KeyToneVolume", 1));
}

void UserProfile::setRedialHandle(const std::optional<std::string>& handle) {
  if (handle == m_RedialHandle) return;
  m_RedialHandle = handle;
  if (handle) m_defaults.setObject(foundation::Value(*handle), "KeyRedialHandle");
  else m_defaults.removeObjectForKey("KeyRedialHandle");
}

bool UserProfile::findAppPathToLoginWindowPref() const {
  const std::string name = std::filesystem::path(m_appBundleStr).filename().string();
  for (const auto& item : workspace::LoginItems::list()) {
    const std::string& path = item.path;
    if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) return true;
  }
  return false;
}

}  // namespace kite2
