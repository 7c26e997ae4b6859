// Recordings as the recorder plays them back: the file is opened by the recorder's file reader
// (WAV, MP3, M4A) and loaded into its playback unit on an output device of the simulated host,
// which decodes and converts it on its reading thread while the device plays; it is paused,
// resumed, moved to its middle and played until it ends (at most three seconds here). The file is
// named as the recorder names its recordings, by the kind its first bytes say.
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

}  // namespace

KAVRO_FUZZ_TARGET(recorder_player) {
  using namespace recorder;
  foundation::Clock::useVirtual();
  const std::string path = kavro::fuzz::home() + "/recording_0001" + extensionFor(data, size);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  {
    auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    boost::shared_ptr<baseAudioFileReader> reader;
    try {
      reader.reset(new commonAudioFileReader(path, "UTF-8"));
    } catch (const audioFileReaderCreateException& e) {
      (void)e.describe();
    }
    auto device = host->deviceByUID("BuiltInOutput");
    if (reader && device) {
      (void)reader->getTimeLength();
      std::vector<uint8_t> cookie(reader->getMagicCookieData(nullptr));
      reader->getMagicCookieData(cookie.data());
      playerUnit player;
      const auto run = [](double seconds) { foundation::Clock::sleepFor(foundation::seconds(seconds)); };
      if (player.setDestDevice(boost::shared_ptr<audioDevice>(new audioDevice(*device))) == 0 &&
          player.loadFile(reader) == 0 && player.play() == 0) {
        run(0.3);
        player.pause();
        player.play();
        player.seek(float(reader->getTimeLength() / 2));
        for (double t = 0; t < 3.0 && !player.reachedEnd(); t += 0.1) run(0.1);
        (void)player.getCurrentTime();
      }
      player.stop();
    }
  }
  kavro::fuzz::endInput();
  return 0;
}
