// BeforeSetupNote: waits for a handset, then opens the installer package.
#include <memory>

#include "setup/beforesetup/DeviceNAWindowController.h"
#include "setup/common/DeviceNAWindowDialog.h"
#include "setup/common/SetupApp.h"

namespace {

class Program : public beforesetup::Application {
 public:
  void terminate(int status) override { setup::exitWith(status); }
};

bool start() {
  Program program;
  auto* window = new setup::DeviceNAWindowDialog;
  beforesetup::DeviceNAWindowController controller(*window, program);
  window->onOK = [&] { controller.onOK(); };
  window->onClose = [&] { controller.windowShouldClose(); };
  controller.awakeFromNib();
  window->Destroy();
  return false;  // all is done: the toolkit ends with the status the controller gave
}

}  // namespace

int main(int argc, char** argv) {
  return setup::runSetupProgram(argc, argv, {"BeforeSetupNote", true, start});
}
