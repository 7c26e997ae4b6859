// The recorder's command channel: each line of the input is one "message" of a
// "KRORecorderCommand" notification, as the recorder's main loop receives it, with 32 ms between
// two (the clicks a command posts run then; the devices cycle every other line, the display's
// hand-over every third or fourth, the presence check's tick about every 31st).
// The recorder records into this process's home. It is started on the first input and kept (its
// start reads the bundle and binds the devices); each input ends with the stop button, so a
// recording or playback it began ends there, and what it recorded is removed.
// The built-in host's devices run at 8 kHz in one channel and the bundle's settings record WAV at
// 8 kHz in one channel: the commands find the same devices, formats and chains, with a twelfth of
// the devices' samples (and an eleventh of the file's) for every second a recording runs.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "recorder/app/recSettings.h"
#include "tests/recorder/support/recorderRig.h"

namespace {

// The virtual time between two command lines: half a cycle of the devices (512 frames at 8 kHz).
// A running recording costs its samples, so a shorter wait lets more inputs run.
constexpr double kBetweenLines = 0.032;

struct StartedRecorder {
  recorder::test::recorderRig rig;
  StartedRecorder() {
    auto host = sim::HostDescription::builtInDefault();
    for (auto& d : host.devices) {
      d.sampleRate = 8000;
      for (auto& channels : d.inputStreams) channels = 1;
      for (auto& channels : d.outputStreams) channels = 1;
    }
    rig.setUp(host);
    auto s = recorder::recSettings::defaults("English", rig.home.string());
    s.sampleRate = 8000;
    s.channels = 1;
    const auto bytes = recorder::encodeSettings(s);
    std::ofstream(rig.home / "root" / "Applications" / "tovaCAP.app" / "Contents" / "Resources" / "TovaCAP.rc",
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    rig.start();
  }
  ~StartedRecorder() { rig.tearDown(); }
};

}  // namespace

KAVRO_FUZZ_TARGET(recorder_commands) {
  auto& rig = kavro::fuzz::keptRig<StartedRecorder>().rig;
  for (const std::string& line : kavro::fuzz::lines(data, size)) {
    const foundation::DistributedNotificationCenter::UserInfo info{{"message", line}};
    rig.channel->onNotified(&info);
    rig.runFor(kBetweenLines);
  }
  rig.controller->onStopButtonPressed();
  rig.settle();
  rig.sent.clear();
  rig.messages.clear();
  // What the input recorded goes (the next recording would otherwise look past every earlier
  // one for a free name); the folder stays.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(rig.folder(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  return 0;
}
