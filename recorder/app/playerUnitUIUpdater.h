// The display updater of a playback chain: the file's description, "Playing" with the position in
// whole seconds, the time bar following the position, "Pause" blinking while paused. The playback
// thread only writes atomics (recDisplayUpdater).
#pragma once

#include <cstdint>
#include <string>

#include "recorder/app/recDisplayUpdater.h"

namespace recorder {

class playerUnitUIUpdater : public recDisplayUpdater {
 public:
  // Built on the user-interface thread. `typeText` as the file's kind is named ("WAV", "MP3",
  // "AAC" or empty); the bit rate in kbit/s as measured from the file.
  playerUnitUIUpdater(recDisplay* display, const std::string& typeText, double sampleRate, double kbps,
                      uint32_t channels, int periodMs);

  // The source is the playback unit whose position is shown.
  int32_t process(audioSource* source, uint32_t* ioActionFlags, const coreaudio::AudioTimeStamp* timeStamp,
                  uint32_t busNumber, uint32_t frameCount, coreaudio::AudioBufferList* data) override;
  int32_t pause(audioSource* source) override;
  // The timers stop; the display shows four empty slots, "Ready" and 0 seconds.
  int32_t stop(audioSource* source) override;

  // The display texts of a file: "44.1K" (other rates as whole Hz), "128Kbit" (MP3 only; "N/A"
  // for a bit rate that could not be measured), "Stereo".
  static std::string rateText(double sampleRate);
  static std::string bitrateText(const std::string& typeText, double kbps);
  static std::string channelsText(uint32_t channels);
};

}  // namespace recorder
