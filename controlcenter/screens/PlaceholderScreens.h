// Screens whose own work comes later: each exists with its creation and the default key
// handling, so that the keys that open it work already. Until then each draws a blank screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/Screenable.h"

namespace screens {

class PlaceholderScreen : public Screenable {
 public:
  graphics::Image getComposedImage() override;
};

// Number entry for a SkypeOut call; the key that opened it is the first character.
class SkypeOutScreen : public PlaceholderScreen {
 public:
  explicit SkypeOutScreen(const Text& number) {
    if (number) m_numbers.push_back(*number);
  }
  std::string number() const;

 private:
  std::vector<std::string> m_numbers;
};

// The contacts of one group (0: all contacts).
class ContactListScreen : public PlaceholderScreen {
 public:
  explicit ContactListScreen(int32_t group) : m_group(group) {}
  int32_t group() const { return m_group; }

 private:
  int32_t m_group;
};

// One call log (0 dialled, 1 missed, 2 received).
class CallListScreen : public PlaceholderScreen {
 public:
  explicit CallListScreen(int32_t type) : m_type(type) {}
  int32_t type() const { return m_type; }

 private:
  int32_t m_type;
};

// The choice of call log, the choice of contact group, the voicemails and the settings.
class CallListSelectScreen : public PlaceholderScreen {};
class ContactListSelectScreen : public PlaceholderScreen {};
class VoicemailListScreen : public PlaceholderScreen {};
class SettingScreen : public PlaceholderScreen {};

// Shown while the Skype window on the computer has the keys.
class PcModeScreen : public PlaceholderScreen {};

// A voicemail being played.
class VoicemailPlayingScreen : public PlaceholderScreen {
 public:
  explicit VoicemailPlayingScreen(std::string vmID) : m_vmID(std::move(vmID)) {}
  Text voicemailID() const override { return m_vmID; }

 private:
  std::string m_vmID;
};

}  // namespace screens
