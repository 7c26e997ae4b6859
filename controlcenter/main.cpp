// KAVRO Control Center: the resident program for the newer handsets. It runs without windows
// until its main window exists, attaches to the Skype client, and keeps working until it is asked
// to quit (SIGTERM or SIGINT), when it releases its controller and leaves cleanly.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "controlcenter/core/KROControlCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

int main() {
  // Termination requests are taken by a thread of their own and turned into a stop of the main
  // loop, so the controller is released on the main thread as usual.
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  sigaddset(&quitSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
  auto mainLoop = foundation::RunLoop::mainShared();
  foundation::Thread::detachNew(
      [quitSignals, mainLoop] {
        int signal = 0;
        sigwait(&quitSignals, &signal);
        mainLoop->perform([mainLoop] { mainLoop->stop(); });
      },
      "quit signals");

  // The audio backend is chosen once, at start: today the simulated host (KAVRO_HOST), with the
  // simulated handsets it lists attached.
  std::vector<std::unique_ptr<handsets::SimulatedHandset>> attached;
  try {
    sim::SimAudioHost::install();
    attached = handsets::attachHandsetsFromEnvironment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KAVRO Control Center: %s\n", e.what());
    return 1;
  }
  auto controller = kro::KROControlCenter::create();
  mainLoop->run();
  controller.reset();
  attached.clear();
  return 0;
}
