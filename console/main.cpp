// kite.2: the resident program of the older display handset. It attaches the handsets it finds,
// connects the active one to the Skype client (on the session bus), shows its connection status
// in its main window, says on standard output which handsets it attached (or that there is none),
// and quits in order on Ctrl+Q in its window, SIGTERM or SIGINT. One runs per session: a second
// start brings the running one's window back and ends.
#include <wx/app.h>
#include <wx/image.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/MainWindow.h"
#include "console/SkypeController.h"
#include "console/skype/SkypeManager.h"
#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/ui/MainRunLoopDriver.h"
#include "platform/ui/Text.h"
#include "platform/ui/Windows.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

namespace {

constexpr const char* kUsage =
    "usage: kite2 [--help]  runs kite.2, the console of the older display handset (on the machine's own audio, "
    "or the simulated host named by KAVRO_HOST)";

void report(const kite2::HandsetRecord& record, bool attached) {
  std::printf("kite.2: handset %s: %s at location 0x%llX\n", attached ? "attached" : "removed",
              record.productName.c_str(), static_cast<unsigned long long>(record.locationID.integerValue()));
  std::fflush(stdout);
}

class Kite2App : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    m_driver = std::make_unique<ui::MainRunLoopDriver>();
    m_window = new kite2::MainWindow;
    kite2::SkypeController::Options options;
    options.handsetReport = report;
    options.skypeManagerFactory = [] { return kite2::SkypeManager::createInstance(); };
    m_controller = kite2::SkypeController::create(m_window, std::move(options));
    m_window->setController(m_controller);
    m_controller->awakeFromNib();
    m_controller->applicationDidFinishLaunching();
    if (m_controller->hidInfos().empty()) {
      std::printf("kite.2: no handset attached\n");
      std::fflush(stdout);
    }
    m_window->Show();
    // Without an audio system no handset can be heard: said once, beside the window.
    if (coreaudio::noAudioSystemAnswered()) {
      const foundation::Bundle& bundle = foundation::Bundle::main();
      ui::showNotice(*m_window, ui::toWx(bundle.localizedString("NO_AUDIO_SYSTEM_TITLE", "", "MainMenu")),
                     ui::toWx(bundle.localizedString("NO_AUDIO_SYSTEM", "", "MainMenu")));
    }
    // Ctrl+Q and a Quit command: the orderly quit, as at the end of the session.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
          foundation::requestQuit();
          CallAfter([this] { quit(); });
        },
        wxID_EXIT);
    return true;
  }

  // The program was started again: the controller's reopen, and the window comes back.
  void reopen() {
    if (!m_controller || !m_window) return;
    m_controller->applicationShouldHandleReopen(m_window->IsShown() && !m_window->IsIconized());
    ui::bringToFront(*m_window);
  }

  // The orderly quit, then the toolkit's own end.
  void quit() {
    if (!m_controller) return;
    m_controller->applicationShouldTerminate();
    m_controller.reset();
    // The Skype managers' last references, handed back by their finished workers, go now.
    foundation::RunLoop::main().runUntilIdle();
    if (m_window) m_window->Destroy();
    m_window = nullptr;
    ExitMainLoop();
  }

  int OnExit() override {
    m_controller.reset();
    m_driver.reset();
    return wxApp::OnExit();
  }

 private:
  std::unique_ptr<ui::MainRunLoopDriver> m_driver;
  kite2::MainWindow* m_window = nullptr;
  std::shared_ptr<kite2::SkypeController> m_controller;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(Kite2App);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s\n", kUsage);
      return 0;
    }
  }
  // Before any other thread starts: a quit request runs the orderly quit on the main loop.
  foundation::performOnMainLoopOnQuitSignals([] { wxGetApp().quit(); });
  // Before any handset is touched: a second start is the reopen of the running one.
  constexpr const char* kBusName = "com.kavro.kite2";
  foundation::SingleInstance::Claim claim = foundation::SingleInstance::Claim::NoBus;
  const auto instance = foundation::SingleInstance::claim(kBusName, [] {
    if (wxTheApp) wxGetApp().reopen();
  }, claim);
  if (claim == foundation::SingleInstance::Claim::Taken) {
    if (foundation::SingleInstance::askToReopen(kBusName)) return 0;
    std::fprintf(stderr, "kite.2: another one runs in this session and does not answer\n");
    return 1;
  }

  // The audio backend is chosen once, at start, as every program of the suite chooses it: the
  // simulated host where KAVRO_HOST names one (with the simulated handsets it lists attached),
  // else the machine's own audio system.
  std::vector<std::unique_ptr<handsets::SimulatedHandset>> attached;
  try {
    if (std::string error; !coreaudio::installDefaultBackend(error)) throw std::runtime_error(error);
    attached = handsets::attachHandsetsFromEnvironment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kite.2: %s\n", e.what());
    return 1;
  }
  int one = 1;
  char* arguments[] = {argv[0], nullptr};
  const int status = wxEntry(one, arguments);
  attached.clear();
  return status;
}
