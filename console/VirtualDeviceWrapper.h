// The audio devices the console routes between: the two virtual call devices, the handset's
// own devices (named "kite.2", some units "kite.2 "), and the first other input and output
// device. A scan replaces the ids it finds again and keeps the others.
#pragma once

#include <string>

namespace kite2 {

class VirtualDeviceWrapper {
 public:
  VirtualDeviceWrapper() { initialize(); }

  // Scans every audio device that has a unique id and a name.
  void initialize();

  const std::string& getVirtualSpeakerUid() const { return speaker; }
  const std::string& getVirtualMicUid() const { return microphone; }
  const std::string& getKite2OutUid() const { return kite2OutUID; }
  const std::string& getKite2InUid() const { return kite2InUID; }
  const std::string& getOtherOutDevice() const { return otherOutDevice; }
  const std::string& getOtherInDevice() const { return otherInDevice; }

 private:
  std::string kite2InUID, kite2OutUID, speaker, microphone, otherInDevice, otherOutDevice;
};

}  // namespace kite2
