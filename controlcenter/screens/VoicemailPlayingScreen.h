// Shown while Skype downloads, buffers or plays a voicemail; the right soft key stops it. Every
// other key but the volume keys and Mute is swallowed meanwhile.
#pragma once

#include <string>

#include "controlcenter/screens/IgnoringScreen.h"

namespace screens {

class VoicemailPlayingScreen : public IgnoringScreen {
 public:
  explicit VoicemailPlayingScreen(std::string vmID) : m_vmID(std::move(vmID)) {}

  Text voicemailID() const override { return m_vmID; }
  // The model dropped a voicemail: when it is this one, its playback is stopped.
  void onVoicemailInfoUpdated(const std::shared_ptr<vmInfo>& voicemail, ScreenManager& controller) override;

  // Stops the playback and closes.
  void onRightmenu(const Text& key, ScreenManager& controller) override;
  void onVolumeUp(const Text&, ScreenManager& controller) override { volumeAction(controller); }
  void onVolumeDown(const Text&, ScreenManager& controller) override { volumeAction(controller); }
  void onMute(const Text&, ScreenManager& controller) override { muteAction(controller); }

  graphics::Image getComposedImage() override;

 private:
  std::string m_vmID;
};

}  // namespace screens
