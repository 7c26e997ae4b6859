// AfterSetupNote's main window on the toolkit: a headline, the comment for the attached
// families, the launch-at-login check box (checked at first), Later and Restart Now. Its fixed
// texts come from the string table ("MAIN_TITLE", "Comment2", "LATER", "RESTART_NOW").
#pragma once

#include <wx/dialog.h>

#include <functional>

#include "setup/aftersetup/MainWindowController.h"

class wxCheckBox;
class wxStaticText;

namespace aftersetup {

class MainWindowDialog : public wxDialog, public MainWindow {
 public:
  MainWindowDialog();

  // Bound to the controller's actions.
  std::function<void()> onAutoLaunchChanged, onLaterClicked, onRestartNowClicked, onClose;

  void setComment1(const std::string& text) override;
  void setButton1Title(const std::string& title) override;
  int button1State() const override;
  void activateIgnoringOtherApps() override;
  void runModal() override;
  void stopModal() override;
  void close() override;
  void terminate(int status) override;

 private:
  wxStaticText* m_comment1 = nullptr;
  wxCheckBox* m_button1 = nullptr;
};

}  // namespace aftersetup
