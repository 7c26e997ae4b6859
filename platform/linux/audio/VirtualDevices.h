// The two virtual call devices as PipeWire nodes: what a program creates when the session has
// none, and what the configuration snippet shipped beside this file (kavro-virtual-devices.conf)
// makes the daemon create at login. Both are null sinks, so each loops what is played to it back
// to what is captured from it, for every process of the session.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace linuxaudio {

struct VirtualDevice {
  const char* uid;    // node.name
  const char* name;   // node.description
  const char* mediaClass;
};

inline constexpr VirtualDevice kVirtualSpeaker{"KAVROVirtualSpeaker", "KAVRO Speaker with tovaCAP", "Audio/Sink"};
inline constexpr VirtualDevice kVirtualMicrophone{"KAVROVirtualMicrophone", "KAVRO Microphone with tovaCAP",
                                                  "Audio/Source/Virtual"};
inline constexpr VirtualDevice kVirtualDevices[] = {kVirtualSpeaker, kVirtualMicrophone};

// The node properties of a virtual device, as the snippet has them; `linger`: the node outlives
// the client that created it (it stays for the login session, that is until the daemon stops).
std::vector<std::pair<std::string, std::string>> virtualDeviceProperties(const VirtualDevice& device, bool linger);

}  // namespace linuxaudio
