#include "recorder/app/recApp.h"

#include <unistd.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/xrc/xmlres.h>

#include <glib-unix.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/foundation/LoginSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Windows.h"
#include "recorder/app/recFrame.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"
#include "recorder/app/recSetDlg.h"
#include "recorder/app/recTaskBarIcon.h"

wxIMPLEMENT_APP_NO_MAIN(recorder::recApp);

namespace recorder {

std::optional<int> recApp::exitStatus;
volatile sig_atomic_t recApp::quitBeforeStart = 0;

wxString cf2wxString(const std::string& string) { return wxString::FromUTF8(string.data(), string.size()); }

std::string wx2cfString(const wxString& string, const std::string&) {
  const wxScopedCharBuffer utf8 = string.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

bool recApp::OnInit() {
  core.controlCenterAlive = false;

  // A session that ends sends SIGTERM: quit as the window's close does, settings saved. The
  // toolkit's loop runs on GLib's, which delivers the signal there, also inside a message box.
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        wxGetApp().requestQuit();
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  if (quitBeforeStart) requestQuit();

  // One recorder per user and login session: the user's recorder in another session (another
  // desktop, another session bus) records that session's calls, and leaves this one its own.
  instanceChecker = std::make_unique<wxSingleInstanceChecker>();
  if (!instanceChecker->Create(wxString::Format("tovaCAP-%s-%s", wxGetUserId(), foundation::loginSessionTag())) ||
      instanceChecker->IsAnotherRunning()) {
    // Another recorder of this user runs in this session: it shows its window, and this start ends
    // silently.
    foundation::SingleInstance::askToReopen(kBusName);
    exitStatus = 0;
    return false;
  }
  // Later starts reach this one over the session bus to have its window back.
  foundation::SingleInstance::Claim claim = foundation::SingleInstance::Claim::NoBus;
  busInstance = foundation::SingleInstance::claim(kBusName, [] {
    if (wxTheApp) wxGetApp().reopen();
  }, claim);

  // A run with no one to answer (the demo, the process tests: KAVRO_HEADLESS set) logs its
  // messages to standard error and takes the default button.
  if (!std::getenv("KAVRO_HEADLESS"))
    setMessageBoxHook([this](const recMessage& m) {
      if (m_quitRequested) return m.withCancel ? recButton::Cancel : recButton::OK;
      // The toolkit's own dialog, whose modal loop a quit can end.
      wxGenericMessageDialog dialog(nullptr, cf2wxString(m.text), cf2wxString(m.caption),
                                    (m.withCancel ? wxOK | wxCANCEL : wxOK) | wxCENTRE);
      return showModal(dialog) == wxID_CANCEL ? recButton::Cancel : recButton::OK;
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
  recSetDlg::loadDescription(core.settingsDialogResource());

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

  m_started = true;
  if (m_quitRequested) CallAfter([this] { quitInOrder(); });
  return true;
}

int recApp::showModal(wxDialog& dialog) {
  if (m_quitRequested) return wxID_CANCEL;
  m_openModals.push_back(&dialog);
  const int answer = dialog.ShowModal();
  m_openModals.pop_back();
  // Closed by a quit: the one it was opened from goes as well.
  if (m_quitRequested && !m_openModals.empty()) m_openModals.back()->EndModal(wxID_CANCEL);
  if (m_quitWhenModalsClose && m_openModals.empty()) {
    m_quitWhenModalsClose = false;
    CallAfter([this] { quitInOrder(); });
  }
  return m_quitRequested ? wxID_CANCEL : answer;
}

void recApp::requestQuit() {
  if (m_quitRequested) return;
  m_quitRequested = true;
  // The innermost one ends its loop; showModal then ends the ones around it.
  if (!m_openModals.empty()) m_openModals.back()->EndModal(wxID_CANCEL);
  // Handed to the toolkit as an event, so that its idle-time clean-up (the window's destruction,
  // the end of the loop) follows.
  if (m_started) CallAfter([this] { quitInOrder(); });
}

void recApp::quitInOrder() {
  // A box or dialog that is a child of the window lives on its opener's stack: the window may
  // only go once the last of them has left its loop, or its destruction would delete it as well.
  if (!m_openModals.empty()) {
    m_quitWhenModalsClose = true;
    return;
  }
  if (mainFrame)
    mainFrame->Close(true);
  else
    ExitMainLoop();
}

int recApp::OnExit() {
  core.onDeviceListChanged = nullptr;
  m_runLoopDriver.reset();
  core.writeSettings();
  // Before the audio stand-in's own statics go at exit: the list unregisters its listener.
  core.deviceList = nullptr;
  audioDeviceList::destroyInstance();
  setMessageBoxHook(nullptr);
  busInstance.reset();
  instanceChecker.reset();
  return wxApp::OnExit();
}

void recApp::minimize() {
  if (runApplet("minimize") != 0 && mainFrame) mainFrame->Iconize(true);
}

void recApp::hide() {
  if (runApplet("hide") == 0 || !mainFrame) return;
  // Without a tray icon a hidden window could not be brought back: it is minimized instead.
  if (mainFrame->taskBarIcon() && mainFrame->taskBarIcon()->isInstalled())
    mainFrame->Hide();
  else
    mainFrame->Iconize(true);
}

void recApp::restoreAndJumpToFrontmost() {
  runApplet("activate");
  if (!mainFrame) return;
  mainFrame->Show();
  mainFrame->Iconize(false);
  mainFrame->Raise();
  mainFrame->RequestUserAttention(wxUSER_ATTENTION_INFO);
}

void recApp::reopen() {
  if (mainFrame) ui::bringToFront(*mainFrame);
}

}  // namespace recorder
