// The process-wide controller of the control center: creates the long-lived services, keeps the
// Skype client on the two virtual recorder devices, and routes the current handset's audio
// devices into them and into the recorder.
#pragma once

#include <memory>

#include "controlcenter/core/KROObject.h"
#include "platform/foundation/RunLoop.h"

namespace kro {

class KROSkypeController;
class KROAudioDeviceMonitor;
class KROPhoneMonitor;
class KRORecorderController;
class KROAudioRouter;

class KROControlCenter : public KROObject, public std::enable_shared_from_this<KROControlCenter> {
 public:
  static constexpr const char* kPreferencesDomain = "com.kavro.Control Center";

  // Creates the preferences domain when it is missing. Runs once, before the first controller.
  static void initialize();
  static KROControlCenter* defaultControlCenter();
  static void setDefaultControlCenter(KROControlCenter* controller);

  // The start-up sequence; a second call returns the controller that exists. With
  // `handsetsLater` the handset monitor is made but finds the handsets attached only when
  // openHandsets() is called (the windows are shown first); the sequence is the same otherwise.
  static std::shared_ptr<KROControlCenter> create(bool handsetsLater = false);
  // Lets the handset monitor find the handsets (once; a later call does nothing).
  void openHandsets();
  ~KROControlCenter() override;

  KROSkypeController* skypeController() const { return m_SkypeController.get(); }
  KROAudioDeviceMonitor* audioDeviceMonitor() const { return m_AudioDeviceMonitor.get(); }
  KROPhoneMonitor* phoneMonitor() const { return m_PhoneMonitor.get(); }
  KRORecorderController* recorderController() const { return m_RecorderController.get(); }
  KROAudioRouter* audioRouter() const { return m_AudioRouter.get(); }
  foundation::RunLoop* mainRunLoop() const { return m_MainRunLoop.get(); }

  void handlePhoneChangeEvent();
  void skypeAudioDeviceMonitor();

 private:
  KROControlCenter() = default;
  void init(bool handsetsLater);

  // Released in this order when the controller goes.
  std::unique_ptr<KROSkypeController> m_SkypeController;
  std::unique_ptr<KROAudioDeviceMonitor> m_AudioDeviceMonitor;
  std::unique_ptr<KROPhoneMonitor> m_PhoneMonitor;
  std::unique_ptr<KRORecorderController> m_RecorderController;
  std::unique_ptr<KROAudioRouter> m_AudioRouter;
  std::shared_ptr<foundation::RunLoop> m_MainRunLoop;
  bool m_HandsetsOpened = false;
};

}  // namespace kro
