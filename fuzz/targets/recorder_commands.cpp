// The recorder's command channel: each line of the input is one "message" of a
// "KRORecorderCommand" notification, as the recorder's main loop receives it, with a quarter of a
// second between two (the presence check's ticks and the clicks a command posts run then).
// The recorder records into this input's home.
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "tests/recorder/support/recorderRig.h"

KAVRO_FUZZ_TARGET(recorder_commands) {
  {
    recorder::test::recorderRig rig;
    rig.setUp();
    rig.start();
    for (const std::string& line : kavro::fuzz::lines(data, size)) {
      const foundation::DistributedNotificationCenter::UserInfo info{{"message", line}};
      rig.channel->onNotified(&info);
      rig.runFor(0.25);
    }
    rig.controller->onStopButtonPressed();
    rig.settle();
    rig.tearDown();
  }
  kavro::fuzz::endInput();
  return 0;
}
