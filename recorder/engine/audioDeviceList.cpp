#include "recorder/engine/audioDeviceList.h"

#include <map>
#include <memory>

#include "recorder/engine/recorderStatus.h"

namespace recorder {

using namespace coreaudio;

namespace {

const AudioObjectPropertyAddress kDevicesAddress{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                                 kAudioObjectPropertyElementMaster};

std::mutex g_instanceLock;
std::unique_ptr<audioDeviceList> g_instance;

OSStatus readDeviceIDs(std::vector<AudioObjectID>& ids) {
  uint32_t size = 0;
  OSStatus status = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, kDevicesAddress, size);
  if (status != noErr) return status;
  return AudioObjectGetPropertyData(kAudioObjectSystemObject, kDevicesAddress, ids);
}

bool isVirtualName(const std::string& name) { return name == kVirtualMicName || name == kVirtualSpeakerName; }

// "Headset", then "Headset #2", "Headset #3" ... within one direction.
std::string nickName(std::map<std::string, int>& counter, const std::string& name) {
  const int n = ++counter[name];
  return n == 1 ? name : name + " #" + std::to_string(n);
}

template <class Match>
audioDeviceList::deviceRef findIn(std::mutex& lock, const std::vector<audioDeviceList::deviceRef>& list, Match match) {
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& d : list)
    if (match(*d)) return d;
  return {};
}

}  // namespace

audioDeviceList* audioDeviceList::getInstance(changeCallback callback, void* userData) {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance) {
    std::unique_ptr<audioDeviceList> list(new audioDeviceList(callback, userData));
    OSStatus status = AudioObjectAddPropertyListener(kAudioObjectSystemObject, kDevicesAddress, listener, list.get());
    if (status != noErr) throw audioDeviceListInitException(status);
    status = list->updateDeviceList();
    if (status != noErr) {
      AudioObjectRemovePropertyListener(kAudioObjectSystemObject, kDevicesAddress, listener, list.get());
      throw audioDeviceListInitException(status);
    }
    g_instance = std::move(list);
  }
  return g_instance.get();
}

void audioDeviceList::destroyInstance() {
  std::unique_ptr<audioDeviceList> list;
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    list = std::move(g_instance);
  }
}

audioDeviceList::audioDeviceList(changeCallback cb, void* data) : callback(cb), userData(data) {}

audioDeviceList::~audioDeviceList() {
  // Waits while the notification thread is inside the listener, so nothing runs on a dead list.
  AudioObjectRemovePropertyListener(kAudioObjectSystemObject, kDevicesAddress, listener, this);
}

OSStatus audioDeviceList::listener(AudioObjectID, uint32_t count, const AudioObjectPropertyAddress* addresses,
                                   void* clientData) {
  bool devicesChanged = false;
  for (uint32_t i = 0; i < count; ++i)
    if (addresses[i].mSelector == kAudioHardwarePropertyDevices) devicesChanged = true;
  if (!devicesChanged) return noErr;
  auto* list = static_cast<audioDeviceList*>(clientData);
  const int32_t status = list->updateDeviceList();
  if (status != noErr) return status;
  return list->callback ? list->callback(list, list->userData) : noErr;
}

int32_t audioDeviceList::updateDeviceList() {
  std::vector<AudioObjectID> ids;
  const OSStatus status = readDeviceIDs(ids);
  if (status != noErr) return status;

  // Built aside and swapped in, so readers never see a half-built list.
  std::vector<deviceRef> inputs, outputs;
  std::map<std::string, int> inputNames, outputNames;
  for (AudioObjectID id : ids) {
    deviceRef device;
    try {
      device.reset(new audioDevice(id));
    } catch (const audioDeviceGetInfoException&) {
      continue;  // unreadable devices are left out silently
    }
    if (isVirtualName(device->name)) continue;
    if (device->inputChannels > 0) {
      device->inputNickName = nickName(inputNames, device->name);
      inputs.push_back(device);
    }
    if (device->outputChannels > 0) {
      device->outputNickName = nickName(outputNames, device->name);
      outputs.push_back(device);
    }
  }
  std::lock_guard<std::mutex> guard(m_lock);
  inputDevices.swap(inputs);
  outputDevices.swap(outputs);
  return noErr;
}

int32_t audioDeviceList::getInputDeviceList(std::vector<deviceRef>& out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  out.insert(out.end(), inputDevices.begin(), inputDevices.end());
  return out.empty() ? kNoDevice : 0;
}

int32_t audioDeviceList::getOutputDeviceList(std::vector<deviceRef>& out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  out.insert(out.end(), outputDevices.begin(), outputDevices.end());
  return out.empty() ? kNoDevice : 0;
}

audioDeviceList::deviceRef audioDeviceList::getFirstInputDevice() const {
  return findIn(m_lock, inputDevices, [](const audioDevice&) { return true; });
}

audioDeviceList::deviceRef audioDeviceList::getFirstOutputDevice() const {
  return findIn(m_lock, outputDevices, [](const audioDevice&) { return true; });
}

audioDeviceList::deviceRef audioDeviceList::getInputDeviceByUID(const std::string& uid) const {
  return findIn(m_lock, inputDevices, [&](const audioDevice& d) { return d.uid == uid; });
}

audioDeviceList::deviceRef audioDeviceList::getOutputDeviceByUID(const std::string& uid) const {
  return findIn(m_lock, outputDevices, [&](const audioDevice& d) { return d.uid == uid; });
}

audioDeviceList::deviceRef audioDeviceList::getInputDeviceByNickName(const std::string& nick) const {
  return findIn(m_lock, inputDevices, [&](const audioDevice& d) { return d.inputNickName == nick; });
}

audioDeviceList::deviceRef audioDeviceList::getOutputDeviceByNickName(const std::string& nick) const {
  return findIn(m_lock, outputDevices, [&](const audioDevice& d) { return d.outputNickName == nick; });
}

audioDeviceList::deviceRef audioDeviceList::findVirtual(const char* name) {
  std::vector<AudioObjectID> ids;
  if (readDeviceIDs(ids) != noErr) return {};
  for (AudioObjectID id : ids) {
    // Only the device of that name is read whole.
    std::string deviceName;
    if (AudioObjectGetPropertyData(id, {kAudioObjectPropertyName, kAudioObjectPropertyScopeInput, 0}, deviceName) !=
            noErr ||
        deviceName != name)
      continue;
    try {
      deviceRef device(new audioDevice(id));
      if (device->inputChannels > 0 && device->outputChannels > 0 && device->name == name) return device;
    } catch (const audioDeviceGetInfoException&) {
    }
  }
  return {};
}

audioDeviceList::deviceRef audioDeviceList::getVirtualMic() { return findVirtual(kVirtualMicName); }
audioDeviceList::deviceRef audioDeviceList::getVirtualSpeaker() { return findVirtual(kVirtualSpeakerName); }

}  // namespace recorder
