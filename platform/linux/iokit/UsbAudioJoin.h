// The join between a handset's USB device and its audio devices.
//
// The audio system names its devices; the I/O registry knows the USB devices. They meet at the
// USB location: the audio device of a USB audio function carries its USB device's location in
// its unique id, in upper-case hexadecimal without leading zeros followed by ":" (the simulated
// host's handsets do; an audio backend of the machine finds the location of the sound card behind
// a device with usbLocationOfSysfsPath()). The control center claims a handset's audio devices by
// that, and the registry's audio engine below the handset's USB device shows the same unique id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace linuxiokit {

// The unique id of the installed audio backend's device at that USB location with input
// (capture) or output; none when there is none.
std::optional<std::string> findUsbAudioDevice(uint32_t locationID, bool input);

// The unique id an audio backend of the machine gives a device of the sound card at that USB
// location: "USB:", the location as findUsbAudioDevice() looks for it, then the backend's own
// name of the device ("USB:14100000:alsa_input.usb-...").
std::string usbAudioDeviceUID(uint32_t locationID, const std::string& name);

// The location of the USB device at or above a folder of the kernel's device tree (a sound
// card's, say); none when it is on no USB device.
std::optional<uint32_t> usbLocationOfSysfsPath(const std::filesystem::path& path,
                                               const std::filesystem::path& sysfsRoot = "/sys");

}  // namespace linuxiokit
