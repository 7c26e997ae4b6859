// The recorder's application object: one instance per user, the device list, the settings, the
// shared audio objects and the main window; the settings file is written at exit.
#pragma once

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/SingleInstance.h"
#include "platform/ui/MainRunLoopDriver.h"
#include "recorder/app/recAppCore.h"

class wxDialog;

namespace recorder {

class recFrame;

class recApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  // Run the bundle applets; where no script runner exists the window does it itself.
  void minimize();
  void hide();
  void restoreAndJumpToFrontmost();
  // The recorder was started again (the reopen): its window comes back to the user.
  void reopen();

  // The end of the session (SIGTERM): open boxes and dialogs are closed (as cancelled), no further
  // one opens, and the recorder quits as the window's forced close does (a recording stopped with
  // its file completed, the settings written). During start-up the quit follows once start-up is
  // done.
  void requestQuit();
  // Shows a box or dialog modally, so that a quit can close it first: its result, wxID_CANCEL
  // when the quit closed it or had come before.
  int showModal(wxDialog& dialog);
  // Set by the process's first signal handler, before the application could take over.
  static volatile sig_atomic_t quitBeforeStart;

  // The recorder's name on the session bus, where a second start asks the running one to reopen.
  static constexpr const char* kBusName = "com.kavro.tovaCAP";

  // The process's exit status when start-up decided it (a second instance: 0, no device list: 1).
  static std::optional<int> exitStatus;

  recAppCore core;
  std::unique_ptr<wxSingleInstanceChecker> instanceChecker;
  std::unique_ptr<foundation::SingleInstance> busInstance;  // answers reopen requests
  recFrame* mainFrame = nullptr;
  wxDialog* settingsDialog = nullptr;

 private:
  void quitInOrder();

  // The main run loop (work handed over from other threads, the command channel, the one-second
  // checks) runs inside the toolkit's loop.
  std::unique_ptr<ui::MainRunLoopDriver> m_runLoopDriver;
  bool m_started = false;        // OnInit has finished
  bool m_quitRequested = false;
  std::vector<wxDialog*> m_openModals;  // boxes and dialogs in their modal loops, innermost last
  bool m_quitWhenModalsClose = false;  // a quit came while one was still in its loop
};

// Strings between the engine (UTF-8) and the toolkit.
wxString cf2wxString(const std::string& string);
std::string wx2cfString(const wxString& string, const std::string& encoding = "UTF-8");

}  // namespace recorder

wxDECLARE_APP(recorder::recApp);
