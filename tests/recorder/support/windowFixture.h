// The recorder's windows on a display managed by a window manager (tools/with-display.sh), on the
// simulated host and the virtual clock: the application object the windows reach, the bundle's
// pictures, texts and dialog descriptions, message boxes answered and collected, started programs
// (applets, the browser) collected instead of run, the channel's replies overheard, and the
// toolkit and the main run loop pumped by hand. Clicks on the main window's buttons are made with
// the display's pointer; the skinned controls' own tests hand them single mouse events.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "recorder/app/recApp.h"
#include "recorder/app/recFrame.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"
#include "recorder/app/recSetDlg.h"
#include "recorder/app/recStrings.h"
#include "tests/recorder/support/freshStart.h"
#include "tests/support/screenshot/Desktop.h"

namespace recorder::test {

using Texts = std::vector<std::string>;

// One mouse event as the toolkit delivers it to a window.
inline void mouse(wxWindow& window, wxEventType type, int x, int y, bool leftDown = false) {
  wxMouseEvent event(type);
  event.SetPosition({x, y});
  event.m_leftDown = leftDown;
  event.SetEventObject(&window);
  event.SetId(window.GetId());
  window.GetEventHandler()->ProcessEvent(event);
}

// The pointer comes over the control, presses and releases the left button on it.
inline void press(wxWindow& window) {
  mouse(window, wxEVT_ENTER_WINDOW, 2, 2);
  mouse(window, wxEVT_LEFT_DOWN, 2, 2, true);
  mouse(window, wxEVT_LEFT_UP, 2, 2);
}

// The application object with a main event loop that is not run: the toolkit asks the main loop
// to handle pending input at times (a request for the user's attention does).
class testApp : public recApp {
 public:
  void setMainLoop(wxEventLoopBase* loop) { m_mainLoop = loop; }
};

class windowFixture : public testing::Test {
 protected:
  // The toolkit, started once for the process with its application object; null without a display.
  static testApp* toolkit() {
    static testApp* started = [] () -> testApp* {
      auto* app = new testApp;
      wxApp::SetInstance(app);
      static int argc = 1;
      static char name[] = "recorder_windows_tests";
      static char* argv[] = {name, nullptr};
      if (!wxEntryStart(argc, argv)) return nullptr;
      wxInitAllImageHandlers();
      static wxGUIEventLoop loop;
      app->setMainLoop(&loop);
      wxEventLoopBase::SetActive(&loop);
      return app;
    }();
    return started;
  }

