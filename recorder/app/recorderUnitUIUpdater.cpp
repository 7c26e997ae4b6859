#include "recorder/app/recorderUnitUIUpdater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "recorder/app/recView.h"

namespace recorder {

struct recorderUnitUIUpdater::shared {
  recView* view = nullptr;
  std::string texts[4];
  std::string status;
  std::atomic<uint64_t> elapsedNanos{0};
  std::atomic<int> level{0};
  std::atomic<int> updaterState{2};  // 0 running, 1 paused, 2 stopped
  std::atomic<bool> stopPosted{false};
  std::function<void()> postStop;
};

recorderUnitUIUpdater::recorderUnitUIUpdater(recView* view, bool isMicTest, bool isDual, const std::string& fileType,
                                             int sampleRate, int bitrate, int channels, int periodMs,
                                             std::function<void()> postStop)
    : m_isMicTest(isMicTest), m_isDual(isDual), m_shared(std::make_shared<shared>()) {
  m_shared->view = view;
  m_shared->texts[0] = typeText(fileType);
  m_shared->texts[1] = rateText(sampleRate);
  m_shared->texts[2] = bitrateText(fileType, bitrate);
  m_shared->texts[3] = channelsText(channels);
  m_shared->status = isMicTest ? "Mic testing" : "Recording";
  m_shared->postStop = std::move(postStop);
  // The timer holds the shared part only: the updater may go while a tick is on its way.
  m_timer = foundation::Timer::scheduled(
      std::chrono::milliseconds(periodMs), true, [s = m_shared](foundation::Timer&) {
        if (!s->view || s->updaterState.load() == 2) return;
        const int seconds = int(double(s->elapsedNanos.load()) / 1e9);
        s->view->setDisplay(s->texts[0], s->texts[1], s->texts[2], s->texts[3], s->status, seconds);
        s->view->setGaugeValue(s->level.load());
      });
}

recorderUnitUIUpdater::~recorderUnitUIUpdater() { m_timer->invalidate(); }

int32_t recorderUnitUIUpdater::process(audioSource* source, uint32_t*, const coreaudio::AudioTimeStamp*, uint32_t,
                                       uint32_t frameCount, coreaudio::AudioBufferList* data) {
  shared& s = *m_shared;
  s.updaterState = 0;
  const double rate = source && source->streamFormat ? source->streamFormat->mSampleRate : 0;
  if (rate > 0) s.elapsedNanos += uint64_t(double(frameCount) / rate * 1e9);
  if (data && data->mNumberBuffers > 0 && data->mBuffers[0].mData) {
    const float* samples = static_cast<const float*>(data->mBuffers[0].mData);
    const uint32_t n = std::min<uint32_t>(frameCount, data->mBuffers[0].mDataByteSize / sizeof(float));
    float peak = 0;
    for (uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(samples[i]));
    s.level = int(std::min(peak, 1.0f) * 100);
  }
  if (m_isMicTest && elapsedSeconds() > kMicTestSeconds && !s.stopPosted.exchange(true) && s.postStop) s.postStop();
  return 0;
}

int32_t recorderUnitUIUpdater::pause(audioSource*) {
  m_shared->updaterState = 1;
  return 0;
}

int32_t recorderUnitUIUpdater::stop(audioSource*) {
  m_shared->updaterState = 2;
  return 0;
}

double recorderUnitUIUpdater::elapsedSeconds() const { return double(m_shared->elapsedNanos.load()) / 1e9; }

std::string recorderUnitUIUpdater::typeText(const std::string& fileType) { return fileType == "M4A" ? "AAC" : fileType; }

std::string recorderUnitUIUpdater::rateText(int sampleRate) {
  switch (sampleRate) {
    case 8000: return "8.0K";
    case 22050: return "22.05K";
    case 32000: return "32.0K";
    case 44100: return "44.1K";
    case 48000: return "48K";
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
