#include "simulators/handsets/frame/SimulatedHandset.h"

#include <cstdio>

#include "platform/foundation/UsbIdentity.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "platform/sim/iokit/UsbAudio.h"

namespace handsets {

SimulatedHandset::SimulatedHandset(HandsetDescription description) : m_description(std::move(description)) {}

SimulatedHandset::~SimulatedHandset() { unplug(); }

std::string SimulatedHandset::audioDeviceUID(const std::string& productName, uint32_t locationID) {
  char location[16];
  std::snprintf(location, sizeof location, "%X", locationID);
  return "KAVROUSBAudio:" + productName + ":" + location + ":1";
}

std::string SimulatedHandset::audioDeviceName() const {
  return m_description.audioDeviceName.empty() ? m_description.productName : m_description.audioDeviceName;
}

const iokit::Service& SimulatedHandset::usbDeviceLocked() {
  if (!m_usbDevice) {
    const int64_t vendor = m_description.vendorID ? m_description.vendorID : foundation::usbVendorID();
    m_usbDevice = sim::SimulatedRegistry::addService("IOUSBDevice", {{"VendorID", vendor},
                                                                     {"ProductID", int64_t(m_description.productID)},
                                                                     {"LocationID", int64_t(m_description.locationID)},
                                                                     {"USB Product Name", m_description.productName}});
  }
  return m_usbDevice;
}

void SimulatedHandset::plugInAudio() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_audioDevice || (!m_description.audioInputChannels && !m_description.audioOutputChannels)) return;
  const std::string uid = audioDeviceUID(m_description.productName, m_description.locationID);
  sim::plugUsbAudio(usbDeviceLocked(), {m_description.locationID, uid, m_description.audioInputChannels ? 1 : 0,
                                        m_description.audioOutputChannels ? 1 : 0});
  if (auto host = sim::SimAudioHost::instance()) {
    sim::AudioDeviceDescription audio;
    audio.name = audioDeviceName();
    audio.uid = uid;
    if (m_description.audioInputChannels) audio.inputStreams = {m_description.audioInputChannels};
    if (m_description.audioOutputChannels) audio.outputStreams = {m_description.audioOutputChannels};
    m_audioDevice = host->addDevice(audio);
  }
}

void SimulatedHandset::plugIn() {
  plugInAudio();
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hidPlugged) return;
  m_hidPlugged = true;
  const int64_t vendor = m_description.vendorID ? m_description.vendorID : foundation::usbVendorID();
  const iokit::Service& usb = usbDeviceLocked();
  for (size_t i = 0; i < m_description.interfaces.size(); ++i) {
    const auto& interface = m_description.interfaces[i];
    foundation::Dictionary hid{{"VendorID", vendor},
                               {"ProductID", int64_t(m_description.productID)},
                               {"LocationID", int64_t(m_description.locationID)},
                               {"Product", m_description.productName},
                               {"PrimaryUsagePage", int64_t(interface.usagePage)},
                               {"PrimaryUsage", int64_t(interface.usage)}};
    if (!interface.elements.empty()) hid[iokit::kIOHIDElementKey] = foundation::Value(interface.elements);
    auto device = sim::SimulatedRegistry::plugHIDDevice(hid, usb);
    device->setOutputHandler([this, i](const sim::HIDDevice::OutputReport& output) { receive(i, output); });
    m_hidDevices.push_back(std::move(device));
  }
  powerChanged(true);
}

void SimulatedHandset::unplug() {
  std::vector<std::shared_ptr<sim::HIDDevice>> devices;
  iokit::Service usb;
  std::optional<coreaudio::AudioDeviceID> audio;
  bool hid = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_usbDevice && !m_audioDevice) return;
    devices.swap(m_hidDevices);
    usb = std::move(m_usbDevice);
    m_usbDevice = {};
    audio = m_audioDevice;
    m_audioDevice.reset();
    hid = m_hidPlugged;
    m_hidPlugged = false;
  }
  for (auto& device : devices) device->setOutputHandler(nullptr);
  for (auto& device : devices) device->unplug();
  if (usb) sim::SimulatedRegistry::unplug(usb);  // with the audio function below it
  if (auto host = sim::SimAudioHost::instance(); host && audio) host->removeDevice(*audio);
  if (hid) powerChanged(false);
}

bool SimulatedHandset::isPluggedIn() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hidPlugged;
}

std::optional<coreaudio::AudioDeviceID> SimulatedHandset::audioDevice() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_audioDevice;
}

std::vector<std::shared_ptr<sim::HIDDevice>> SimulatedHandset::hidDevices() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hidDevices;
}

std::vector<int32_t> SimulatedHandset::hidRefs() const {
  std::vector<int32_t> refs;
  for (const auto& device : hidDevices()) refs.push_back(int32_t(device->ref()));
  return refs;
}

void SimulatedHandset::sendInputReport(size_t interfaceIndex, const std::vector<uint8_t>& report) {
  std::shared_ptr<sim::HIDDevice> device;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (interfaceIndex >= m_hidDevices.size()) return;
    device = m_hidDevices[interfaceIndex];
  }
  device->sendInputReport(report);
}

}  // namespace handsets
