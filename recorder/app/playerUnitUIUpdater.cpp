#include "recorder/app/playerUnitUIUpdater.h"

#include <cmath>
#include <cstdio>

#include "recorder/engine/playerUnit.h"

namespace recorder {

namespace {
bool g_blinkPhase = true;  // every playback updater blinks in step
}

playerUnitUIUpdater::playerUnitUIUpdater(recDisplay* display, const std::string& typeText, double sampleRate,
                                         double kbps, uint32_t channels, int periodMs)
    : recDisplayUpdater(setup{display,
                              {typeText, rateText(sampleRate), bitrateText(typeText, kbps), channelsText(channels)},
                              "Playing", false, control::timeBar, &g_blinkPhase, nullptr},
                        periodMs) {}

int32_t playerUnitUIUpdater::process(audioSource* source, uint32_t*, const coreaudio::AudioTimeStamp*, uint32_t,
                                     uint32_t, coreaudio::AudioBufferList*) {
  const auto* player = dynamic_cast<const playerUnit*>(source);
  const int position = player ? int(player->getCurrentTime()) : 0;
  cycle(position, position);
  return 0;
}

int32_t playerUnitUIUpdater::pause(audioSource*) {
  paused();
  return 0;
}

int32_t playerUnitUIUpdater::stop(audioSource*) {
  stopped();
  return 0;
}

std::string playerUnitUIUpdater::rateText(double sampleRate) {
  if (sampleRate == 44100) return "44.1K";
  if (sampleRate == 48000) return "48K";
  if (sampleRate == 32000) return "32.0K";
  if (sampleRate == 8000) return "8.0K";
  if (sampleRate == 22050) return "22.05K";
  char text[32];
  std::snprintf(text, sizeof text, "%d", int(sampleRate));
  return text;
}

std::string playerUnitUIUpdater::bitrateText(const std::string& typeText, double kbps) {
  // A file of no length has no bit rate: the division that measures it gives no number.
  if (typeText != "MP3" || !std::isfinite(kbps)) return "N/A";
  char text[48];
  std::snprintf(text, sizeof text, "%.0lfKbit", kbps);
  return text;
}

std::string playerUnitUIUpdater::channelsText(uint32_t channels) {
  return channels == 2 ? "Stereo" : channels == 1 ? "Mono" : std::to_string(channels);
}

}  // namespace recorder
