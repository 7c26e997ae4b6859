#include "setup/beforesetup/DeviceNAWindowController.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/workspace/Workspace.h"

namespace beforesetup {

DeviceNAWindowController::DeviceNAWindowController(setup::DeviceNAWindow& deviceNAWindow, Application& application)
    : m_deviceNAWindow(deviceNAWindow), m_application(application) {}

void DeviceNAWindowController::awakeFromNib() {
  int32_t kvh = 0, kite2 = 0;
  setup::waitForHandset(m_deviceNAWindow, &kvh, &kite2, m_ended);
  if (m_ended) return;
  m_deviceNAWindow.close();
  // The program ends with the outcome of the open command: a package that did not open is not
  // reported as installed.
  m_ended = true;
  m_application.terminate(openInstaller());
}

int DeviceNAWindowController::openInstaller() {
  std::string error;
  if (workspace::Workspace::shared().openFile(kInstallerPackage, &error)) return 0;
  std::fprintf(stderr, "%s\n", error.c_str());
  return 1;
}

void DeviceNAWindowController::onOK() { m_deviceNAWindow.stopModal(); }

bool DeviceNAWindowController::windowShouldClose() {
  m_deviceNAWindow.stopModal();
  m_deviceNAWindow.close();
  m_ended = true;
  m_application.terminate(0);
  return true;
}

}  // namespace beforesetup
