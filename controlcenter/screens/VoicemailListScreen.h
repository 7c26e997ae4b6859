// The voicemails, newest first: the one under the cursor and the next below it; the left soft
// key has Skype play the one under the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controlcenter/screens/Screenable.h"

namespace screens {

class VoicemailListScreen : public Screenable {
 public:
  // Shown as the row after the last voicemail.
  static constexpr const char* kEndMarker = "===========";

  VoicemailListScreen();

  // A voicemail went: the list again, the cursor kept on the voicemail it showed.
  void onVoicemailInfoUpdated(const std::shared_ptr<vmInfo>& voicemail, ScreenManager& controller) override;

  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

  int32_t currentVoicemail() const { return m_currentVoicemail; }
  const std::vector<std::string>& voicemailIDs() const { return m_voicemailIDs; }

 private:
  std::vector<std::string> m_voicemailIDs;
  int32_t m_currentVoicemail = 0;
};

}  // namespace screens
