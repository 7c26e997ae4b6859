// The process-wide list of usable input and output devices, rebuilt whenever the audio system
// reports that the set of devices changed. The virtual call devices are never listed.
//
// The refresh and the change callback run on the audio notification thread while the
// user-interface thread reads the lists: one lock guards both lists, and readers get shared
// pointers and copies, never references into the lists.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "recorder/engine/audioDevice.h"

namespace recorder {

class audioDeviceListInitException {
 public:
  explicit audioDeviceListInitException(int32_t status) : status(status) {}
  int32_t getStatus() const { return status; }

 private:
  int32_t status;
};

class audioDeviceList {
 public:
  using deviceRef = boost::shared_ptr<audioDevice>;
  using changeCallback = int32_t (*)(audioDeviceList* list, void* userData);

  // The one list, created on the first call with that call's callback and user data (later
  // arguments are ignored). Throws audioDeviceListInitException when it cannot be built.
  static audioDeviceList* getInstance(changeCallback callback, void* userData);
  // Tears the list down (program exit, tests); the next getInstance builds a new one.
  static void destroyInstance();

  audioDeviceList(const audioDeviceList&) = delete;
  audioDeviceList& operator=(const audioDeviceList&) = delete;
  ~audioDeviceList();

  int32_t updateDeviceList();

  // Append the list's devices to `out`; -192 when `out` is empty afterwards.
  int32_t getInputDeviceList(std::vector<deviceRef>& out) const;
  int32_t getOutputDeviceList(std::vector<deviceRef>& out) const;
  deviceRef getFirstInputDevice() const;
  deviceRef getFirstOutputDevice() const;
  deviceRef getInputDeviceByUID(const std::string& uid) const;
  deviceRef getOutputDeviceByUID(const std::string& uid) const;
  deviceRef getInputDeviceByNickName(const std::string& nick) const;
  deviceRef getOutputDeviceByNickName(const std::string& nick) const;

  // A fresh search of the audio system, not of the lists: the device of that exact name that
  // has both input and output channels, or an empty pointer.
  static deviceRef getVirtualMic();
  static deviceRef getVirtualSpeaker();

 private:
  audioDeviceList(changeCallback callback, void* userData);
  static coreaudio::OSStatus listener(coreaudio::AudioObjectID object, uint32_t count,
                                      const coreaudio::AudioObjectPropertyAddress* addresses, void* clientData);
  static deviceRef findVirtual(const char* name);

  std::vector<deviceRef> inputDevices;
  std::vector<deviceRef> outputDevices;
  changeCallback callback = nullptr;
  void* userData = nullptr;
  mutable std::mutex m_lock;
};

}  // namespace recorder
