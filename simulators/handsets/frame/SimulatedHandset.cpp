#include "simulators/handsets/frame/SimulatedHandset.h"

#include <cstdio>

#include "platform/foundation/UsbIdentity.h"
#include "platform/iokit/HIDTypes.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/sim/iokit/SimulatedRegistry.h"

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

AudioForm SimulatedHandset::audioForm() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_audioForm;
}

void SimulatedHandset::plugInAudio() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_audioDevices.empty()) return;
  auto host = sim::SimAudioHost::instance();
  if (!host) return;
  // The devices of the form, each as {input, output}.
  std::vector<std::pair<bool, bool>> devices;
  switch (m_audioForm) {
    case AudioForm::Both: devices = {{true, true}}; break;
    case AudioForm::Split: devices = {{false, true}, {true, false}}; break;
    case AudioForm::InputOnly: devices = {{true, false}}; break;
    case AudioForm::OutputOnly: devices = {{false, true}}; break;
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    sim::AudioDeviceDescription audio;
    audio.name = m_description.productName;
    audio.uid = audioDeviceUID(m_description.productName, m_description.locationID, int(i + 1));
    if (devices[i].first && m_description.audioInputChannels) audio.inputStreams = {m_description.audioInputChannels};
    if (devices[i].second && m_description.audioOutputChannels)
      audio.outputStreams = {m_description.audioOutputChannels};
    m_audioDevices.push_back(host->addDevice(audio));
  }
}

void SimulatedHandset::plugIn() {
  plugInAudio();
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_usbDevice) return;
  const int64_t vendor = foundation::usbVendorID();
  foundation::Dictionary usb{{"VendorID", vendor},
                             {"ProductID", int64_t(m_description.productID)},
                             {"LocationID", int64_t(m_description.locationID)},
                             {"USB Product Name", m_description.productName}};
  m_usbDevice = sim::SimulatedRegistry::addService("IOUSBDevice", usb);
  for (size_t i = 0; i < m_description.interfaces.size(); ++i) {
    const auto& interface = m_description.interfaces[i];
    foundation::Dictionary hid{{"VendorID", vendor},
                               {"ProductID", int64_t(m_description.productID)},
                               {"LocationID", int64_t(m_description.locationID)},
                               {"Product", m_description.productName},
                               {"PrimaryUsagePage", int64_t(interface.usagePage)},
                               {"PrimaryUsage", int64_t(interface.usage)}};
    auto device = sim::SimulatedRegistry::plugHIDDevice(hid, m_usbDevice);
    device->setOutputHandler([this, i](const sim::HIDDevice::OutputReport& output) { receive(i, output); });
    m_hidDevices.push_back(std::move(device));
  }
  powerChanged(true);
}

void SimulatedHandset::unplug() {
  std::vector<std::shared_ptr<sim::HIDDevice>> devices;
  iokit::Service usb;
  std::vector<coreaudio::AudioDeviceID> audio;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_usbDevice && m_audioDevices.empty()) return;
    devices.swap(m_hidDevices);
    usb = std::move(m_usbDevice);
    m_usbDevice = {};
    audio.swap(m_audioDevices);
  }
  for (auto& device : devices) device->setOutputHandler(nullptr);
  if (usb) sim::SimulatedRegistry::unplug(usb);  // the HID services below it go too
  if (auto host = sim::SimAudioHost::instance())
    for (coreaudio::AudioDeviceID id : audio) host->removeDevice(id);
  if (usb) powerChanged(false);
}

bool SimulatedHandset::isPluggedIn() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return bool(m_usbDevice);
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
