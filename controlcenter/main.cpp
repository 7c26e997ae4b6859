// KAVRO Control Center: the resident program for the newer handsets. It shows its main window when
// there is a display and works without windows otherwise, attaches to the Skype client, and keeps
// working until it is asked to quit (Ctrl+Q in its window, SIGTERM or SIGINT), when it releases
// its windows and its controller and leaves cleanly, also while handsets are still settling. One
// runs per session: a second start brings the running one's window back and ends. It takes no
// options but --help, and refuses to start without a session bus.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/ui/ControlCenterApplication.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/coreaudio/AudioBackend.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("usage: kavro-control-center  (no options; runs until SIGTERM or SIGINT, on the "
                  "simulated host named by KAVRO_HOST)\n");
      return 0;
    }
  }
  // Before any other thread starts: they inherit the blocked quit signals.
  foundation::stopMainLoopOnQuitSignals();
  // Skype and the recorder are reached over the session bus; without it nothing would ever work.
  if (!foundation::DistributedNotificationCenter::defaultCenter().isConnected()) {
    std::fprintf(stderr,
                 "KAVRO Control Center: no session bus, so neither Skype nor the recorder can be reached "
                 "(start it inside a desktop session or under dbus-run-session)\n");
    return 1;
  }
  // Before any handset is touched: a second start is the reopen of the running one.
  constexpr const char* kBusName = "com.kavro.ControlCenter";
  foundation::SingleInstance::Claim claim = foundation::SingleInstance::Claim::NoBus;
  const auto instance = foundation::SingleInstance::claim(kBusName, [] { kro::ui::reopen(); }, claim);
  if (claim == foundation::SingleInstance::Claim::Taken) {
    if (foundation::SingleInstance::askToReopen(kBusName)) return 0;
    std::fprintf(stderr, "KAVRO Control Center: another one runs in this session and does not answer\n");
    return 1;
  }
  auto mainLoop = foundation::RunLoop::mainShared();

  // The audio backend is chosen at start, so that a bad host description stops the program at
  // once: today the simulated host (KAVRO_HOST), with the simulated handsets it lists attached.
  std::vector<std::unique_ptr<handsets::SimulatedHandset>> attached;
  try {
    if (std::string error; !coreaudio::installDefaultBackend(error)) throw std::runtime_error(error);
    attached = handsets::attachHandsetsFromEnvironment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KAVRO Control Center: %s\n", e.what());
    return 1;
  }
  // With a display the main window shows first; the handsets attached are then found, and the
  // table fills as each one has settled, while the window goes on answering.
  auto controller = kro::KROControlCenter::create(/*handsetsLater=*/true);
  const auto openHandsets = [&controller] { controller->openHandsets(); };
  if (!foundation::quitRequested() && !kro::ui::runWithWindows(argc, argv, openHandsets)) {
    openHandsets();
    // A quit asked for before the run loop runs ends the program now.
    if (!foundation::quitRequested()) mainLoop->run();
  }
  controller.reset();
  attached.clear();
  return 0;
}
