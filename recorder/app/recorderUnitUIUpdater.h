// The display updater of a capture chain (recording or microphone test): counts the captured
// time and measures the level on the capture thread, and shows both on the user-interface
// thread from a repeating timer. The capture thread only writes atomics; the one exception is
// the microphone test's Stop request, posted once when 15.5 s of sound have passed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder {

class recView;

class recorderUnitUIUpdater : public baseAudioProcUnit {
 public:
  static constexpr double kMicTestSeconds = 15.5;

  // Built on the user-interface thread; `postStop` is called (from the capture thread) when the
  // microphone test has run long enough.
  recorderUnitUIUpdater(recView* view, bool isMicTest, bool isDual, const std::string& fileType, int sampleRate,
                        int bitrate, int channels, int periodMs, std::function<void()> postStop);
  ~recorderUnitUIUpdater() override;

  int32_t process(audioSource* source, uint32_t* ioActionFlags, const coreaudio::AudioTimeStamp* timeStamp,
                  uint32_t busNumber, uint32_t frameCount, coreaudio::AudioBufferList* data) override;
  int32_t updateSrcFormat(audioSource*) override { return 0; }
  int32_t pause(audioSource* source) override;
  int32_t stop(audioSource* source) override;

  double elapsedSeconds() const;
  bool isMicTest() const { return m_isMicTest; }
  bool isDual() const { return m_isDual; }

  // The display texts of a recording: "AAC" for M4A, "44.1K", "128Kbit" (MP3 only), "Stereo".
  static std::string typeText(const std::string& fileType);
  static std::string rateText(int sampleRate);
  static std::string bitrateText(const std::string& fileType, int bitrate);
  static std::string channelsText(int channels);

 private:
  struct shared;  // what the capture thread writes and the timer reads
  const bool m_isMicTest;
  const bool m_isDual;
  std::shared_ptr<shared> m_shared;
  std::shared_ptr<foundation::Timer> m_timer;
};

}  // namespace recorder
