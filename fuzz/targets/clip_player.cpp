// Sound files given to the playback library, as the control center plays its key tones: the file
// is opened for a player on an output device of the simulated host and played through the
// converter on the device's I/O thread until it ends by itself (at most two seconds here). The
// simulated host is installed on the first input and kept; each input's player has ended (or
// been stopped with the host's I/O) when it returns.
#include <fstream>

#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "playback/clipPlayer.h"

namespace {

struct HostRig {
  std::shared_ptr<sim::SimAudioHost> host;
  HostRig() {
    foundation::Clock::useVirtual();
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  }
};

}  // namespace

KAVRO_FUZZ_TARGET(clip_player) {
  auto& host = kavro::fuzz::keptRig<HostRig>().host;
  const std::string path = kavro::fuzz::home() + "/tone.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  uint32_t device = 0;
  if (cp_getDeviceID("BuiltInOutput", &device) == 0 && cp_playFile(device, path.c_str()) == 0) {
    const auto until = foundation::Clock::now() + foundation::seconds(2);
    while (host->runningIO(device) > 0 && foundation::Clock::now() < until)
      foundation::Clock::sleepFor(std::chrono::milliseconds(20));
  }
  return 0;
}
