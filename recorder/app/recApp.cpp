#include "recorder/app/recApp.h"

#include <unistd.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include <glib-unix.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/foundation/RunLoop.h"
#include "recorder/app/recFrame.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"

wxIMPLEMENT_APP_NO_MAIN(recorder::recApp);

namespace recorder {

std::optional<int> recApp::exitStatus;

wxString cf2wxString(const std::string& string) { return wxString::FromUTF8(string.data(), string.size()); }

std::string wx2cfString(const wxString& string, const std::string&) {
  const wxScopedCharBuffer utf8 = string.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

bool recApp::OnInit() {
  core.controlCenterAlive = false;

  // A session that ends sends SIGTERM: quit as the window's close does, settings saved. The
  // toolkit's loop runs on GLib's, which delivers the signal there; one that arrives during
  // start-up waits for the loop.
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        // Handed to the toolkit as an event, so that its idle-time clean-up (the window's
        // destruction, the end of the loop) follows.
        wxGetApp().CallAfter([] {
          if (wxGetApp().mainFrame)
            wxGetApp().mainFrame->Close(true);
          else
            wxGetApp().ExitMainLoop();
        });
        return G_SOURCE_CONTINUE;
      },
      nullptr);

  instanceChecker = std::make_unique<wxSingleInstanceChecker>();
  if (!instanceChecker->Create(wxString::Format("tovaCAP-%s", wxGetUserId())) || instanceChecker->IsAnotherRunning()) {
    exitStatus = 0;  // another recorder of this user runs: end silently
    return false;
  }

  // A run with no one to answer (the demo, the process tests: KAVRO_HEADLESS set) logs its
  // messages to standard error and takes the default button.
  if (!std::getenv("KAVRO_HEADLESS"))
    setMessageBoxHook([](const recMessage& m) {
      const int answer = wxMessageBox(cf2wxString(m.text), cf2wxString(m.caption),
                                      m.withCancel ? (wxOK | wxCANCEL) : wxOK);
      return answer == wxCANCEL ? recButton::Cancel : recButton::OK;
    });
  m_runLoopDriver = std::make_unique<ui::MainRunLoopDriver>();

  const int32_t status = core.createDeviceList();
  if (status != 0) {
    recMessageBox("The list of audio devices cannot be read (status " + std::to_string(status) + ").", "Message");
    exitStatus = 1;
    return false;
  }
  mainFrame = nullptr;
  settingsDialog = nullptr;

  wxInitAllImageHandlers();
  wxXmlResource::Get()->InitAllHandlers();

  core.readSettings();
  const std::string dialog = stFindResourceFile(core.settingsDialogResource(), "xrc");
  if (!dialog.empty()) wxXmlResource::Get()->Load(cf2wxString(dialog));

  core.createGainUnit();

  mainFrame = new recFrame(core, "TovaCAP Recorder");
  core.onDeviceListChanged = [this] {
    if (mainFrame) mainFrame->onDeviceChanged(false);
  };
  mainFrame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    event.Skip();
    if (event.CanVeto()) return;  // the close box: the window hides itself and stays
    // The window goes away for good: nothing may reach it from here on.
    core.onDeviceListChanged = nullptr;
    mainFrame = nullptr;
  });
  mainFrame->onDeviceChanged(true);
  mainFrame->initControls();
  mainFrame->Show();

  return true;
}

int recApp::OnExit() {
  core.onDeviceListChanged = nullptr;
  m_runLoopDriver.reset();
  core.writeSettings();
  // Before the audio stand-in's own statics go at exit: the list unregisters its listener.
  core.deviceList = nullptr;
  audioDeviceList::destroyInstance();
  setMessageBoxHook(nullptr);
  instanceChecker.reset();
  return wxApp::OnExit();
}

void recApp::minimize() {
  if (runApplet("minimize") != 0 && mainFrame) mainFrame->Iconize(true);
}

void recApp::hide() {
  if (runApplet("hide") != 0 && mainFrame) mainFrame->Hide();
}

void recApp::restoreAndJumpToFrontmost() {
  runApplet("activate");
  if (!mainFrame) return;
  mainFrame->Show();
  mainFrame->Iconize(false);
  mainFrame->Raise();
  mainFrame->RequestUserAttention(wxUSER_ATTENTION_INFO);
}

}  // namespace recorder
