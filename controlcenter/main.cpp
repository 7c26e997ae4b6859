// KAVRO Control Center: the resident program for the newer handsets. It runs without windows
// until its main window exists, attaches to the Skype client, and keeps working until it is asked
// to quit (SIGTERM or SIGINT), when it releases its controller and leaves cleanly.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controlcenter/core/KROControlCenter.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/RunLoop.h"
#include "platform/coreaudio/AudioBackend.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

int main() {
  foundation::stopMainLoopOnQuitSignals();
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
  auto controller = kro::KROControlCenter::create();
  mainLoop->run();
  controller.reset();
  attached.clear();
  return 0;
}
