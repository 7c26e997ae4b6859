// Sound files given to the playback library, as the control center plays its key tones: the file
// is opened for a player on an output device of the simulated host and played through the
// converter on the device's I/O thread until it ends by itself (at most two seconds here).
#include <fstream>

#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "playback/clipPlayer.h"

KAVRO_FUZZ_TARGET(clip_player) {
  foundation::Clock::useVirtual();
  const std::string path = kavro::fuzz::home() + "/tone.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  {
    auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    uint32_t device = 0;
    if (cp_getDeviceID("BuiltInOutput", &device) == 0 && cp_playFile(device, path.c_str()) == 0) {
      const auto until = foundation::Clock::now() + foundation::seconds(2);
      while (host->runningIO(device) > 0 && foundation::Clock::now() < until)
        foundation::Clock::sleepFor(std::chrono::milliseconds(20));
    }
  }
  kavro::fuzz::endInput();
  return 0;
}
