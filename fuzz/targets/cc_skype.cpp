// Skype's texts as the control center takes them in: notifications and the answers to its own
// commands, through the Skype API into its Skype connection, which interprets them (audio
// devices, calls, mute, users, version) and hands every one on to the screens' data model. The
// whole control center runs, on the built-in simulated host without a handset. It is started on
// the first input and kept (starting one takes most of a run): what an input leaves (calls,
// users, mute) is where the next one starts, as when Skype talks to a running control center.
#include "controlcenter/core/KROControlCenter.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"

namespace {

struct ControlCenterRig {
  std::shared_ptr<kavro::fuzz::FuzzSkype> skype = std::make_shared<kavro::fuzz::FuzzSkype>();
  std::shared_ptr<sim::SimAudioHost> host;
  std::shared_ptr<kro::KROControlCenter> controller;

  ControlCenterRig() {
    foundation::Clock::useVirtual();
    skypeapi::SkypeAPI::setTransport(skype);
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    controller = kro::KROControlCenter::create();
    foundation::RunLoop::main().runFor(foundation::seconds(0.1));
  }
  ~ControlCenterRig() {
    controller.reset();
    host.reset();
    skypeapi::SkypeAPI::setTransport(nullptr);  // closed, not let go of
  }
};

}  // namespace

KAVRO_FUZZ_TARGET(cc_skype) {
  auto& rig = kavro::fuzz::keptRig<ControlCenterRig>();
  auto& loop = foundation::RunLoop::main();
  rig.skype->play(kavro::fuzz::lines(data, size), [&](double seconds) { loop.runFor(foundation::seconds(seconds)); });
  // The data model's load and the connection's poll come due.
  loop.runFor(foundation::seconds(2.5));
  return 0;
}
