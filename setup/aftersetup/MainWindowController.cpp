#include "setup/aftersetup/MainWindowController.h"

#include "platform/foundation/Bundle.h"
#include "platform/scripting/Scripting.h"

namespace aftersetup {

namespace {

const std::string kKVHBundle = "/Applications/KAVRO Control Center.app/";
const std::string kKite2Bundle = "/Applications/kite.2.app/";

// The Finder acts on the bundle only when it is there.
std::string ifBundleExists(const std::string& bundle, const std::string& action) {
  return "tell application \"Finder\"\n"
         "if exists POSIX file \"" + bundle + "\" then\n" +
         action + "\n"
         "end if\n"
         "end tell";
}

std::string enableAutoStart(const std::string& bundle) {
  return ifBundleExists(bundle, "tell application \"System Events\" to make login item at end with properties {path:\"" +
                                    bundle + "\", hidden:false}");
}

std::string deleteApplication(const std::string& bundle) {
  return ifBundleExists(bundle, "delete file POSIX file \"" + bundle + "\"");
}

std::string disableAutoStart(const std::string& loginItem) {
  return "tell application \"System Events\"\n"
         "if login item \"" + loginItem + "\" exists then\n"
         "delete login item \"" + loginItem + "\"\n"
         "end if\n"
         "end tell";
}

// Each script runs once as a new script object; its outcome is not looked at.
void run(const std::string& script) { scripting::run(script); }

std::string localized(const char* key) { return foundation::Bundle::main().localizedString(key, "", ""); }

}  // namespace

MainWindowController::MainWindowController(setup::DeviceNAWindow& deviceNAWindow, MainWindow& mainWindow)
    : m_DeviceNAWindow(deviceNAWindow),
      m_mainWindow(mainWindow),
      m_DisableKVHAutoStartCommand(disableAutoStart("KAVRO Control Center")),
      m_DisableKite2AutoStartCommand(disableAutoStart("kite.2")),
      m_EnableKVHAutoStartCommand(enableAutoStart(kKVHBundle)),
      m_EnableKite2AutoStartCommand(enableAutoStart(kKite2Bundle)),
      m_RestartNowCommand("tell application \"Finder\" to restart"),
      m_DotItLaterCommand("tell application \"Finder\"\n"
                          "if exists POSIX file \"" + kKVHBundle + "\" then\n"
                          "open file POSIX file \"" + kKVHBundle + "\"\n"
                          "end if\n"
                          "if exists POSIX file \"" + kKite2Bundle + "\" then\n"
                          "open file POSIX file \"" + kKite2Bundle + "\"\n"
                          "end if\n"
                          "end tell"),
      m_deleteKVHCommand(deleteApplication(kKVHBundle)),
      m_deleteKite2Command(deleteApplication(kKite2Bundle)) {}

void MainWindowController::awakeFromNib() {
  int32_t kvh = 0, kite2 = 0;
  setup::waitForHandset(m_DeviceNAWindow, &kvh, &kite2, m_ended);
  if (m_ended) return;
  m_numKVHSupportedDevices = uint32_t(kvh);
  m_numKite2SupportedDevices = uint32_t(kite2);
  m_DeviceNAWindow.close();

  const char* comment = "Comment1WithBoth";
  const char* title = "Button1WithBoth";
  if (m_numKite2SupportedDevices == 0) {
    comment = "Comment1WithKVH";
    title = "Button1WithKVH";
  } else if (m_numKVHSupportedDevices == 0) {
    comment = "Comment1WithKite2";
    title = "Button1WithKite2";
  }
  m_mainWindow.setComment1(localized(comment));
  m_mainWindow.setButton1Title(localized(title));

  onAutoLaunchChanged();
  if (m_numKVHSupportedDevices == 0) run(m_deleteKVHCommand);
  if (m_numKite2SupportedDevices == 0) run(m_deleteKite2Command);

  m_mainWindow.activateIgnoringOtherApps();
  m_mainWindow.runModal();
}

void MainWindowController::onAutoLaunchChanged() {
  const bool on = m_mainWindow.button1State() == 1;
  if (m_numKVHSupportedDevices > 0) run(on ? m_EnableKVHAutoStartCommand : m_DisableKVHAutoStartCommand);
  if (m_numKite2SupportedDevices > 0) run(on ? m_EnableKite2AutoStartCommand : m_DisableKite2AutoStartCommand);
}

void MainWindowController::onLaterClicked() { finish(m_DotItLaterCommand); }

void MainWindowController::onRestartNowClicked() { finish(m_RestartNowCommand); }

void MainWindowController::finish(const std::string& command) {
  m_mainWindow.stopModal();
  m_mainWindow.close();
  onAutoLaunchChanged();
  run(command);
  m_ended = true;
  m_mainWindow.terminate(0);
}

void MainWindowController::onDeviceNAWindowOK() { m_DeviceNAWindow.stopModal(); }

bool MainWindowController::windowShouldClose() {
  m_ended = true;
  m_mainWindow.terminate(0);
  return true;
}

}  // namespace aftersetup
