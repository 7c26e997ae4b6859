// AfterSetupNote, run after the installer put both applications in place: it waits for a
// handset, deletes the application of each family that is not attached, keeps the login items
// of the attached families as its check box says, and then opens the applications or restarts
// the computer. Everything it does to other applications and login items is done by script.
#pragma once

#include <cstdint>
#include <string>

#include "setup/common/DeviceNAWindow.h"

namespace aftersetup {

// The main window's outlets, and the program around it.
class MainWindow {
 public:
  virtual ~MainWindow() = default;

  virtual void setComment1(const std::string& text) = 0;      // m_comment1
  virtual void setButton1Title(const std::string& title) = 0;  // m_button1, the launch-at-login check box
  virtual int button1State() const = 0;                       // 1 when checked
  virtual void activateIgnoringOtherApps() = 0;
  // Runs the main window modally: returns once stopModal() was called or the window was closed.
  virtual void runModal() = 0;
  virtual void stopModal() = 0;
  virtual void close() = 0;
  // Ends the program with `status` once the controller has returned.
  virtual void terminate(int status) = 0;
};

class MainWindowController {
 public:
  // init: both counts 0, the eight scripts.
  MainWindowController(setup::DeviceNAWindow& deviceNAWindow, MainWindow& mainWindow);

  void awakeFromNib();
  void onAutoLaunchChanged();
  void onLaterClicked();
  void onRestartNowClicked();
  void onDeviceNAWindowOK();
  // Closing either window ends the program with status 0 at once.
  bool windowShouldClose();
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

  uint32_t numKVHSupportedDevices() const { return m_numKVHSupportedDevices; }
  uint32_t numKite2SupportedDevices() const { return m_numKite2SupportedDevices; }

 private:
  void finish(const std::string& command);

  setup::DeviceNAWindow& m_DeviceNAWindow;
  MainWindow& m_mainWindow;
  uint32_t m_numKVHSupportedDevices = 0;
  uint32_t m_numKite2SupportedDevices = 0;
  std::string m_DisableKVHAutoStartCommand;
  std::string m_DisableKite2AutoStartCommand;
  std::string m_EnableKVHAutoStartCommand;
  std::string m_EnableKite2AutoStartCommand;
  std::string m_RestartNowCommand;
  std::string m_DotItLaterCommand;
  std::string m_deleteKVHCommand;
  std::string m_deleteKite2Command;
  bool m_ended = false;
};

}  // namespace aftersetup
