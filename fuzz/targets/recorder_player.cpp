// Recordings as the recorder plays them back: the file is opened by the recorder's file reader
// (WAV, MP3, M4A) and loaded into its playback unit on an output device of the simulated host,
// which decodes and converts it on its reading thread while the device plays; it is paused,
// resumed, moved to its middle (or half a second before its end, when that is later) and played
// until it ends (at most three seconds here). The file is named as the recorder names its
// recordings, by the kind its first bytes say.
// The simulated host and the playback unit bound to its output device are made on the first input
// and kept, as the recorder keeps its player and loads one recording after another into it; each
// input's playback is stopped and its file removed when it returns.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "recorder/engine/audioDevice.h"
#include "recorder/engine/commonAudioFileReader.h"
#include "recorder/engine/playerUnit.h"

namespace {

const char* extensionFor(const uint8_t* data, size_t size) {
  if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return ".WAV";
  if ((size >= 3 && std::memcmp(data, "ID3", 3) == 0) || (size >= 1 && data[0] == 0xFF)) return ".MP3";
  return ".M4A";
}

struct PlayerRig {
  std::shared_ptr<sim::SimAudioHost> host;
  recorder::playerUnit player;
  bool bound = false;
  PlayerRig() {
    foundation::Clock::useVirtual();
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    if (auto device = host->deviceByUID("BuiltInOutput"))
      bound = player.setDestDevice(boost::shared_ptr<recorder::audioDevice>(new recorder::audioDevice(*device))) == 0;
  }
};

}  // namespace

KAVRO_FUZZ_TARGET(recorder_player) {
  using namespace recorder;
  auto& rig = kavro::fuzz::keptRig<PlayerRig>();
  const std::string path = kavro::fuzz::home() + "/recording_0001" + extensionFor(data, size);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  {
    boost::shared_ptr<baseAudioFileReader> reader;
    try {
      reader.reset(new commonAudioFileReader(path, "UTF-8"));
    } catch (const audioFileReaderCreateException& e) {
      (void)e.describe();
    }
    if (reader && rig.bound) {
      (void)reader->getTimeLength();
      std::vector<uint8_t> cookie(reader->getMagicCookieData(nullptr));
      reader->getMagicCookieData(cookie.data());
      playerUnit& player = rig.player;
      const auto run = [](double seconds) { foundation::Clock::sleepFor(foundation::seconds(seconds)); };
      if (player.loadFile(reader) == 0 && player.play() == 0) {
        run(0.3);
        player.pause();
        player.play();
        const double length = reader->getTimeLength();
        player.seek(float(std::max(length / 2, length - 0.5)));
        for (double t = 0; t < 3.0 && !player.reachedEnd(); t += 0.1) run(0.1);
        (void)player.getCurrentTime();
      }
      player.stop();
    }
  }
  std::remove(path.c_str());
  return 0;
}
