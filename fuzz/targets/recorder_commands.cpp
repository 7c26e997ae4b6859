// The recorder's command channel: each line of the input is one "message" of a
// "KRORecorderCommand" notification, as the recorder's main loop receives it, with a quarter of a
// second between two (the presence check's ticks and the clicks a command posts run then).
// The recorder records into this process's home. It is started on the first input and kept (its
// start reads the bundle and binds the devices); each input ends with the stop button, so a
// recording or playback it began ends there.
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "tests/recorder/support/recorderRig.h"

namespace {

struct StartedRecorder {
  recorder::test::recorderRig rig;
  StartedRecorder() {
    rig.setUp();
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
    rig.runFor(0.25);
  }
  rig.controller->onStopButtonPressed();
  rig.settle();
  rig.sent.clear();
  rig.messages.clear();
  return 0;
}
