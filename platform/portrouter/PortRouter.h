// The routing framework between the physical audio devices and the two virtual call devices:
//
//   microphone route: the chosen input device's capture  -> played into "KAVRO Microphone with tovaCAP"
//   speaker route:    what reaches "KAVRO Speaker with tovaCAP" -> played on the chosen output device
//
// Devices are chosen by unique id; the virtual devices are found by their exact names when a
// route starts. Where the two ends' formats differ (rate, channels) the sound is converted.
// The functions may be called from any thread; they return when the route has started or stopped.
#pragma once

#include <cstdint>
#include <string>

namespace portrouter {

inline constexpr const char* kVirtualMicrophoneName = "KAVRO Microphone with tovaCAP";
inline constexpr const char* kVirtualSpeakerName = "KAVRO Speaker with tovaCAP";

// Choose the ends; a running route keeps its old end until it is started again.
void set_virtual_mic_src(const std::string& uid);
void set_virtual_speaker_dest(const std::string& uid);

// Start (or restart, along the current choice) and stop. 0 on success, else the audio status
// of the failure (a device that cannot be found: the bad-device status).
int32_t start_virtual_mic_routing();
int32_t start_virtual_speaker_routing();
int32_t stop_virtual_mic_routing();
int32_t stop_virtual_speaker_routing();

bool is_virtual_mic_routing();
bool is_virtual_speaker_routing();

}  // namespace portrouter
