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
//                  "PrimaryUsagePage", "PrimaryUsage" and "ReportDescriptor" (per interface)
//   audio devices  name: the product name, which carries the family name ("Kite-2 USB Phone",
//                  "LUMA USB Phone", ...), unless the model names its audio device otherwise;
//                  uid:  "KAVROUSBAudio:<product name>:<location>:<n>", n from 1, the location in
//                  upper-case hexadecimal without leading zeros, so the uid holds "%X:" of the
//                  location and the devices' identifier (the uid up to its last ":") is one per
//                  handset. By the audio form: one device with input and output (n 1), an
//                  output-only and an input-only device (n 1 and 2), or one device of one
//                  direction only (n 1).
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
  std::vector<uint8_t> reportDescriptor{};  // its report descriptor ("ReportDescriptor")
};

// How the handset's USB audio function shows on the host.
enum class AudioForm {
  Both,        // one device: the microphone as its input, the earpiece as its output
  Split,       // two devices: the earpiece as an output-only device, then the microphone as an
               // input-only one
  InputOnly,   // the microphone alone
  OutputOnly,  // the earpiece alone
};

struct HandsetDescription {
  std::string productName;
  uint16_t productID = 0;
  uint32_t locationID = 0;
  std::vector<HIDInterfaceDescription> interfaces;
  uint32_t audioInputChannels = 1;
  uint32_t audioOutputChannels = 2;
  AudioForm audioForm = AudioForm::Both;
  std::string audioDeviceName{};  // empty: the product name
  uint16_t vendorID = 0;          // 0: the maker's (foundation::usbVendorID())
};

class SimulatedHandset {
 public:
  explicit SimulatedHandset(HandsetDescription description);
  SimulatedHandset(const SimulatedHandset&) = delete;
  SimulatedHandset& operator=(const SimulatedHandset&) = delete;
  virtual ~SimulatedHandset();  // unplugs; a subclass that has state of its own unplugs first

  // The uid of the handset's audio device number `n` (from 1).
  static std::string audioDeviceUID(const std::string& productName, uint32_t locationID, int n = 1);

  const HandsetDescription& description() const { return m_description; }
  uint32_t locationID() const { return m_description.locationID; }
  const std::string& productName() const { return m_description.productName; }

  // Both functions; the audio devices alone first when they are not there yet.
  void plugIn();
  // Only the audio devices (a handset whose audio function is ready before its HID interfaces).
  void plugInAudio();
  void unplug();
  // Whether the HID services are plugged in.
  bool isPluggedIn() const;

  // The audio form from the next plug-in of the audio function on (the description's until then).
  void setAudioForm(AudioForm form);
  // The vendor identifier the handset shows from the next plug-in on (the description's until
  // then): another vendor's keeps a firmware model out of the suite's sight, for a test that
  // reaches it by another way (a HID backend of the machine).
  void setVendorID(uint16_t vendorID);
  AudioForm audioForm() const;

  // While plugged in: the first audio device and all of them in the order they were added (none
  // without an installed audio host), the HID devices in the order of the description's
  // interfaces, and their registry numbers.
  std::optional<coreaudio::AudioDeviceID> audioDevice() const;
  std::string audioDeviceName() const;
  std::vector<coreaudio::AudioDeviceID> audioDevices() const;
  std::vector<std::shared_ptr<sim::HIDDevice>> hidDevices() const;
  std::vector<int32_t> hidRefs() const;
  // The HID device of interface `interfaceIndex`; null while unplugged.
  std::shared_ptr<sim::HIDDevice> hidDevice(size_t interfaceIndex) const;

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
  // With m_lock held: the vendor identifier shown.
  int64_t vendorLocked() const;

  const HandsetDescription m_description;
  mutable std::mutex m_lock;
  iokit::Service m_usbDevice;
  bool m_hidPlugged = false;
  std::vector<std::shared_ptr<sim::HIDDevice>> m_hidDevices;
  AudioForm m_audioForm;
  uint16_t m_vendorID = 0;  // 0: the description's
  std::vector<coreaudio::AudioDeviceID> m_audioDevices;
};

}  // namespace handsets
