// BeforeSetupNote, started from the installation volume: it waits until a handset of either
// family is attached, then opens the installer package and ends with the outcome of the open
// command (0 when the package opened).
#pragma once

#include "setup/common/DeviceNAWindow.h"

namespace beforesetup {

// The program around the window: how it ends.
class Application {
 public:
  virtual ~Application() = default;
  // Ends the program with `status` once the controller has returned.
  virtual void terminate(int status) = 0;
};

class DeviceNAWindowController {
 public:
  static constexpr const char* kInstallerPackage = "/Volumes/KAVRO Apps/.KAVRO Apps Installer.mpkg";

  DeviceNAWindowController(setup::DeviceNAWindow& deviceNAWindow, Application& application);

  // The whole program: wait for a handset, open the installer package, end.
  void awakeFromNib();
  // The window's OK button.
  void onOK();
  // Closing the window ends the program with status 0.
  bool windowShouldClose();
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

 private:
  // The system's open command on the installer package: 0 when it opened, 1 (with the reason on
  // standard error, as the command writes it) when not.
  int openInstaller();

  setup::DeviceNAWindow& m_deviceNAWindow;
  Application& m_application;
  bool m_ended = false;
};

}  // namespace beforesetup
