// AfterSetupNote: keeps the application of the attached handset family and its login item.
#include "setup/aftersetup/MainWindowDialog.h"
#include "setup/common/DeviceNAWindowDialog.h"
#include "setup/common/SetupApp.h"

namespace {

bool start() {
  auto* deviceNAWindow = new setup::DeviceNAWindowDialog;
  auto* mainWindow = new aftersetup::MainWindowDialog;
  aftersetup::MainWindowController controller(*deviceNAWindow, *mainWindow);
  deviceNAWindow->onOK = [&] { controller.onDeviceNAWindowOK(); };
  deviceNAWindow->onClose = [&] { controller.windowShouldClose(); };
  mainWindow->onAutoLaunchChanged = [&] { controller.onAutoLaunchChanged(); };
  mainWindow->onLaterClicked = [&] { controller.onLaterClicked(); };
  mainWindow->onRestartNowClicked = [&] { controller.onRestartNowClicked(); };
  mainWindow->onClose = [&] { controller.windowShouldClose(); };
  controller.awakeFromNib();
  mainWindow->Destroy();
  deviceNAWindow->Destroy();
  return false;  // the modal runs are over: the toolkit ends with the status the controller gave
}

}  // namespace

int main(int argc, char** argv) {
  return setup::runSetupProgram(argc, argv, {"AfterSetupNote", true, start});
}
