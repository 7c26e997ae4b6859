// The fixed gain at the head of every capture chain: multiplies the first channel by 1.58 while
// enabled. It keeps no per-call state, so the microphone and speaker threads share it freely.
#pragma once

#include <atomic>

#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder {

class agcUnit : public baseAudioProcUnit {
 public:
  static constexpr double kGain = 1.58;

  int32_t process(audioSource* source, uint32_t* ioActionFlags,
                  const coreaudio::AudioTimeStamp* timeStamp, uint32_t busNumber,
                  uint32_t frameCount, coreaudio::AudioBufferList* data) override;
  int32_t updateSrcFormat(audioSource*) override { return 0; }
  int32_t pause(audioSource*) override { return 0; }
  int32_t stop(audioSource*) override { return 0; }

  virtual void enable() { enabled = true; }
  virtual void disable() { enabled = false; }
  virtual bool isEnabled() const { return enabled; }

 private:
  // Switched from the user-interface thread while the I/O threads read it.
  std::atomic<bool> enabled{true};
};

}  // namespace recorder
