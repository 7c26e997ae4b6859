/*
 * Makes the two sines of a DTMF character and copies them into a device's output buffers. A
 * factory allocates the buffers, setDTMF_Key turns the character into two phase steps, and
 * readToAudioBufferList advances the phases block by block through fill. The phases, steps and
 * sample counter are shared with the reading thread without a lock, so the key or stream may
 * change only while the device does not run.
 */
#include "console/DTMF_Buffer.h"

#include <algorithm>
#include <cmath>

#include "platform/mtcoreaudio/MTCoreAudioDevice.h"

namespace kite2 {

using namespace coreaudio;
using mtcoreaudio::MTCoreAudioDevice;

namespace {

struct DTMFRow {
  char key;
  double low, high;
};

// "0" to "9", then "*" and "#".
constexpr DTMFRow DTMF_Table[] = {
    {'0', 941, 1336}, {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'4', 770, 1209}, {'5', 770, 1336},
    {'6', 770, 1477}, {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'*', 941, 1209}, {'#', 941, 1477},
};

}  // namespace

bool DTMF_Buffer::lookUp(char key, double& low, double& high) {
  // The row is a position in DTMF_Table, so the table must keep the digits in order, with * at 10
  // and # at 11.
  int row = -1;
  if (key >= '0' && key <= '9') row = key - '0';
  else if (key == '*') row = 10;
  else if (key == '#') row = 11;
  if (row < 0) {
    low = high = 0;
    return false;
  }
  low = std::trunc(DTMF_Table[row].low);
  high = std::trunc(DTMF_Table[row].high);
  return true;
}

std::optional<DTMF_Buffer::OutputFormat> DTMF_Buffer::outputFormatOf(MTCoreAudioDevice& device) {
  constexpr int kOutput = mtcoreaudio::kMTCoreAudioDevicePlaybackDirection;
  for (const auto& stream : device.streamsForDirection(kOutput))
    if (!stream.streamDescriptionForSide(0).isCanonicalFormat()) return std::nullopt;
  // A device whose maximum is 512 frames still gets 8192 * 1.01 = 8273.92, rounded up to 8274.
  const uint32_t largest = std::max(device.deviceMaxVariableBufferSizeInFrames(), kLargestCycle);
  return OutputFormat{device.nominalSampleRate(), device.channelsForDirection(kOutput),
                      uint32_t(std::ceil(double(largest) * 1.01))};
}

std::shared_ptr<DTMF_Buffer> DTMF_Buffer::initWithOutputDevice(MTCoreAudioDevice& device) {
  const auto format = outputFormatOf(device);
  if (!format) return nullptr;
  return initWithOutputSampleRate(format->rate, format->channels, format->bufferFrames);
}

bool DTMF_Buffer::selectStream(MTCoreAudioDevice& device) {
  const auto format = outputFormatOf(device);
  // The buffers are kept, so a smaller need is accepted and a larger one refused. The phase steps
  // stay those of the old rate until the next setDTMF_Key.
  if (!format || format->rate <= 0 || format->channels != channels() || format->bufferFrames > m_bufferFrames)
    return false;
  m_sampleRate = float(format->rate);
  return true;
}

std::shared_ptr<DTMF_Buffer> DTMF_Buffer::initWithOutputSampleRate(double rate, uint32_t channels,
                                                                   uint32_t bufferFrames) {
  std::shared_ptr<DTMF_Buffer> buffer(new DTMF_Buffer);
  buffer->outputBufferList = mtcoreaudio::MTAudioBufferListNew(channels, bufferFrames, false);
  // setDTMF_Key divides by the rate, so it must be above zero.
  if (!buffer->outputBufferList || rate <= 0) return nullptr;
  buffer->gainArray.assign(channels, 1.0f);
  buffer->m_bufferFrames = bufferFrames;
  buffer->m_sampleRate = float(rate);
  return buffer;
}

DTMF_Buffer::~DTMF_Buffer() { mtcoreaudio::MTAudioBufferListDispose(outputBufferList); }

void DTMF_Buffer::setDTMF_Key(char key) {
  m_key = key;
  double low = 0, high = 0;
  lookUp(key, low, high);
  // Phase step per sample: for 5 at 48000 Hz the low one is 770 * 6.28318 / 48000, about 0.1008.
  // The 7000 samples then last about 146 ms.
  m_fDelta1 = low * kTurn / m_sampleRate;
  m_fDelta2 = high * kTurn / m_sampleRate;
  m_fAngle1 = m_fAngle2 = 0;
  m_DataCounter = 0;
}

void DTMF_Buffer::setGain(uint32_t channel, float gain) {
  if (channel < gainArray.size()) gainArray[channel] = gain;
}

void DTMF_Buffer::readToAudioBufferList(AudioBufferList* output, const AudioTimeStamp&) {
  if (!output) return;
  // A cycle longer than the own buffers is filled block by block: no frame is left unwritten.
  const uint32_t frames = mtcoreaudio::MTAudioBufferListFrameCount(output);
  // With 8274 own frames, a request for 20000 is filled as 8274, 8274 and 3452. The phases carry
  // over, so the tone runs on between blocks.
  for (uint32_t offset = 0; offset < frames;) {
    const uint32_t n = std::min(frames - offset, m_bufferFrames);
    fill(output, offset, n);
    offset += n;
  }
}

void DTMF_Buffer::fill(AudioBufferList* output, uint32_t offset, uint32_t n) {
  AudioBufferList& own = *outputBufferList;
  // Each own buffer holds one channel of n frames of 4-byte samples.
  for (uint32_t b = 0; b < own.mNumberBuffers; ++b) own.mBuffers[b].mDataByteSize = uint32_t(n * sizeof(float));
  auto* tone = static_cast<float*>(own.mBuffers[0].mData);
  for (uint32_t f = 0; f < n; ++f) {
    if (m_DataCounter >= kToneSamples) {
      tone[f] = 0.0f;
      continue;
    }
    tone[f] = float(std::sin(m_fAngle1) + std::sin(m_fAngle2));
    ++m_DataCounter;
    m_fAngle1 += m_fDelta1;
    // Taking off a turn keeps the angle small; one subtraction is enough while the frequency is
    // below the sample rate.
    if (m_fAngle1 > kTurn) m_fAngle1 -= kTurn;
    m_fAngle2 += m_fDelta2;
    if (m_fAngle2 > kTurn) m_fAngle2 -= kTurn;
  }
  // The first channel is written anew for each block, so its gain does not build up.
  for (uint32_t b = 0; b < own.mNumberBuffers && b < gainArray.size(); ++b) {
    auto* samples = static_cast<float*>(own.mBuffers[b].mData);
    const float gain = gainArray[b];
    for (uint32_t f = 0; f < n; ++f) samples[f] *= gain;
  }
  mtcoreaudio::MTAudioBufferListCopy(outputBufferList, 0, output, offset, n);
}

}  // namespace kite2
