#include "setup/common/SetupApp.h"

#include <wx/app.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioBackend.h"
#include "setup/common/SetupRoot.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

namespace setup {

namespace {

std::optional<int> g_exitStatus;

class SetupApp : public wxApp {
 public:
  explicit SetupApp(std::function<bool()> start) : m_start(std::move(start)) {}
  bool OnInit() override { return m_start(); }

 private:
  std::function<bool()> m_start;
};

}  // namespace

void exitWith(int status) {
  g_exitStatus = status;
  if (wxTheApp && wxTheApp->IsMainLoopRunning()) wxTheApp->ExitMainLoop();
}

int runSetupProgram(int argc, char** argv, const SetupProgram& program) {
  if (auto refusal = rootRefusal()) {
    std::fprintf(stderr, "%s: %s\n", program.name, refusal->c_str());
    return 2;
  }
  std::vector<std::unique_ptr<handsets::SimulatedHandset>> attached;
  if (program.countsHandsets) {
    // The audio backend is chosen once, at start, as every program of the suite chooses it: the
    // simulated host where KAVRO_HOST names one, else the machine's own audio system.
    try {
      if (std::string error; !coreaudio::installDefaultBackend(error)) throw std::runtime_error(error);
      attached = handsets::attachHandsetsFromEnvironment();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", program.name, e.what());
      return 1;
    }
  }
  wxApp::SetInstance(new SetupApp(program.start));
  const int status = wxEntry(argc, argv);
  return g_exitStatus.value_or(status);
}

}  // namespace setup
