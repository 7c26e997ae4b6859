// What the console's controller needs of its main window: the status line (a text and an
// icon), the audio page (volumes, mutes, device pop-ups), and showing the window again when the
// program is reopened. The window forwards its
// own events (miniaturize, close) to the controller.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kite2 {

// The audio page's device pop-ups: the physical devices routed into the virtual microphone and out
// of the virtual speaker (the virtual devices are not among them), and the system's default
// devices (all devices). A selection of -1 is none.
struct AudioDeviceMenus {
  std::vector<std::string> routingIn, routingOut, defaultIn, defaultOut;
  int routingInSelected = -1, routingOutSelected = -1, defaultInSelected = -1, defaultOutSelected = -1;
  bool routingEnabled = false;
};

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  virtual void setStatusText(const std::string& text) = 0;
  virtual void setStatusIcon(const std::filesystem::path& image) = 0;
  virtual bool isVisible() const = 0;
  // Makes the window the key window and brings it to the front.
  virtual void makeKeyAndOrderFront() = 0;
  // Puts the window away in the dock (the task bar).
  virtual void miniaturize() = 0;
  // The audio page's input and output volume sliders, 0 to 1.
  virtual void showVolumes(float /*input*/, float /*output*/) {}
  virtual void showAudioDevices(const AudioDeviceMenus& /*menus*/) {}
  virtual void showMutes(bool /*input*/, bool /*output*/) {}
  // Enables or disables the audio page's volume sliders and mute boxes together.
  virtual void enableVolumeControls(bool /*enable*/) {}
};

}  // namespace kite2
