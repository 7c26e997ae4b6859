// The owner of what one screen handset shows: a stack of screens, the top one shown and given
// every key; the picture goes to the handset after every change; each key lights the display
// for 30 s; the handset's ringer, key tone and volume are reached through here.
//
// Used on the main thread only. A manager lives in a std::shared_ptr (create it with
// initWithDefaults); the handset and the two registries (SkypeController, RecorderController)
// hold it, screens refer to it weakly.
//
// When a handset replaces its manager (after a wake), it takes the old one out of both
// registries and calls shutdown(): from then on the old manager holds no screens, no device,
// no observation and no timer, so it can never send a stale picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/screens/ScreenDevice.h"
#include "controlcenter/screens/Screenable.h"
#include "platform/foundation/RunLoop.h"

namespace screens {

class ScreenManager : public std::enable_shared_from_this<ScreenManager> {
 public:
  using Stack = std::vector<std::shared_ptr<Screenable>>;
  static constexpr int32_t kBacklightSeconds = 30;

  // Empty stack, no device, no timer; then the disconnected root; then observes
  // "SkypeCurrentUserUpdated".
  static std::shared_ptr<ScreenManager> initWithDefaults();
  ~ScreenManager();
  ScreenManager(const ScreenManager&) = delete;
  ScreenManager& operator=(const ScreenManager&) = delete;

  // Keeps the device, lights the display for 30 s and sends the first picture.
  void setDevice(std::shared_ptr<ScreenDevice> device);
  const std::shared_ptr<ScreenDevice>& device() const { return m_device; }
  // Empties the stack without drawing, lets the device go, stops observing and cancels the
  // backlight timer. Nothing the manager is asked afterwards reaches a handset.
  void shutdown();

  // The stack itself, index 0 the root; change it only through the operations below.
  const Stack& screenStack() const { return m_screenStack; }
  void pushScreen(std::shared_ptr<Screenable> screen);
  // Removes every occurrence of the screen (by identity).
  void removeMe(const Screenable* screen);
  // Removes every screen above the root but the live-state ones (calls, recordings, a
  // playing voicemail).
  void clearStaticScreen();
  void clearRelatedCallScreen(const std::string& callID);
  void clearRelatedVoicemailScreen(const std::string& voicemailID);
  // The top screen's picture to the handset.
  void updateScreen();

  // Backlight on, and off again after that many seconds (a negative count: stays on).
  void lighton(int32_t seconds);
  void lightoff();

  void onSkypeConnected();
  void onSkypeDisconnected();
  // Toggles Skype's microphone mute.
  void setMute();

  // Forwards to the handset; without one the setters do nothing and the getters give -1.
  void setRingStyle(int32_t style);
  int32_t getRingStyle();
  void ringPreview();
  void ringon();
  void ringoff();
  float getKeyToneVolume();
  void setKeyToneVolume(float volume);
  void playKeyTone();
  float getVolume();
  void setVolume(float volume);

  // One operation per logical key: the top screen handles it, then the key tone plays and the
  // display lights for 30 s.
  void onLeftMenu();
  void onRightMenu();
  void onYes();
  void onNo();
  void onUp();
  void onDown();
  void onSkype();
  void onOut();
  void onList();
  void onDigit(const std::string& digit);
  void onAsterisk();
  void onSharp();
  void onRecord();
  void onVolUp();
  void onVolDown();
  void onMute();

 private:
  ScreenManager() = default;
  using Handler = void (Screenable::*)(const Text&, ScreenManager&);
  void dispatchKey(Handler handler, const Text& key);
  void scheduledLightoff();
  void cancelBacklightTimer();
  // Walks the stack from the top down to index 1, removing what matches, then redraws.
  template <class Match>
  void clearAbove(Match match);
  void replaceRoot(std::shared_ptr<Screenable> root);

  Stack m_screenStack;
  std::shared_ptr<ScreenDevice> m_device;
  std::shared_ptr<foundation::Timer> m_backlightTimer;
  bool m_observing = false;
  bool m_shutDown = false;
};

}  // namespace screens
