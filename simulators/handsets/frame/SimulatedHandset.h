// A simulated handset as the computer sees it: one USB device at a USB location, with one or more
// HID services below it and one USB audio device in the simulated audio host. A model subclass
// supplies the firmware: it answers what the host sends, presses and releases keys, and shows
// its visible state (LEDs, ringer, display).
//
// Forms the host sees (the control center pairs a handset with its audio device by them):
//   USB device     class "IOUSBDevice", with "VendorID" (foundation::usbVendorID()), "ProductID",
//                  "LocationID", "USB Product Name"
//   audio function below the USB device (a handset with audio channels): its USB audio interface,
//                  audio engine and streams, the engine publishing the audio device's uid
//                  (platform/sim/iokit/UsbAudio.h)
//   HID services   class "IOHIDDevice", children of the USB device, with "VendorID", "ProductID",
//                  "LocationID" (the USB device's), "Product" (the product name),
//                  "PrimaryUsagePage" and "PrimaryUsage" (per interface)
//   audio device   name: the product name, which carries the family name ("Kite-2 USB Phone",
//                  "LUMA USB Phone", ...), unless the model names its audio device otherwise;
//                  uid:  "KAVROUSBAudio:<product name>:<location>:1", the location in upper-case
//                  hexadecimal without leading zeros, so the uid holds "%X:" of the location and
//                  the device's identifier (the uid up to its last ":") is one per handset.
//
// Plugging in adds the audio function first and the HID services after it, as the handset's audio
// function is ready before its HID interfaces; unplugging removes the HID services first. The USB
// device appears with the first function plugged in.
// Every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreaudio/CoreAudioTypes.h"
#include "platform/iokit/Service.h"
#include "platform/sim/iokit/HIDDevice.h"

namespace handsets {

struct HIDInterfaceDescription {
  uint32_t usagePage = 0;
  uint32_t usage = 0;
  foundation::Array elements{};  // the interface's element descriptions ("Elements"), where a model has them
};

struct HandsetDescription {
  std::string productName;
  uint16_t productID = 0;
  uint32_t locationID = 0;
  std::vector<HIDInterfaceDescription> interfaces;
  uint32_t audioInputChannels = 1;
  uint32_t audioOutputChannels = 2;
  std::string audioDeviceName{};  // empty: the product name
  uint16_t vendorID = 0;        // 0: the maker's (foundation::usbVendorID())
};

class SimulatedHandset {
 public:
  explicit SimulatedHandset(HandsetDescription description);
  SimulatedHandset(const SimulatedHandset&) = delete;
  SimulatedHandset& operator=(const SimulatedHandset&) = delete;
  virtual ~SimulatedHandset();  // unplugs; a subclass that has state of its own unplugs first

  static std::string audioDeviceUID(const std::string& productName, uint32_t locationID);

  const HandsetDescription& description() const { return m_description; }
  uint32_t locationID() const { return m_description.locationID; }
  const std::string& productName() const { return m_description.productName; }

  // Both functions; the audio function alone first when it is not there yet.
  void plugIn();
  // Only the audio function (a handset whose audio is ready before its HID interfaces).
  void plugInAudio();
  void unplug();
  // Whether the HID services are plugged in.
  bool isPluggedIn() const;

  // While plugged in: the audio device (none without an installed audio host), the HID devices
  // in the order of the description's interfaces, and their registry numbers.
  std::optional<coreaudio::AudioDeviceID> audioDevice() const;
  std::string audioDeviceName() const;
  std::vector<std::shared_ptr<sim::HIDDevice>> hidDevices() const;
  std::vector<int32_t> hidRefs() const;

  // Keys by the model's own codes; a model without its key protocol yet ignores them.
  virtual void pressKey(uint32_t /*code*/) {}
  virtual void releaseKey(uint32_t /*code*/) {}

  // What a user would see and hear, one short line per item ("LED on", "ringing", ...).
  virtual std::vector<std::string> visibleState() const { return {}; }

 protected:
  // The firmware's hook: one output of the host to interface `interfaceIndex`, on the sending
  // thread (several threads may send at once).
  // Every output is also kept by the HID device (hidDevices()[i]->outputReports()).
  virtual void receive(size_t /*interfaceIndex*/, const sim::HIDDevice::OutputReport& /*output*/) {}
  // The handset was plugged in or unplugged (the firmware resets its state).
  virtual void powerChanged(bool /*on*/) {}
  // An input report from interface `interfaceIndex`; nothing while unplugged.
  void sendInputReport(size_t interfaceIndex, const std::vector<uint8_t>& report);

 private:
  // With m_lock held: the USB device, published when the first function appears.
  const iokit::Service& usbDeviceLocked();

  const HandsetDescription m_description;
  mutable std::mutex m_lock;
  iokit::Service m_usbDevice;
  bool m_hidPlugged = false;
  std::vector<std::shared_ptr<sim::HIDDevice>> m_hidDevices;
  std::optional<coreaudio::AudioDeviceID> m_audioDevice;
};

}  // namespace handsets
