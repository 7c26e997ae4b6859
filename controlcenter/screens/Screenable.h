// The protocol every screen of the screen handset adopts: one handler per handset key and the
// drawing of the whole screen. The handlers carry the common behaviour of the screens (the
// default key handling); a screen overrides only the keys it answers differently.
//
// The operations that only some screens answer are here too, answering "not supported" by
// default (no record, no voicemail ID, false), so that callers can ask any screen.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>

#include "controlcenter/screens/SkypeText.h"
#include "platform/graphics/Image.h"

namespace screens {

class ScreenManager;
class callInfo;
class contactInfo;
class vmInfo;

class Screenable {
 public:
  Screenable() = default;
  Screenable(const Screenable&) = delete;
  Screenable& operator=(const Screenable&) = delete;
  virtual ~Screenable() = default;

  // The key text is absent for every key but Out ("+"), the digits, "*" and "#". The manager
  // given is the one that dispatched the key; screens change the stack only through it.
  virtual void onLeftmenu(const Text& key, ScreenManager& controller);
  virtual void onRecord(const Text& key, ScreenManager& controller);
  virtual void onRightmenu(const Text& key, ScreenManager& controller);
  virtual void onYes(const Text& key, ScreenManager& controller);
  virtual void onNo(const Text& key, ScreenManager& controller);
  virtual void onUp(const Text& key, ScreenManager& controller);
  virtual void onDown(const Text& key, ScreenManager& controller);
  virtual void onSkype(const Text& key, ScreenManager& controller);
  virtual void onOut(const Text& key, ScreenManager& controller);
  virtual void onList(const Text& key, ScreenManager& controller);
  virtual void onDigit(const Text& key, ScreenManager& controller);
  virtual void onAsterisk(const Text& key, ScreenManager& controller);
  virtual void onSharp(const Text& key, ScreenManager& controller);
  virtual void onVolumeUp(const Text& key, ScreenManager& controller);
  virtual void onVolumeDown(const Text& key, ScreenManager& controller);
  virtual void onMute(const Text& key, ScreenManager& controller);

  // A new 96 x 64 picture of the whole screen.
  virtual graphics::Image getComposedImage() = 0;

  // Updates some screens answer; the others ignore them.
  virtual void onContactInfoUpdated(const std::shared_ptr<contactInfo>&, ScreenManager&) {}
  virtual void onCallInfoUpdated(const std::shared_ptr<screens::callInfo>&, ScreenManager&) {}
  virtual void onVoicemailInfoUpdated(const std::shared_ptr<vmInfo>&, ScreenManager&) {}
  // The recorder's state, for the screens that show it (the call screens).
  virtual void setRecorderStatus(bool /*recorderExists*/, int32_t /*status*/) {}
  // The call the screen shows; null for a screen that shows none.
  virtual std::shared_ptr<screens::callInfo> callInfo() const { return nullptr; }
  // The voicemail the screen plays; absent for a screen that plays none.
  virtual Text voicemailID() const { return std::nullopt; }

 protected:
  // The actions of the default key handling.
  void backAction(ScreenManager& controller);
  void clearAction(ScreenManager& controller);
  static void dialAction(const Text& key, ScreenManager& controller);
  static void contactListAction(ScreenManager& controller);
  static void recordAction(ScreenManager& controller);
  static void volumeAction(ScreenManager& controller);
  static void muteAction(ScreenManager& controller);
};

// A test of the screen's exact class: a subclass does not match.
template <class T>
bool isExactly(const Screenable& screen) {
  return typeid(screen) == typeid(T);
}

}  // namespace screens
