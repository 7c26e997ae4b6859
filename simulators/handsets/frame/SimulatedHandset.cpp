#include "simulators/handsets/frame/SimulatedHandset.h"

#include <cstdio>

#include "platform/foundation/UsbIdentity.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "platform/sim/iokit/UsbAudio.h"

namespace handsets {

SimulatedHandset::SimulatedHandset(HandsetDescription description)
    : m_description(std::move(description)), m_audioForm(m_description.audioForm) {}

SimulatedHandset::~SimulatedHandset() { unplug(); }

std::string SimulatedHandset::audioDeviceUID(const std::string& productName, uint32_t locationID, int n) {
  char location[16];
  std::snprintf(location, sizeof location, "%X", locationID);
  return "KAVROUSBAudio:" + productName + ":" + location + ":" + std::to_string(n);
}

void SimulatedHandset::setAudioForm(AudioForm form) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_audioForm = form;
}

void SimulatedHandset::setVendorID(uint16_t vendorID) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_vendorID = vendorID;
}

int64_t SimulatedHandset::vendorLocked() const {
  if (m_vendorID) return m_vendorID;
  return m_description.vendorID ? m_description.vendorID : foundation::usbVendorID();
}

AudioForm SimulatedHandset::audioForm() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_audioForm;
}

std::string SimulatedHandset::audioDeviceName() const {
  return m_description.audioDeviceName.empty() ? m_description.productName : m_description.audioDeviceName;
}

const iokit::Service& SimulatedHandset::usbDeviceLocked() {
  if (!m_usbDevice) {
    m_usbDevice = sim::SimulatedRegistry::addService("IOUSBDevice", {{"VendorID", vendorLocked()},
                                                                     {"ProductID", int64_t(m_description.productID)},
                                                                     {"LocationID", int64_t(m_description.locationID)},
                                                                     {"USB Product Name", m_description.productName}});
  }
  return m_usbDevice;
}

void SimulatedHandset::plugInAudio() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_audioDevices.empty() || (!m_description.audioInputChannels && !m_description.audioOutputChannels)) return;
  // The devices of the form, each as {input, output}.
  std::vector<std::pair<bool, bool>> devices;
  switch (m_audioForm) {
    case AudioForm::Both: devices = {{true, true}}; break;
    case AudioForm::Split: devices = {{false, true}, {true, false}}; break;
    case AudioForm::InputOnly: devices = {{true, false}}; break;
    case AudioForm::OutputOnly: devices = {{false, true}}; break;
  }
  auto host = sim::SimAudioHost::instance();
  for (size_t i = 0; i < devices.size(); ++i) {
    const bool input = devices[i].first && m_description.audioInputChannels;
    const bool output = devices[i].second && m_description.audioOutputChannels;
    const std::string uid = audioDeviceUID(m_description.productName, m_description.locationID, int(i + 1));
    sim::plugUsbAudio(usbDeviceLocked(), {m_description.locationID, uid, input ? 1 : 0, output ? 1 : 0});
    if (!host) continue;
    sim::AudioDeviceDescription audio;
    audio.name = audioDeviceName();
    audio.uid = uid;
    if (input) audio.inputStreams = {m_description.audioInputChannels};
    if (output) audio.outputStreams = {m_description.audioOutputChannels};
    m_audioDevices.push_back(host->addDevice(audio));
  }
}

void SimulatedHandset::plugIn() {
  plugInAudio();
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hidPlugged) return;
  m_hidPlugged = true;
  const int64_t vendor = vendorLocked();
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
    if (!interface.reportDescriptor.empty()) hid["ReportDescriptor"] = foundation::Data(interface.reportDescriptor);
    auto device = sim::SimulatedRegistry::plugHIDDevice(hid, usb);
    device->setOutputHandler([this, i](const sim::HIDDevice::OutputReport& output) { receive(i, output); });
    m_hidDevices.push_back(std::move(device));
  }
  powerChanged(true);
}

void SimulatedHandset::unplug() {
  std::vector<std::shared_ptr<sim::HIDDevice>> devices;
  iokit::Service usb;
  std::vector<coreaudio::AudioDeviceID> audio;
  bool hid = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_usbDevice && m_audioDevices.empty()) return;
    devices.swap(m_hidDevices);
    usb = std::move(m_usbDevice);
    m_usbDevice = {};
    audio.swap(m_audioDevices);
    hid = m_hidPlugged;
    m_hidPlugged = false;
  }
  for (auto& device : devices) device->setOutputHandler(nullptr);
  for (auto& device : devices) device->unplug();
  if (usb) sim::SimulatedRegistry::unplug(usb);  // with the audio function below it
  if (auto host = sim::SimAudioHost::instance())
    for (coreaudio::AudioDeviceID id : audio) host->removeDevice(id);
  if (hid) powerChanged(false);
}

bool SimulatedHandset::isPluggedIn() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hidPlugged;
}

std::optional<coreaudio::AudioDeviceID> SimulatedHandset::audioDevice() const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_audioDevices.empty()) return std::nullopt;
  return m_audioDevices.front();
}

std::vector<coreaudio::AudioDeviceID> SimulatedHandset::audioDevices() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_audioDevices;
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

std::shared_ptr<sim::HIDDevice> SimulatedHandset::hidDevice(size_t interfaceIndex) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return interfaceIndex < m_hidDevices.size() ? m_hidDevices[interfaceIndex] : nullptr;
}

void SimulatedHandset::sendInputReport(size_t interfaceIndex, const std::vector<uint8_t>& report) {
  if (auto device = hidDevice(interfaceIndex)) device->sendInputReport(report);
}

}  // namespace handsets
