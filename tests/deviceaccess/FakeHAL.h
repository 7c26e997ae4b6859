// An audio backend holding exactly the properties a test gives it, with which of them may be
// written and the translations it answers; a write notifies the listeners as the audio system
// does. For the routines whose properties the simulated host does not have (decibels, data
// sources, play-through, streams).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Clock.h"

namespace kavro::test {

class FakeHAL : public coreaudio::AudioBackend {
 public:
  using Address = coreaudio::AudioObjectPropertyAddress;
  using Value = coreaudio::PropertyValue;

  void set(coreaudio::AudioObjectID object, const Address& address, Value value, bool settable = false) {
    std::lock_guard lock(m_lock);
    m_values[key(object, address)] = {std::move(value), settable};
    m_objects.insert(object);
  }
  void translate(coreaudio::AudioObjectID object, const Address& address, uint32_t qualifier, std::string text) {
    std::lock_guard lock(m_lock);
    m_translations[{key(object, address), qualifier}] = std::move(text);
    m_objects.insert(object);
  }
  Value value(coreaudio::AudioObjectID object, const Address& address) const {
    std::lock_guard lock(m_lock);
    return m_values.at(key(object, address)).value;
  }
  // Runs after every read, outside the lock (a device list that changes between two reads).
  void afterRead(std::function<void(coreaudio::AudioObjectID, const Address&)> hook) {
    std::lock_guard lock(m_lock);
    m_afterRead = std::move(hook);
  }

  coreaudio::OSStatus getProperty(coreaudio::AudioObjectID object, const Address& address, Value& out) override {
    std::function<void(coreaudio::AudioObjectID, const Address&)> hook;
    {
      std::lock_guard lock(m_lock);
      auto it = m_values.find(key(object, address));
      if (it == m_values.end()) return missing(object);
      out = it->second.value;
      hook = m_afterRead;
    }
    if (hook) hook(object, address);
    return coreaudio::noErr;
  }
  coreaudio::OSStatus setProperty(coreaudio::AudioObjectID object, const Address& address,
                                  const Value& value) override {
    {
      std::lock_guard lock(m_lock);
      auto it = m_values.find(key(object, address));
      if (it == m_values.end()) return missing(object);
      if (!it->second.settable) return coreaudio::kAudioHardwareIllegalOperationError;
      if (it->second.value.index() != value.index()) return coreaudio::kAudioHardwareBadPropertySizeError;
      it->second.value = value;
    }
    coreaudio::notifyPropertiesChanged(object, {address});
    return coreaudio::noErr;
  }
  coreaudio::OSStatus isPropertySettable(coreaudio::AudioObjectID object, const Address& address,
                                         bool& out) override {
    std::lock_guard lock(m_lock);
    auto it = m_values.find(key(object, address));
    if (it == m_values.end()) return missing(object);
    out = it->second.settable;
    return coreaudio::noErr;
  }
  coreaudio::OSStatus getTranslatedProperty(coreaudio::AudioObjectID object, const Address& address,
                                            uint32_t qualifier, Value& out) override {
    std::lock_guard lock(m_lock);
    auto it = m_translations.find({key(object, address), qualifier});
    if (it == m_translations.end()) return missing(object);
    out = it->second;
    return coreaudio::noErr;
  }
  coreaudio::OSStatus startIO(coreaudio::AudioDeviceID, bool, bool, IOProc, void*, uint64_t&) override {
    return coreaudio::kAudioHardwareIllegalOperationError;
  }
  coreaudio::OSStatus stopIO(uint64_t) override { return coreaudio::kAudioHardwareNotRunningError; }

 private:
  using Key = std::tuple<coreaudio::AudioObjectID, uint32_t, uint32_t, uint32_t>;
  struct Entry {
    Value value;
    bool settable = false;
  };
  static Key key(coreaudio::AudioObjectID object, const Address& a) {
    return {object, a.mSelector, a.mScope, a.mElement};
  }
  coreaudio::OSStatus missing(coreaudio::AudioObjectID object) const {
    return m_objects.contains(object) ? coreaudio::kAudioHardwareUnknownPropertyError
                                      : coreaudio::kAudioHardwareBadObjectError;
  }

  mutable std::mutex m_lock;
  std::map<Key, Entry> m_values;
  std::map<std::pair<Key, uint32_t>, std::string> m_translations;
  std::set<coreaudio::AudioObjectID> m_objects;
  std::function<void(coreaudio::AudioObjectID, const Address&)> m_afterRead;
};

// A fresh FakeHAL in place of the audio system, on the virtual clock, once nothing of an earlier
// system is still on its way.
inline std::shared_ptr<FakeHAL> installFake() {
  foundation::Clock::useVirtual();
  coreaudio::waitForNotifications();
  auto fake = std::make_shared<FakeHAL>();
  coreaudio::installBackend(fake);
  return fake;
}

}  // namespace kavro::test
