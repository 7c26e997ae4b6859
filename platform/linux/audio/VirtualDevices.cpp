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
  // A virtual source's volume, the one the desktop's mixers show for it, is applied to what is
  // captured from it (by default it would not be, and only its monitor's own volume would).
  if (std::string(device.mediaClass) == "Audio/Source/Virtual") props.emplace_back("monitor.channel-volumes", "true");
  if (linger) props.emplace_back("object.linger", "true");
  return props;
}

}  // namespace linuxaudio
