// The key and DTMF tones on the handset's own output: the generator lives in the output device's
// I/O target; a tone sets its character, brings the output to the key-tone volume, runs the
// device for the tone's length and puts the volume back. Tones play one at a time.
#include "console/SkypeController.h"
#include "console/SkypeControllerInternal.h"
#include "console/DTMF_Buffer.h"
#include "console/UserProfile.h"

namespace kite2 {

using namespace controller;
using mtcoreaudio::MTCoreAudioDevice;

SkypeController::ToneRequest SkypeController::toneRequest(char key, foundation::Clock::duration length) const {
  ToneRequest request;
  request.device = m_myOutputDevice;
  request.key = key;
  request.length = length;
  request.keyToneVolume = m_profile ? m_profile->keyToneVolume() : 0;
  return request;
}

void SkypeController::playDTMF(char key) { startTone(toneRequest(key, std::chrono::milliseconds(200))); }

void SkypeController::processPlayDTMF() { startTone(toneRequest('1', std::chrono::milliseconds(80))); }

void SkypeController::startTone(const ToneRequest& request) {
  if (!request.device) return;
  std::lock_guard lock(m_toneThreadsLock);
  // Finished clicks are joined as new ones come.
  std::erase_if(m_toneThreads, [](const std::shared_ptr<ToneThread>& t) {
    if (!t->done) return false;
    if (t->thread.joinable()) t->thread.join();
    return true;
  });
  auto entry = std::make_shared<ToneThread>();
  entry->thread = foundation::Thread(
      [this, request, raw = entry.get()] {
        playTone(request);
        raw->done = true;
      },
      "kite2 tone");
  m_toneThreads.push_back(std::move(entry));
}

void SkypeController::joinToneThreads() {
  std::vector<std::shared_ptr<ToneThread>> threads;
  {
    std::lock_guard lock(m_toneThreadsLock);
    threads.swap(m_toneThreads);
  }
  for (auto& t : threads)
    if (t->thread.joinable()) t->thread.join();
}

void SkypeController::allocNewDTMF_outputer(MTCoreAudioDevice& device) {
  m_DTMF_output = DTMF_Buffer::initWithOutputDevice(device);
  if (!m_DTMF_output) return;
  m_DTMF_output->setGain(0, 1.0f);
  m_DTMF_output->setGain(1, 1.0f);
  // The generator is the target's own: the I/O callback reaches it without a lock of ours.
  device.setDevicePaused(true);
  device.setIOTarget(
      [generator = m_DTMF_output](MTCoreAudioDevice&, const coreaudio::AudioTimeStamp&, const coreaudio::AudioBufferList*,
                                  const coreaudio::AudioTimeStamp&, coreaudio::AudioBufferList* output,
                                  const coreaudio::AudioTimeStamp& outputTime, void*) -> coreaudio::OSStatus {
        generator->readToAudioBufferList(output, outputTime);
        return 0;
      },
      nullptr);
  device.setDevicePaused(false);
}

void SkypeController::_chooseMyAudioStream(MTCoreAudioDevice& device) {
  // The generator takes the output's new format where it can (the device's I/O target keeps it);
  // else a new one is made, with the device paused, before the tone.
  if (m_DTMF_output && !m_DTMF_output->selectStream(device)) m_DTMF_output.reset();
}

void SkypeController::playTone(const ToneRequest& request) {
  if (!request.device) return;
  MTCoreAudioDevice& device = *request.device;
  std::lock_guard tones(m_toneLock);
  m_bChangeVolumeUI = false;
  // Another output device gets a generator of its own.
  if (m_toneDevice != request.device) {
    m_DTMF_output.reset();
    m_toneDevice = request.device;
  }
  if (m_bUpdaeStreamFormat.exchange(false)) _chooseMyAudioStream(device);
  if (request.keyToneVolume != 0) {
    if (!m_DTMF_output) allocNewDTMF_outputer(device);
    if (m_DTMF_output) m_DTMF_output->setDTMF_Key(request.key);
    const float volume = request.keyToneVolume == 1 ? 0.5f : 1.0f;
    // The channels' volumes as the device has them now are put back afterwards (the window's
    // copy of them may not know a channel the user never moved).
    float saved[2] = {};
    bool changed[2] = {false, false};
    for (uint32_t channel : {1u, 2u}) {
      saved[channel - 1] = device.volumeInfoForChannel(channel, kOutput).theVolume;
      if (volume == saved[channel - 1]) continue;
      device.setVolume(volume, channel, kOutput);
      changed[channel - 1] = true;
    }
    device.deviceStart();
    foundation::Clock::sleepFor(request.length);
    device.deviceStop();
    foundation::Clock::sleepFor(std::chrono::milliseconds(10));
    for (uint32_t channel : {1u, 2u})
      if (changed[channel - 1]) device.setVolume(saved[channel - 1], channel, kOutput);
  }
  m_bChangeVolumeUI = true;
}

}  // namespace kite2
