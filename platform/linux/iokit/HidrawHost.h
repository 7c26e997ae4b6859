// The Linux backend of the I/O registry: the machine's USB HID devices, read from sysfs, kept in
// the registry while they are plugged in.
//
// What it publishes, for a USB device with at least one hidraw interface:
//   IOUSBDevice        "VendorID", "ProductID", "LocationID", "USB Product Name",
//                      "USB Vendor Name", "USB Serial Number" (where the device has them)
//     IOUSBInterface   one per sound card of the device (its USB audio function), "locationID";
//       IOAudioEngine  "IOAudioEngineGlobalUniqueID": the unique id of the audio device at the
//                      same location (UsbAudioJoin.h), "ALSACard": the card's number
//         IOAudioStream  "IOAudioStreamDirection" 1 for capture, 0 for playback
//     IOHIDDevice      one per HID interface: "VendorID", "ProductID", "LocationID", "Product",
//                      "Manufacturer", "SerialNumber", "PrimaryUsagePage", "PrimaryUsage",
//                      "Elements" (ReportDescriptor.h), "ReportDescriptor", "MaxInputReportSize",
//                      "MaxOutputReportSize", "MaxFeatureReportSize", "DevicePath"; opened over
//                      its hidraw node (HidrawDevice.h)
// A HID device on no USB device (made through uhid) is published at the root with what its HID
// device tells. A descriptor that cannot be parsed leaves the interface without elements (its
// reports still pass) and is said once in the system log.
//
// Hot-plug: udev's monitor (the kernel's own events where no udev daemon runs) wakes a thread of
// the host on every change of a hidraw node, a sound card or a USB device; the host then reads the
// tree again and publishes what came and terminates what went, the HID interfaces before their
// USB device. A new USB device shows its audio function before its HID interfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/iokit/Service.h"
#include "platform/linux/iokit/HidrawDevice.h"

namespace linuxiokit {

// The unique id of the audio device of a USB audio function: the location of its USB device
// and its direction (input: capture); none when the audio system does not show it (yet).
using AudioDeviceFinder = std::function<std::optional<std::string>(uint32_t locationID, bool input)>;

class HidrawHost {
 public:
  struct Options {
    std::filesystem::path sysfsRoot = "/sys";
    DeviceOpener opener;  // default: openDeviceNode
    bool watchHotPlug = true;
    AudioDeviceFinder audioDevices;  // default: the installed audio backend's devices (UsbAudioJoin.h)
  };

  // Publishes what is plugged in now and, with watchHotPlug, follows the changes.
  static std::unique_ptr<HidrawHost> start(Options options);
  ~HidrawHost();  // stops watching and terminates everything it published
  HidrawHost(const HidrawHost&) = delete;
  HidrawHost& operator=(const HidrawHost&) = delete;

  // Brings the registry in line with the tree as it is now (what a hot-plug event does).
  void rescan();
  // Whether the hot-plug monitor runs (false where neither udev nor the kernel's events can be had).
  bool isWatching() const;

 private:
  explicit HidrawHost(Options options);
  void watch();

  struct HidEntry {
    iokit::Service service;
    std::filesystem::path usbDevice;  // empty for one at the root
  };
  struct AudioEntry {
    iokit::Service interface;
    iokit::Service engine;
    bool input = false;
  };
  struct UsbEntry {
    iokit::Service service;
    uint32_t locationID = 0;
    std::map<std::filesystem::path, AudioEntry> audio;  // by sound card
  };

  const Options m_options;
  std::mutex m_scanLock;
  std::map<std::filesystem::path, UsbEntry> m_usb;   // by USB device folder
  std::map<std::filesystem::path, HidEntry> m_hids;  // by HID device folder
  std::thread m_watcher;
  int m_wake = -1;
  std::atomic<bool> m_watching{false};
};

}  // namespace linuxiokit
