// The key and DTMF tones on the handset's own output: the generator lives in the output device's
// I/O target; a tone sets its character, brings the output to the key-tone volume, runs the
// device for the tone's length and puts the user's volume back. Tones play one at a time, in the
// order they were asked for.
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

bool SkypeController::hasKeyTone(uint8_t key) {
  switch (key) {
    case kKeyLeftSoft:
    case kKeyRightSoft:
    case kKeySkype:
    case kKeyUp:
    case kKeyDown:
    case kKeyGreen:
    case kKeyRed:
    case kKeyContacts:
    case kKeyHold:
    case kKeyMute:
    case kKeyPlus:
    case kKeyFastUp:
    case kKeyFastDown:
      return true;
    default:
      return key >= 0xB0 && key <= 0xBB;  // the digits, "*" and "#"
  }
}

void SkypeController::normalStatusTones(uint8_t key) {
  switch (key) {
    case kKeyRed:
    case kKeyGreen:
    case kKeyHold:
    case kKeyMute:
    case kKeyPlus:
      playDTMF('1');
      break;
    case kKeyUp:
    case kKeyDown:
      processPlayDTMF();  // a second click, whether the contacts panel or Skype takes the key
      break;
    default:
      break;
  }
}

void SkypeController::startTone(const ToneRequest& request) {
  if (!request.device) return;
  std::lock_guard lock(m_toneQueueLock);
  m_toneQueue.push_back(request);
  if (m_tonePlayerRunning) return;
  // The last player has left its loop (it cleared the flag under this lock): it is joined
  // before a new one starts.
  if (m_tonePlayer.joinable()) m_tonePlayer.join();
  m_tonePlayerRunning = true;
  m_tonePlayer = foundation::Thread([this] { playQueuedTones(); }, "kite2 tone");
}

void SkypeController::playQueuedTones() {
  for (;;) {
    ToneRequest request;
    {
      std::lock_guard lock(m_toneQueueLock);
      if (m_toneQueue.empty()) {
        m_tonePlayerRunning = false;
        return;
      }
      request = std::move(m_toneQueue.front());
      m_toneQueue.pop_front();
    }
    playTone(request);
  }
}

void SkypeController::joinToneThreads() {
  foundation::Thread player;
  {
    std::lock_guard lock(m_toneQueueLock);
    m_toneQueue.clear();
    player = std::move(m_tonePlayer);
  }
  if (player.joinable()) player.join();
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
  // From here until the user's volume is back, the output's volume notices are the tone's.
  ++m_toneVolumeChanges;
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
    bool changed[2] = {false, false};
    for (uint32_t channel : {1u, 2u}) {
      if (volume == m_outputVolume[channel - 1]) continue;
      device.setVolume(volume, channel, kOutput);
      changed[channel - 1] = true;
    }
    device.deviceStart();
    foundation::Clock::sleepFor(request.length);
    device.deviceStop();
    foundation::Clock::sleepFor(std::chrono::milliseconds(10));
    // The user's volume as it stands now: a volume key pressed while the tone played is kept.
    for (uint32_t channel : {1u, 2u})
      if (changed[channel - 1]) device.setVolume(m_outputVolume[channel - 1], channel, kOutput);
  }
  ++m_toneVolumeChanges;
  m_bChangeVolumeUI = true;
}

}  // namespace kite2
