// KAVRO Apps Uninstaller: removes the suite from the installation under $KAVRO_ROOT.
#include <memory>

#include "setup/common/SetupApp.h"
#include "setup/uninstaller/MainWindowFrame.h"

namespace {

std::unique_ptr<uninstaller::MainWindowController> g_controller;

bool start() {
  auto* window = new uninstaller::MainWindowFrame;
  g_controller = std::make_unique<uninstaller::MainWindowController>(*window);
  window->onUninstall = [] { g_controller->onUninstall(); };
  window->onCancel = [] { g_controller->onCancel(); };
  window->onClose = [] { g_controller->onClose(); };
  g_controller->awakeFromNib();
  window->Show();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = setup::runSetupProgram(argc, argv, {"KAVRO Apps Uninstaller", false, start});
  g_controller.reset();
  return status;
}
