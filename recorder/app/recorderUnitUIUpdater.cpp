/*
 * Measures captured sound and feeds it to the display updater it derives from. Each process call
 * adds its frames to the elapsed time, finds the peak of the first buffer and passes both to
 * cycle; the samples are only read. The constructor turns the recording's settings into the four
 * slot texts once, so they stay fixed for the updater's life.
 */
#include "recorder/app/recorderUnitUIUpdater.h"

#include <algorithm>
#include <cmath>

#include "recorder/app/recDisplay.h"

namespace recorder {

namespace {
bool g_blinkPhase = true;  // every recording updater blinks in step
}

// The base gets the address of g_blinkPhase, which lives at file scope and so outlasts the
// updaters that share it.
recorderUnitUIUpdater::recorderUnitUIUpdater(recDisplay* display, bool isMicTest, bool isDual,
                                             const std::string& fileType, int sampleRate, int bitrate, int channels,
                                             int periodMs, std::function<void()> postStop)
    : recDisplayUpdater(setup{display,
                              {typeText(fileType), rateText(sampleRate), bitrateText(fileType, bitrate),
                               channelsText(channels)},
                              isMicTest ? "Mic testing" : "Recording", isMicTest, control::gauge, &g_blinkPhase,
                              std::move(postStop)},
                        periodMs),
      m_isMicTest(isMicTest),
      m_isDual(isDual) {}

int32_t recorderUnitUIUpdater::process(audioSource* source, uint32_t*, const coreaudio::AudioTimeStamp*, uint32_t,
                                       uint32_t frameCount, coreaudio::AudioBufferList* data) {
  // Without a source, a format or a positive rate the cycle adds no time, which also avoids a
  // division by zero. At 48000 Hz, 480 frames add 0.01 s.
  const double rate = source && source->streamFormat ? source->streamFormat->mSampleRate : 0;
  const double elapsed = m_elapsed.load(std::memory_order_relaxed) + (rate > 0 ? frameCount / rate : 0);
  // A separate load and store is enough only because one thread writes; a second writer could lose
  // time between the two.
  m_elapsed.store(elapsed, std::memory_order_relaxed);
  // The level: the largest magnitude of the first buffer's samples, from -1 (no samples).
  float peak = -1;
  if (data && data->mNumberBuffers > 0 && data->mBuffers[0].mData) {
    const auto* samples = static_cast<const float*>(data->mBuffers[0].mData);
    // The byte size limits the loop too: a buffer of 1024 bytes holds 256 floats, so a frame count
    // of 512 still reads 256.
    const uint32_t n = std::min<uint32_t>(frameCount, data->mBuffers[0].mDataByteSize / sizeof(float));
    for (uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(samples[i]));
  }
  // Whole seconds are passed on, cut off rather than rounded: 15.9 gives 15. A peak still at -1
  // gives a gauge value of 0.
  cycle(int(elapsed), gaugeValue(peak));
  // Every cycle past the limit asks again, until the test has stopped: a stop that failed is
  // tried once more.
  if (m_isMicTest && elapsed > kMicTestSeconds) wantStop();
  return 0;
}

int32_t recorderUnitUIUpdater::pause(audioSource*) {
  paused();
  if (recDisplay* d = display()) d->setGaugeValue(0);
  return 0;
}

int32_t recorderUnitUIUpdater::stop(audioSource*) {
  stopped();
  return 0;
}

int recorderUnitUIUpdater::gaugeValue(float peak) {
  const float percent = peak * 100;
  // A sample beyond full scale (after the gain) or no sample at all stays inside the gauge.
  return !(percent > 0) ? 0 : percent >= 100 ? 100 : int(percent);
}

std::string recorderUnitUIUpdater::typeText(const std::string& fileType) { return fileType == "M4A" ? "AAC" : fileType; }

std::string recorderUnitUIUpdater::rateText(int sampleRate) {
  switch (sampleRate) {
    case 8000: return "8.0K";
    case 22050: return "22.05K";
    case 32000: return "32.0K";
    case 44100: return "44.1K";
    case 48000: return "48K";
    // A rate not listed appears as plain digits, so 16000 gives "16000".
    default: return std::to_string(sampleRate);
  }
}

std::string recorderUnitUIUpdater::bitrateText(const std::string& fileType, int bitrate) {
  return fileType == "MP3" ? std::to_string(bitrate) + "Kbit" : "N/A";
}

std::string recorderUnitUIUpdater::channelsText(int channels) {
  return channels == 1 ? "Mono" : channels == 2 ? "Stereo" : std::to_string(channels);
}

}  // namespace recorder
