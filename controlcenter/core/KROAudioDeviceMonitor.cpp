#include "controlcenter/core/KROAudioDeviceMonitor.h"

#include <mutex>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhone.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

using namespace coreaudio;

// What the listener and the work it queues on the main loop share with the monitor. Closing it
// releases a listener waiting for the main thread, so the monitor can go while one waits.
struct KROAudioDeviceMonitor::Handoff {
  std::mutex lock;
  foundation::Condition changed;
  KROAudioDeviceMonitor* monitor = nullptr;  // null once closed
  uint64_t queued = 0, done = 0;
};

namespace {

constexpr AudioObjectPropertySelector kWatched[] = {kAudioHardwarePropertyDevices,
                                                     kAudioHardwarePropertyDefaultInputDevice,
                                                     kAudioHardwarePropertyDefaultOutputDevice};

// One registration per property, so that a notice naming several of them calls the listener once
// for each, with that property's id.
template <AudioObjectPropertySelector Property>
OSStatus listenerFor(AudioObjectID, uint32_t count, const AudioObjectPropertyAddress* addresses, void* clientData) {
  for (uint32_t i = 0; i < count; ++i) {
    if (addresses[i].mSelector == Property) return KROAudioDeviceMonitor::AHPropertyListenerProc(Property, clientData);
  }
  return noErr;
}

AudioObjectPropertyListenerProc listenerProc(AudioObjectPropertySelector property) {
  switch (property) {
    case kAudioHardwarePropertyDevices: return &listenerFor<kAudioHardwarePropertyDevices>;
    case kAudioHardwarePropertyDefaultInputDevice: return &listenerFor<kAudioHardwarePropertyDefaultInputDevice>;
    default: return &listenerFor<kAudioHardwarePropertyDefaultOutputDevice>;
  }
}

AudioObjectPropertyAddress hardware(AudioObjectPropertySelector property) {
  return {property, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster};
}

// The sum of the channels of a direction's streams; 0 when there are none or the configuration
// cannot be read.
int32_t channelCount(AudioDeviceID device, AudioObjectPropertyScope scope) {
  const AudioObjectPropertyAddress address{kAudioDevicePropertyStreamConfiguration, scope, 0};
  uint32_t size = 0;
  if (AudioObjectGetPropertyDataSize(device, address, size) != noErr || size == 0) return 0;
  AudioBufferList streams;
  if (AudioObjectGetPropertyData(device, address, streams) != noErr) return 0;
  int32_t channels = 0;
  for (uint32_t i = 0; i < streams.mNumberBuffers; ++i) channels += int32_t(streams.mBuffers[i].mNumberChannels);
  return channels;
}

}  // namespace

KROAudioDeviceMonitor::KROAudioDeviceMonitor()
    : m_mainRunLoop(foundation::RunLoop::currentShared()), m_handoff(std::make_shared<Handoff>()) {
  m_handoff->monitor = this;
  registerListener();
  updateAudioDeviceList();
}

KROAudioDeviceMonitor::~KROAudioDeviceMonitor() {
  {
    std::lock_guard<std::mutex> guard(m_handoff->lock);
    m_handoff->monitor = nullptr;
    m_handoff->changed.notifyAll();
  }
  // Removing waits for a listener in progress, which the closed hand-off has let go.
  if (m_listening) {
    for (auto property : kWatched)
      AudioObjectRemovePropertyListener(kAudioObjectSystemObject, hardware(property), listenerProc(property), this);
  }
}

void KROAudioDeviceMonitor::registerListener() {
  for (auto property : kWatched) {
    if (AudioObjectAddPropertyListener(kAudioObjectSystemObject, hardware(property), listenerProc(property), this) ==
        noErr)
      m_listening = true;
  }
}

