// The device-not-available window on the toolkit: a text asking for a handset and an OK button.
// Its texts come from the program's string table ("DEVICE_NA_TITLE", "DEVICE_NA_TEXT", "OK").
#pragma once

#include <wx/dialog.h>

#include <functional>

#include "setup/common/DeviceNAWindow.h"

namespace setup {

class DeviceNAWindowDialog : public wxDialog, public DeviceNAWindow {
 public:
  DeviceNAWindowDialog();

  // The OK button and closing the window, handed to the controller.
  std::function<void()> onOK;
  std::function<void()> onClose;

  void activateIgnoringOtherApps() override;
  void runModal() override;
  void stopModal() override;
  void close() override;
};

// A UTF-8 text for the toolkit.
wxString toWx(const std::string& text);

}  // namespace setup
