// The display updater of a capture chain (recording or microphone test): counts the captured
// time and measures the level on the capture thread; the display shows them on the user-interface
// thread (recDisplayUpdater). A microphone test asks to be stopped once 15.5 s of sound have
// passed, and again on every later cycle until it has stopped; the capture thread only marks it,
// the request is made on the user-interface thread (at most once a hand-over).
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "recorder/app/recDisplayUpdater.h"

namespace recorder {

class recorderUnitUIUpdater : public recDisplayUpdater {
 public:
  static constexpr double kMicTestSeconds = 15.5;

  // Built on the user-interface thread; `postStop` is called there when the microphone test has
  // run long enough.
  recorderUnitUIUpdater(recDisplay* display, bool isMicTest, bool isDual, const std::string& fileType, int sampleRate,
                        int bitrate, int channels, int periodMs, std::function<void()> postStop);

  int32_t process(audioSource* source, uint32_t* ioActionFlags, const coreaudio::AudioTimeStamp* timeStamp,
                  uint32_t busNumber, uint32_t frameCount, coreaudio::AudioBufferList* data) override;
  // The status blinks "Pause"; the gauge drops to 0.
  int32_t pause(audioSource* source) override;
  // The timers stop; the display shows four empty slots, "Ready" and 0 seconds.
  int32_t stop(audioSource* source) override;

  double elapsedSeconds() const { return m_elapsed.load(); }
  bool isMicTest() const { return m_isMicTest; }
  bool isDual() const { return m_isDual; }

  // The display texts of a recording: "AAC" for M4A, "44.1K", "128Kbit" (MP3 only), "Stereo".
  static std::string typeText(const std::string& fileType);
  static std::string rateText(int sampleRate);
  static std::string bitrateText(const std::string& fileType, int bitrate);
  static std::string channelsText(int channels);
  // The gauge's value for a peak: the peak in percent, truncated, 0 to 100.
  static int gaugeValue(float peak);

 private:
  const bool m_isMicTest;
  const bool m_isDual;
  std::atomic<double> m_elapsed{0};  // written by the capture thread only
};

}  // namespace recorder
