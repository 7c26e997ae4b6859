#include "controlcenter/ui/ControlCenterApplication.h"

#include <wx/app.h>
#include <wx/image.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "controlcenter/ui/MainInterfaceWindows.h"
#include "controlcenter/ui/MainWindowFrame.h"
#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/ui/MainRunLoopDriver.h"
#include "platform/ui/Text.h"
#include "platform/ui/Windows.h"

namespace kro::ui {

namespace {

class ControlCenterApplication : public wxApp {
 public:
  explicit ControlCenterApplication(std::function<void()> whenShown) : m_whenShown(std::move(whenShown)) {}
  bool OnInit() override {
    wxInitAllImageHandlers();
    // A resident program: closing its last window does not end it.
    SetExitOnFrameDelete(false);
    m_windows = std::make_unique<MainInterfaceWindows>();
    showMainWindowFirst(*m_windows, std::move(m_whenShown));
    // Without an audio system no handset can be heard: said once, over the window just shown, in
    // a box that holds up nothing (it goes with the window).
    if (coreaudio::noAudioSystemAnswered())
      ::ui::showNotice(*m_windows->mainWindow, ::ui::localized("UI_NO_AUDIO_SYSTEM_TITLE"),
                       ::ui::localized("UI_NO_AUDIO_SYSTEM"));
    // Ctrl+Q and a Quit command make the quit request, as the end of the session does.
    Bind(wxEVT_MENU, [](wxCommandEvent&) { foundation::requestQuit(); }, wxID_EXIT);
    // Left after the run that saw the stop has returned.
    m_driver = std::make_unique<::ui::MainRunLoopDriver>([this] { CallAfter([this] { quit(); }); });
    return true;
  }
  int OnExit() override {
    quit();
    return wxApp::OnExit();
  }

  void reopen() {
    if (!m_windows) return;
    MainWindowFrame& window = *m_windows->mainWindow;
    m_windows->controllers().controlPanel.applicationShouldHandleReopen(window.IsShown() && !window.IsIconized());
    ::ui::bringToFront(window);
  }

 private:
  void quit() {
    m_driver.reset();
    m_windows.reset();
    if (IsMainLoopRunning()) ExitMainLoop();
  }

  std::function<void()> m_whenShown;
  std::unique_ptr<MainInterfaceWindows> m_windows;
  std::unique_ptr<::ui::MainRunLoopDriver> m_driver;
};

}  // namespace

void showMainWindowFirst(MainInterfaceWindows& windows, std::function<void()> whenShown) {
  windows.mainWindow->Show();
  if (whenShown) ::ui::afterFirstDrawn(*windows.mainWindow, std::move(whenShown));
}

bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void reopen() {
  if (auto* app = dynamic_cast<ControlCenterApplication*>(wxTheApp)) app->reopen();
}

bool runWithWindows(int argc, char** argv, std::function<void()> whenShown) {
  if (!hasDisplay()) return false;
  wxApp::SetInstance(new ControlCenterApplication(std::move(whenShown)));
  if (!wxEntryStart(argc, argv)) {
    wxEntryCleanup();
    return false;
  }
  if (wxTheApp->CallOnInit()) {
    wxTheApp->OnRun();
  }
  wxEntryCleanup();
  return true;
}

}  // namespace kro::ui
