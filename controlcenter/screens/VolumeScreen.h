// Shows the handset's speaker volume as six bars and moves it in six steps. Only the volume
// keys and Mute act on it; it goes away one second after the last volume key.
#pragma once

#include <memory>

#include "controlcenter/screens/IgnoringScreen.h"
#include "platform/foundation/RunLoop.h"

namespace screens {

class VolumeScreen : public IgnoringScreen {
 public:
  static constexpr double kCloseSeconds = 1.0;

  // Shows the manager's current volume; starts the close timer on the current run loop.
  explicit VolumeScreen(ScreenManager& controller);
  ~VolumeScreen() override;

  void onVolumeUp(const Text& key, ScreenManager& controller) override;
  void onVolumeDown(const Text& key, ScreenManager& controller) override;
  void onMute(const Text& key, ScreenManager& controller) override;
  graphics::Image getComposedImage() override;

  float currentVolume() const { return m_currentVolume; }
  // The number of bars (0 to 6) shown for a volume.
  static int barsFor(float volume);
  // The middle of the band above or below the volume's own.
  static float stepUp(float volume);
  static float stepDown(float volume);

 private:
  void setVolume(float volume, ScreenManager& controller);
  void scheduleClose(ScreenManager& controller);

  float m_currentVolume = 0;
  std::shared_ptr<foundation::Timer> m_timer;
};

}  // namespace screens