  void SetUp() override {
    holdTheDisplay(LOCK_SH);
    home = freshStart();
    std::filesystem::remove(recFrame::trayNoticeMarker());  // a user the recorder has told nothing yet
    app = toolkit();
    ASSERT_TRUE(app) << "the windows need a display: run under xvfb-run";
    // A fresh application state for each test; the toolkit itself stays up (it cannot be
    // started a second time in one process).
    std::destroy_at(&app->core);
    std::construct_at(&app->core);
    app->mainFrame = nullptr;
    app->settingsDialog = nullptr;
    delete wxXmlResource::Set(new wxXmlResource);
    wxXmlResource::Get()->InitAllHandlers();
    useBundle(KAVRO_RECORDER_BUNDLE);
    setMessageBoxHook([this](const recMessage& m) {
      messages.push_back(m.text);
      if (onMessage) onMessage(m);
      return answer;
    });
    setProcessSpawner([this](const std::vector<std::string>& argv) {
      started.push_back(argv);
      return -1;  // as where no script runner exists: the window does the applets' work itself
    });
    host = sim::SimAudioHost::install(sim::HostDescription::builtInDefault());
    // A failed check of the toolkit fails the test instead of opening its dialog.
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
      ADD_FAILURE_AT(file.utf8_string().c_str(), line) << cond.utf8_string() << ": " << msg.utf8_string();
    });
  }

  void TearDown() override {
    if (frame) {
      pump();
      delete frame;
      frame = nullptr;
    }
    if (app) {
      app->mainFrame = nullptr;
      std::destroy_at(&app->core);  // units and players stop before the device list goes
      std::construct_at(&app->core);
    }
    audioDeviceList::destroyInstance();
    setMessageBoxHook(nullptr);
    setProcessSpawner(nullptr);
    if (m_displayLock >= 0) ::close(m_displayLock);
    m_displayLock = -1;
  }

  // The recorder's windows of every test on one display see the same desktop: a test that
  // changes it (a tray appears) holds the display alone until it ends, the others share it.
  void holdTheDisplayAlone() { holdTheDisplay(LOCK_EX); }

  void useBundle(const std::filesystem::path& bundle) {
    setMainBundlePath(bundle.string());
    recForgetStringTables();
  }

  // The application's start-up without the parts that belong to the process (one instance, the
  // signal handling): settings in `language`, devices, the dialog description, the gain unit,
  // the window bound to its devices with its controls set up, shown.
  void start(const std::string& language = "English") {
    recAppCore& core = app->core;
    core.readSettings();
    core.settings.language = language;
    core.settings.agcOn = 0;
    ASSERT_EQ(core.createDeviceList(), 0);
    recSetDlg::loadDescription(core.settingsDialogResource());
    core.createGainUnit();
    frame = new recFrame(core, "TovaCAP Recorder");
    app->mainFrame = frame;
    frame->commandChannel().setPoster([this](const std::string& text) { sent.push_back(text); });
    frame->onDeviceChanged(true);
    frame->initControls();
    frame->Show();
    pump();
    // The test display has no tray: that notice is the tray test's business.
    trayNotices = std::exchange(messages, {});
  }

  // What is pending: toolkit events, posted work of the main run loop, the display's own events.
  void pump() {
    for (int i = 0; i < 50; ++i) {
      bool busy = wxTheApp->HasPendingEvents();
      wxTheApp->ProcessPendingEvents();
      busy = foundation::RunLoop::main().runUntilIdle() > 0 || busy;
      while (g_main_context_iteration(nullptr, FALSE)) busy = true;
      if (!busy) break;
    }
  }
  // Lets the virtual clock run for `seconds` (timers, capture), then handles what is pending.
  void runFor(double seconds) {
    foundation::RunLoop::main().runFor(foundation::seconds(seconds));
    pump();
  }
  // The control of `id` in the main window.
  template <typename T>
  T& control(int id) {
    T* window = dynamic_cast<T*>(frame->FindWindow(id));
    if (!window) throw std::runtime_error("no control " + std::to_string(id));
    return *window;
  }
  // A click with the display's pointer on a skinned button of the main window, handled.
  void clickButton(int id) {
    wxWindow* button = frame->FindWindow(id);
    ASSERT_TRUE(button) << id;
    ASSERT_TRUE(kavro::test::shownInItsFrame(*frame)) << "no window manager: run under tools/with-display.sh";
    ASSERT_TRUE(kavro::test::click(*button)) << id;
    pump();
  }
  // A click on the close or minimize box. The user's click makes the window active first; on the
  // test display, shared with other tests' windows, the focus may have gone elsewhere, and an
  // inactive window's boxes do not react.
  void clickBox(int id) {
    wxActivateEvent activated(wxEVT_ACTIVATE, true);
    frame->GetEventHandler()->ProcessEvent(activated);
    clickButton(id);
  }
  // Runs `answer` on the settings dialog once it shows, inside its modal loop.
  void whenSettingsDialogOpens(std::function<void(wxDialog&)> answer) {
    auto handler = std::make_shared<std::function<void(wxIdleEvent&)>>();
    *handler = [this, answer, handler](wxIdleEvent& event) {
      event.Skip();
      wxDialog* dialog = app->settingsDialog;
      if (!dialog || !dialog->IsModal()) return;
      // Unbinding destroys this handler: what it needs is taken first.
      const auto run = answer;
      const auto self = handler;
      app->Unbind(wxEVT_IDLE, *self);
      *self = nullptr;
      run(*dialog);
    };
    app->Bind(wxEVT_IDLE, *handler);
  }
  // The replies without the presence check's pings.
  Texts takeReplies() {
    Texts replies;
    for (const auto& text : sent)
      if (text != "PING") replies.push_back(text);
    sent.clear();
    return replies;
  }
  recAppCore& core() { return app->core; }
  std::string folder() { return app->core.settings.recordFolder; }

  std::filesystem::path home;
  testApp* app = nullptr;
  recFrame* frame = nullptr;
  std::shared_ptr<sim::SimAudioHost> host;
  Texts messages, sent, trayNotices;
  std::vector<std::vector<std::string>> started;
  recButton answer = recButton::OK;
  std::function<void(const recMessage&)> onMessage;

 private:
  void holdTheDisplay(int how) {
    if (m_displayLock < 0) {
      std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
      std::replace(display.begin(), display.end(), '/', '_');
      const auto path = std::filesystem::temp_directory_path() / ("kavro-recorder-display" + display + ".lock");
      m_displayLock = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    }
    if (m_displayLock >= 0) ::flock(m_displayLock, how);
  }
  int m_displayLock = -1;
};

}  // namespace recorder::test
