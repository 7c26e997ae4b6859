// The console's stored preferences, read once at start: the actions of the three function keys,
// the number or contact to redial, the ring style and the key-tone volume (each kept as text in
// the application's defaults, a missing key being its default), and whether kite.2 starts at
// login. The redial handle is stored as calls are placed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace kite2 {

class UserProfile {
 public:
  explicit UserProfile(const foundation::Bundle& bundle);

  void readProfile();

  int f1KeyAction() const { return actionF1; }
  int f2KeyAction() const { return actionF2; }
  int f3KeyAction() const { return actionF3; }
  const std::optional<std::string>& redialHandle() const { return m_RedialHandle; }
  // Holds and stores the handle to redial; none removes it. The same text changes nothing.
  void setRedialHandle(const std::optional<std::string>& handle);
  int ringerStyle() const { return m_ringerStyle; }
  uint8_t keyToneVolume() const { return m_keyToneVolume; }
  bool launchApp() const { return m_launchApp; }
  // The bundle path as the login list stores it ("/Applications/kite.2.app").
  const std::string& appBundlePath() const { return m_appBundleStr; }

 private:
  // Whether the login list holds an entry of this application (its path ends with the bundle's
  // folder name).
  bool findAppPathToLoginWindowPref() const;
  int readNumber(const std::string& key, int fallback);

  foundation::UserDefaults m_defaults;
  int actionF1 = 0, actionF2 = 1, actionF3 = 3;
  std::optional<std::string> m_RedialHandle;
  int m_ringerStyle = 0;
  std::string m_appBundleStr;
  uint8_t m_keyToneVolume = 1;
  bool m_launchApp = false;
};

}  // namespace kite2
