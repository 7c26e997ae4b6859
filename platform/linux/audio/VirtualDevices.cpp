#include "platform/linux/audio/VirtualDevices.h"

namespace linuxaudio {

std::vector<std::pair<std::string, std::string>> virtualDeviceProperties(const VirtualDevice& device, bool linger) {
  std::vector<std::pair<std::string, std::string>> props{
      {"factory.name", "support.null-audio-sink"},
      {"node.name", device.uid},
      {"node.description", device.name},
      {"media.class", device.mediaClass},
      {"audio.position", "[ FL FR ]"},
      {"device.class", "kavro-virtual"},
  };
  if (linger) props.emplace_back("object.linger", "true");
  return props;
}

}  // namespace linuxaudio
