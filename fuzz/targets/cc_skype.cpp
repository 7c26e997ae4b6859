// Skype's texts as the control center takes them in: notifications and the answers to its own
// commands, through the Skype API into its Skype connection, which interprets them (audio
// devices, calls, mute, users, version) and hands every one on to the screens' data model. The
// whole control center runs, on the built-in simulated host without a handset.
#include "controlcenter/core/KROControlCenter.h"
#include "fuzz/support/FuzzSkype.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"

KAVRO_FUZZ_TARGET(cc_skype) {
  foundation::Clock::useVirtual();
  auto skype = std::make_shared<kavro::fuzz::FuzzSkype>();
  skypeapi::SkypeAPI::setTransport(skype);
  auto host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
  auto& loop = foundation::RunLoop::main();
  {
    auto controller = kro::KROControlCenter::create();
    loop.runFor(foundation::seconds(0.1));
    skype->play(kavro::fuzz::lines(data, size), [&](double seconds) { loop.runFor(foundation::seconds(seconds)); });
    // The data model's load and the connection's poll come due.
    loop.runFor(foundation::seconds(2.5));
  }
  host.reset();
  skypeapi::SkypeAPI::setTransport(nullptr);  // closed, not let go of
  kavro::fuzz::endInput();
  return 0;
}