void KROAudioDeviceMonitor::updateAudioDeviceList() {
  uint32_t size = 0;
  if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, hardware(kAudioHardwarePropertyDevices), size) != noErr)
    return;  // the list, the virtual records and the handsets stay as they are
  m_AvailableDevices.clear();
  std::vector<AudioObjectID> ids;
  if (size / 4 > 0 &&
      AudioObjectGetPropertyData(kAudioObjectSystemObject, hardware(kAudioHardwarePropertyDevices), ids) == noErr) {
    for (AudioDeviceID id : ids) {
      auto device = std::make_shared<KROAudioDevice>();
      device->setID(id);
      const AudioObjectPropertyAddress name{kAudioObjectPropertyName, kAudioObjectPropertyScopeOutput, 0};
      const AudioObjectPropertyAddress uid{kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeOutput, 0};
      std::string text;
      if (AudioObjectGetPropertyData(id, name, text) == noErr) device->setName(text);
      if (AudioObjectGetPropertyData(id, uid, text) == noErr) device->setUID(text);
      device->setInputChannel(channelCount(id, kAudioObjectPropertyScopeInput));
      device->setOutputChannel(channelCount(id, kAudioObjectPropertyScopeOutput));
      m_AvailableDevices.push_back(device);
      if (device->name() == kVirtualMicrophoneName) {
        m_VirtualMicrophone = device;
      } else if (device->name() == kVirtualSpeakerName) {
        m_VirtualSpeaker = device;
      }
    }
  }
  // Each handset finds its devices in the new list.
  if (KROControlCenter* controller = KROControlCenter::defaultControlCenter()) {
    if (KROPhoneMonitor* phones = controller->phoneMonitor()) {
      for (const auto& phone : phones->connectedPhones()) phone->claimAudioDevices();
    }
  }
}

std::shared_ptr<KROAudioDevice> KROAudioDeviceMonitor::getAudioDeviceByID(uint32_t deviceID) const {
  for (auto it = m_AvailableDevices.rbegin(); it != m_AvailableDevices.rend(); ++it) {
    if ((*it)->deviceID() == deviceID) return *it;
  }
  return nullptr;
}

std::optional<std::string> KROAudioDeviceMonitor::virtualMicrophoneUid() const {
  if (!m_VirtualMicrophone) return std::nullopt;
  return m_VirtualMicrophone->uid();
}

std::optional<std::string> KROAudioDeviceMonitor::virtualSpeakerUid() const {
  if (!m_VirtualSpeaker) return std::nullopt;
  return m_VirtualSpeaker->uid();
}

OSStatus KROAudioDeviceMonitor::AHPropertyListenerProc(AudioObjectPropertySelector propertyID, void* clientData) {
  auto* self = static_cast<KROAudioDeviceMonitor*>(clientData);
  const std::shared_ptr<Handoff> handoff = self->m_handoff;
  const char* notice = nullptr;
  switch (propertyID) {
    case kAudioHardwarePropertyDefaultInputDevice: notice = "DefaultAudioInDeviceChanged"; break;
    case kAudioHardwarePropertyDefaultOutputDevice: notice = "DefaultAudioOutDeviceChanged"; break;
    case kAudioHardwarePropertyDevices: notice = "AudioDevicesModified"; break;
    default: return noErr;
  }
  const bool rebuild = propertyID == kAudioHardwarePropertyDevices;
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> guard(handoff->lock);
    if (!handoff->monitor) return noErr;
    ticket = ++handoff->queued;
  }
  self->m_mainRunLoop->perform([handoff, notice, rebuild] {
    // On the main thread, where the monitor is also destroyed: it is either here or gone.
    KROAudioDeviceMonitor* monitor;
    {
      std::lock_guard<std::mutex> guard(handoff->lock);
      monitor = handoff->monitor;
    }
    if (monitor) {
      if (rebuild) monitor->updateAudioDeviceList();
      foundation::NotificationCenter::defaultCenter().post(notice);
    }
    std::lock_guard<std::mutex> guard(handoff->lock);
    ++handoff->done;
    handoff->changed.notifyAll();
  });
  if (rebuild) {
    // The rebuild is waited for; the default-device notices are not.
    std::unique_lock<std::mutex> lock(handoff->lock);
    handoff->changed.wait(lock, [&] { return handoff->done >= ticket || !handoff->monitor; });
  }
  return noErr;
}

}  // namespace kro
