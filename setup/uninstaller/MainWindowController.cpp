#include "setup/uninstaller/MainWindowController.h"

#include <array>
#include <cstdio>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/workspace/Workspace.h"
#include "setup/uninstaller/Uninstall.h"

namespace uninstaller {

using namespace security;

namespace {

constexpr MainWindowController::Step kTovaCAP{"UNINSTALL_TOVACAP", "/Applications/tovaCAP.app/", "tovaCAP"};
constexpr MainWindowController::Step kKVH{"UNINSTALL_KVH", "/Applications/KAVRO Control Center.app/",
                                          "KAVRO Control Center"};
constexpr MainWindowController::Step kKite2{"UNINSTALL_KITE2", "/Applications/kite.2.app/", "kite.2"};
constexpr MainWindowController::Step kOthers[] = {
    {nullptr, "/Applications/Tarn Conference Phone.app/", "Tarn Conference Phone"},
    {nullptr, "/Applications/kite-1 USB Phone.app/", "kite-1 USB Phone"},
};

std::string localized(const char* key) { return foundation::Bundle::main().localizedString(key, "", ""); }

// Starts the tool with the held right and waits (bounded) for it to end; false when it could not
// be started, with the status in *status.
bool runPrivileged(AuthorizationRef auth, const char* tool, const std::vector<std::string>& arguments,
                   OSStatus* status) {
  std::unique_ptr<PrivilegedTask> task;
  *status = AuthorizationExecuteWithPrivileges(auth, tool, kAuthorizationFlagDefaults, arguments, &task);
  if (*status != errAuthorizationSuccess) return false;
  task->waitUntilExit(kToolTimeout);
  return true;
}

}  // namespace

MainWindowController::MainWindowController(MainWindow& window) : m_window(window) {}

MainWindowController::~MainWindowController() { releaseAuthorization(); }

void MainWindowController::awakeFromNib() {
  m_auth = nullptr;
  m_window.setHomepageURL(hyperlinkFromString(localized("WWWTEXT"), localized("WWW")));
  m_window.setTechSupportTitle(localized("TECHSUPPORT"));
  m_window.setCustomerServiceURL(hyperlinkFromString(localized("CSTEXT"), localized("CS")));
}

void MainWindowController::onUninstall() {
  std::array<char, kUserNameSize> userName{};
  const OSStatus status = requestForAuthorisation(userName.data(), &m_auth);
  // The user-name query ran as the superuser only when the right was really obtained.
  if (status != errAuthorizationSuccess || std::string(userName.data()) != "root" || !m_auth) {
    releaseAuthorization();
    return;
  }
  foundation::systemLog("|%d, %s|", 0, userName.data());

  m_window.removeFromWindow(MainWindow::Outlet::HomepageURL);
  m_window.removeFromWindow(MainWindow::Outlet::TechSupportTitle);
  m_window.removeFromWindow(MainWindow::Outlet::TechSupport);
  MainWindow::Frame frame = m_window.windowFrame();
  frame.y += 120;
  frame.height = 120;
  m_window.setWindowFrame(frame, true, true);

  uninstallTovaCAP();
  uninstallKVH();
  uninstallKite2();
  uninstallVirtualDevice();
  uninstallOthers();

  m_window.addCloseButton({160, 10, 95, 25}, localized("CLOSE"));
  m_window.setComment(localized("UNINSTALL_FINISHED"));
  releaseAuthorization();
}

void MainWindowController::onCancel() { m_window.terminate(0); }

void MainWindowController::onClose() { m_window.terminate(0); }

void MainWindowController::releaseAuthorization() {
  if (!m_auth) return;
  AuthorizationFree(m_auth, kAuthorizationFlagDefaults);
  m_auth = nullptr;
}

void MainWindowController::showStatus(const char* key) {
  if (key) m_window.setComment(localized(key));
}

bool MainWindowController::uninstallApplication(const Step& step) {
  showStatus(step.statusKey);
  if (!isFileExist(step.path)) return true;
  if (isApplicationRunning(step.applicationName)) {
    tellApplicationToQuit(step.applicationName);
    // Its files go only once it has quit, or after a while when it does not.
    workspace::Workspace::shared().waitUntilApplicationQuits(step.applicationName, kQuitTimeout,
                                                             workspace::Scope::User);
  }
  return deleteFile(step.path);
}

bool MainWindowController::uninstallTovaCAP() { return uninstallApplication(kTovaCAP); }
bool MainWindowController::uninstallKVH() { return uninstallApplication(kKVH); }
bool MainWindowController::uninstallKite2() { return uninstallApplication(kKite2); }

bool MainWindowController::uninstallVirtualDevice() {
  showStatus("UNINSTALL_VIRDEVICE");
  if (!isFileExist(std::string(kExtensionPath) + "/")) return true;

  OSStatus status = errAuthorizationSuccess;
  if (!runPrivileged(m_auth, "/sbin/kextunload", {kExtensionPath}, &status)) {
    foundation::systemLog("unload %s error:%x, try again", kExtensionPath, unsigned(status));
    foundation::Clock::sleepFor(foundation::seconds(1));
    if (!runPrivileged(m_auth, "/sbin/kextunload", {kExtensionPath}, &status))
      foundation::systemLog("unload %s error", kExtensionPath);
  }
  // The unload has ended (or run out of time) before the deletion starts.
  foundation::Clock::sleepFor(foundation::seconds(1));

  if (!deleteDir(kExtensionPath, m_auth)) {
    foundation::systemLog("try again");
    foundation::Clock::sleepFor(foundation::seconds(1));
    deleteDir(kExtensionPath, m_auth);
  }
  // Said to be gone only when it is.
  if (isFileExist(kExtensionPath)) {
    foundation::systemLog("%s delete error", kExtensionPath);
    return false;
  }
  return true;
}

bool MainWindowController::uninstallOthers() {
  for (const Step& step : kOthers) uninstallApplication(step);
  return true;
}

}  // namespace uninstaller
