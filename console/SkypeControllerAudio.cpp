// The handset's audio devices, their volumes, and the devices Skype is given in place of the
// virtual ones.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

void SkypeController::sendSkypeAudioDevices(const HandsetRecordPtr& record, bool preferHandset) {
  const auto& link = record->skypeManager;
  if (!link || !virtualDevice) return;
  const std::string out = skypeDeviceInstead(record, false, preferHandset);
  const std::string in = skypeDeviceInstead(record, true, preferHandset);
  if (!out.empty()) link->sendSkypeCommand("SET AUDIO_OUT " + out);
  if (!in.empty()) link->sendSkypeCommand("SET AUDIO_IN " + in);
}

std::string SkypeController::skypeDeviceInstead(const HandsetRecordPtr& record, bool input, bool preferHandset) const {
  const auto& own = input ? record->audioInGUID : record->audioOutGUID;
  if (preferHandset && own && !own->empty()) return *own;
  // The other device was found at the last scan and may have gone since; Skype is never handed a
  // device that is not there.
  const std::string& other = input ? virtualDevice->getOtherInDevice() : virtualDevice->getOtherOutDevice();
  if (!other.empty() && MTCoreAudioDevice::deviceWithUID(other)) return other;
  const auto fallback = input ? MTCoreAudioDevice::defaultInputDevice() : MTCoreAudioDevice::defaultOutputDevice();
  const auto uid = fallback ? fallback->deviceUID() : std::nullopt;
  // The handset that goes away is no device for Skype either.
  if (!uid || (own && *uid == *own)) return {};
  return *uid;
}

void SkypeController::updateAudioVolume(const HandsetRecordPtr& record) {
  if (!record) return;  // no handset: its devices were dropped at its removal
  const std::weak_ptr<mtcoreaudio::MTCoreAudioDeviceDelegate> delegate = shared_from_this();
  if (record->audioInGUID && !m_myInputDevice) {
    if ((m_myInputDevice = MTCoreAudioDevice::deviceWithUID(*record->audioInGUID))) {
      m_myInputDevice->setDataSource("Microphone", kInput);
      m_myInputDevice->setDelegate(delegate);
    }
  }
  if (record->audioOutGUID && !m_myOutputDevice) {
    if ((m_myOutputDevice = MTCoreAudioDevice::deviceWithUID(*record->audioOutGUID))) {
      m_myOutputDevice->setDelegate(delegate);
      registerDeviceIO(m_myOutputDevice);
    }
  }
}

void SkypeController::setVolume(float volume, int direction, uint32_t channel) {
  const auto& device = direction == kInput ? m_myInputDevice : m_myOutputDevice;
  if (!device || volume < 0 || volume > 1) return;
  device->setVolume(volume, channel, direction == kInput ? kInput : kOutput);
}

void SkypeController::SetSpeakerVolume(float volume) { setVolume(volume, kOutput, 1); }

void SkypeController::SetMircophoneVolume(float volume) { setVolume(volume, kInput, 0); }

void SkypeController::registerDeviceIO(const std::shared_ptr<MTCoreAudioDevice>& device) {
  // The key and DTMF tones are played from this target once their generator exists.
  device->setIOTarget([](MTCoreAudioDevice&, const coreaudio::AudioTimeStamp&, const coreaudio::AudioBufferList*,
                         const coreaudio::AudioTimeStamp&, coreaudio::AudioBufferList*,
                         const coreaudio::AudioTimeStamp&, void*) -> coreaudio::OSStatus { return 0; },
                      nullptr);
  m_bUpdaeStreamFormat = true;
  m_DTMF_output.reset();
}

void SkypeController::audioDeviceNominalSampleRateDidChange(MTCoreAudioDevice&) { m_bUpdaeStreamFormat = true; }

void SkypeController::audioDeviceStreamsListDidChange(MTCoreAudioDevice&) { m_bUpdaeStreamFormat = true; }

void SkypeController::audioDeviceChannelsByStreamDidChange(MTCoreAudioDevice& device, int direction) {
  if (direction == kOutput && m_myOutputDevice && device.deviceID() == m_myOutputDevice->deviceID())
    m_bUpdaeStreamFormat = true;
}

void SkypeController::routeHandsetIntoVirtualDevices() {
  if (!virtualDevice) return;
  // The handset's microphone feeds the virtual microphone, and what Skype plays on the virtual
  // speaker is heard on the handset, each only where the virtual device exists.
  if (!virtualDevice->getVirtualMicUid().empty() && !virtualDevice->getKite2InUid().empty()) {
    virtualDevice->setMicDevice(virtualDevice->getKite2InUid());
    virtualDevice->startMic();
  }
  if (!virtualDevice->getVirtualSpeakerUid().empty() && !virtualDevice->getKite2OutUid().empty()) {
    virtualDevice->setSpeakerDevice(virtualDevice->getKite2OutUid());
    virtualDevice->startSpeaker();
  }
}

}  // namespace kite2
