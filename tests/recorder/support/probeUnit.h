// A processing unit that records what its sources do to it. process() only touches atomics and
// preallocated memory, so it can sit in a real-time chain.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder::test {

class probeUnit : public baseAudioProcUnit {
 public:
  int32_t process(audioSource*, uint32_t*, const coreaudio::AudioTimeStamp*, uint32_t, uint32_t frames,
                  coreaudio::AudioBufferList* data) override {
    lastFrames = frames;
    buffers = data->mNumberBuffers;
    firstBufferBytes = data->mBuffers[0].mDataByteSize;
    if (data->mNumberBuffers >= 2 && frames > 0) {
      const float* a = static_cast<const float*>(data->mBuffers[0].mData);
      const float* b = static_cast<const float*>(data->mBuffers[1].mData);
      lastRatio = b[frames / 2] != 0 ? a[frames / 2] / b[frames / 2] : 0;
    }
    ++cycles;
    return 0;
  }
  int32_t updateSrcFormat(audioSource* source) override { return log("updateSrcFormat", source); }
  int32_t pause(audioSource* source) override { return log("pause", source); }
  int32_t stop(audioSource* source) override { return log("stop", source); }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
  }
  std::atomic<int> cycles{0};
  std::atomic<uint32_t> lastFrames{0}, buffers{0}, firstBufferBytes{0};
  std::atomic<float> lastRatio{0};

 private:
  int32_t log(const char* what, audioSource*) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(what);
    return 0;
  }
  std::mutex m_lock;
  std::vector<std::string> m_events;
};

}  // namespace recorder::test
