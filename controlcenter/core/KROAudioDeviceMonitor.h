// The list of the computer's audio devices, following the hardware, with the two virtual call
// devices picked out by their exact names.
//
// The hardware's listener runs on the audio notification thread. It hands all its work to the
// main thread: the list is rebuilt there (the listener waits for it), and the three notices
// ("AudioDevicesModified", "DefaultAudioInDeviceChanged", "DefaultAudioOutDeviceChanged") are
// posted there, so their observers (windows among them) never run beside the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROAudioDevice.h"
#include "controlcenter/core/KROObject.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/foundation/RunLoop.h"

namespace kro {

class KROAudioDeviceMonitor : public KROObject {
 public:
  static constexpr const char* kVirtualMicrophoneName = "KAVRO Microphone with tovaCAP";
  static constexpr const char* kVirtualSpeakerName = "KAVRO Speaker with tovaCAP";

  // On the main thread: registers the listener, then builds the list.
  KROAudioDeviceMonitor();
  ~KROAudioDeviceMonitor() override;

  void registerListener();
  // Rebuilds the list from the hardware, then lets every connected handset claim its devices.
  void updateAudioDeviceList();

  std::vector<std::shared_ptr<KROAudioDevice>> availableDevices() const { return m_AvailableDevices; }
  // The last record in the list with that id, or null.
  std::shared_ptr<KROAudioDevice> getAudioDeviceByID(uint32_t deviceID) const;
  // The uid of the last virtual device seen (kept when the device goes away); nullopt when none
  // was ever seen.
  std::optional<std::string> virtualMicrophoneUid() const;
  std::optional<std::string> virtualSpeakerUid() const;

  // The listener, for one changed hardware property.
  static coreaudio::OSStatus AHPropertyListenerProc(coreaudio::AudioObjectPropertySelector propertyID,
                                                    void* clientData);

  struct Handoff;

 private:
  std::vector<std::shared_ptr<KROAudioDevice>> m_AvailableDevices;
  std::shared_ptr<KROAudioDevice> m_VirtualMicrophone;
  std::shared_ptr<KROAudioDevice> m_VirtualSpeaker;

  std::shared_ptr<foundation::RunLoop> m_mainRunLoop;
  std::shared_ptr<Handoff> m_handoff;  // shared with work queued on the main loop
  bool m_listening = false;
};

}  // namespace kro
