// The recorder's settings file "TovaCAP.rc", as the recorder takes it in at start: read into the
// settings, which then bind the devices by their stored ids and set the volume controls; written
// back and read again it must give the same settings. When the stored recording folder lies in
// this process's home, a short recording is made with the stored format: one cycle of the devices,
// in which the chains start, and at the stop the writer converts, encodes and closes the file. The bundle and the
// simulated host are set up on the first input and kept; each input starts the recorder's side
// afresh from its file and takes it down, and what it recorded is removed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Paths.h"
#include "recorder/app/recSettings.h"
#include "tests/recorder/support/recorderRig.h"

namespace {

struct RecorderBundle {
  recorder::test::recorderRig rig;
  RecorderBundle() { rig.setUp(); }
  ~RecorderBundle() { rig.tearDown(); }
};

}  // namespace

KAVRO_FUZZ_TARGET(recorder_settings) {
  auto& rig = kavro::fuzz::keptRig<RecorderBundle>().rig;
  const auto bundled = rig.home / "root" / "Applications" / "tovaCAP.app" / "Contents" / "Resources" / "TovaCAP.rc";
  std::ofstream(bundled, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  rig.start(true);

  const std::vector<uint8_t> read = recorder::encodeSettings(rig.core->settings);
  rig.core->writeSettings();
  rig.core->readSettings();
  rig.core->settings.agcOn = 1;
  if (recorder::encodeSettings(rig.core->settings) != read) {
    std::fprintf(stderr, "the settings read back differ from the settings written\n");
    std::abort();
  }
  // The recorder records where the settings say; here only inside the home.
  if (foundation::Paths::isInside(rig.core->settings.recordFolder, rig.home)) {
    rig.controller->onRecordButtonPressed();
    rig.runFor(0.012);  // a cycle of the devices (512 frames at 48 kHz)
    rig.controller->onStopButtonPressed();
    rig.settle();
  }
  rig.stop();
  rig.sent.clear();
  rig.messages.clear();
  // What the input recorded goes; the bundle and the settings folders stay.
  kavro::fuzz::removeFromHome();
  return 0;
}
