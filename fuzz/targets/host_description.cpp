// The simulated host's description file (KAVRO_HOST), as a program reads it at start: the audio
// devices built and installed as the process's audio backend, the handsets it lists plugged in.
// A short WAV lies next to it, for the devices whose input plays a file.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

KAVRO_FUZZ_TARGET(host_description) {
  foundation::Clock::useVirtual();
  const std::filesystem::path folder = kavro::fuzz::home();
  const auto file = folder / "host.plist";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::filesystem::copy_file(std::filesystem::path(KAVRO_FUZZ_DIR) / "support" / "tone.wav", folder / "tone.wav",
                             std::filesystem::copy_options::overwrite_existing);
  try {
    auto host = sim::SimAudioHost::install(sim::HostDescription::load(file));
    auto handsets = handsets::attachHandsets(file);
    foundation::RunLoop::main().runFor(foundation::seconds(0.1));
  } catch (const std::runtime_error&) {
    // A refused file, with its reason: what the program reports before it stops.
  }
  kavro::fuzz::endInput();
  return 0;
}
