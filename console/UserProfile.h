// The console's stored preferences: the actions of the three function keys, the number or
// contact to redial, the ring style and the key-tone volume (each kept as text in the
// application's defaults, a key removed when its value is the default), and whether kite.2 starts
// at login (an item of the desktop's login items with this program's own bundle path). Values are
// read once at start and stored at each change; a stored value outside its range reads as the
// nearest valid one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace kite2 {

class UserProfile {
 public:
  // Function-key actions and ring styles.
  static constexpr int kActionRedial = 0, kActionHold = 1, kActionNextRingStyle = 2, kActionNextStatus = 3,
                       kActionChat = 4, kActionCount = 5;
  static constexpr int kRingStyleCount = 11, kRingStyleSilent = 10;
  // Key-tone volumes: off, half, full.
  static constexpr uint8_t kKeyToneOff = 0, kKeyToneHalf = 1, kKeyToneFull = 2;

  explicit UserProfile(const foundation::Bundle& bundle);
  ~UserProfile();
  UserProfile(const UserProfile&) = delete;
  UserProfile& operator=(const UserProfile&) = delete;

  void readProfile();
  // Makes what is stored reach the disk (each change is written when it is made).
  void writeProfile();

  int f1KeyAction() const { return actionF1; }
  int f2KeyAction() const { return actionF2; }
  int f3KeyAction() const { return actionF3; }
  // Hold and store a key's action (0 to 4; others are ignored).
  void setF1KeyAction(int action);
  void setF2KeyAction(int action);
  void setF3KeyAction(int action);
  const std::optional<std::string>& redialHandle() const { return m_RedialHandle; }
  // Holds and stores the handle to redial; none removes it. The same text changes nothing.
  void setRedialHandle(const std::optional<std::string>& handle);
  int ringerStyle() const { return m_ringerStyle; }
  // 0 to 10; others are ignored.
  void setRingerStyle(int style);
  uint8_t keyToneVolume() const { return m_keyToneVolume; }
  // 0 to 2; others are ignored.
  void setKeyToneVolume(uint8_t volume);
  bool launchApp() const { return m_launchApp; }
  // Adds or removes this program's login item.
  void setLauchApp(bool launch);
  // The bundle path as the login items store it: the running program's own bundle, in the
  // stored form of the system's paths ("/Applications/kite.2.app" for the installed one).
  const std::string& appBundlePath() const { return m_appBundleStr; }

 private:
  // Stores "%d" of the value under the key, or removes the key when the value is the default.
  void writeKeyAction(int value, int defaultValue, const std::string& keyName);
  // Holds and stores a function key's action when it is valid and new.
  void setKeyAction(int& held, int action, int defaultValue, const std::string& keyName);
  // Whether the login items hold an item of this program (the last component of its path is the
  // bundle's folder name).
  bool findAppPathToLoginWindowPref() const;
  void saveAppPathToLoginWindowPref();
  void removeAppPathToLoginWindowPref();
  // The stored number, else `fallback`; a number outside first..last reads as the nearer end.
  int readNumber(const std::string& key, int fallback, int first, int last);

  foundation::UserDefaults m_defaults;
  int actionF1 = kActionRedial, actionF2 = kActionHold, actionF3 = kActionNextStatus;
  std::optional<std::string> m_RedialHandle;
  int m_ringerStyle = 0;
  std::string m_appBundleStr;
  uint8_t m_keyToneVolume = kKeyToneHalf;
  bool m_launchApp = false;
};

}  // namespace kite2
