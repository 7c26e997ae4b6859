// The audio devices the console routes between: the two virtual call devices, the handset's
// own devices (named "kite.2", some units "kite.2 "), and the first other input and output
// device. A scan replaces the ids it finds again and keeps the others. The routes feed the
// virtual microphone from a chosen input device and play the virtual speaker on a chosen output
// device.
#pragma once

#include <cstdint>
#include <string>

namespace kite2 {

class VirtualDeviceWrapper {
 public:
  VirtualDeviceWrapper() { initialize(); }
  // Stops the routes that run (the wrapper goes at quit).
  ~VirtualDeviceWrapper();
  VirtualDeviceWrapper(const VirtualDeviceWrapper&) = delete;
  VirtualDeviceWrapper& operator=(const VirtualDeviceWrapper&) = delete;

  // Scans every audio device that has a unique id and a name.
  void initialize();

  const std::string& getVirtualSpeakerUid() const { return speaker; }
  const std::string& getVirtualMicUid() const { return microphone; }
  const std::string& getKite2OutUid() const { return kite2OutUID; }
  const std::string& getKite2InUid() const { return kite2InUID; }
  const std::string& getOtherOutDevice() const { return otherOutDevice; }
  const std::string& getOtherInDevice() const { return otherInDevice; }

  // The device whose sound the virtual speaker plays out, and the one that feeds the virtual
  // microphone; a running route keeps its end until it is started again.
  void setSpeakerDevice(const std::string& uid);
  void setMicDevice(const std::string& uid);
  // 0 on success, else the audio status of the failure.
  int32_t startSpeaker();
  int32_t stopSpeaker();
  int32_t startMic();
  int32_t stopMic();
  bool isSpeakerRouting() const;
  bool isMicRouting() const;

 private:
  std::string kite2InUID, kite2OutUID, speaker, microphone, otherInDevice, otherOutDevice;
};

}  // namespace kite2
