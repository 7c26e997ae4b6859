// What the console's controller needs of its windows: the main window's status line (a text and
// an icon), its preference pages and their controls (the audio page: volumes, mutes, device
// pop-ups), showing the window again when the program is reopened, the About window and the
// contacts panel. The windows forward their own events
// (miniaturize, close, the controls' choices) to the controller. A view without pages or panel
// keeps the defaults: nothing is shown.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/ContactsPanelView.h"
#include "console/VersionController.h"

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

  // The preference pages: 0 audio, 1 function keys, 2 ring style. Selects the page; false when
  // there is no such page.
  virtual bool selectTabPage(int /*page*/) { return false; }
  // The function-key page: the action choices of F1, F2 or F3 (key 0 to 2) with the entry
  // selected (-1: none), the preview picture and the key-tone slider (0 to 1).
  virtual void setFunctionKeyChoices(int /*key*/, const std::vector<std::string>& /*labels*/, int /*selected*/) {}
  virtual void setPreviewImage(const std::filesystem::path& /*image*/) {}
  virtual void setKeyToneSlider(double /*value*/) {}
  // The ring-style page: the start-at-login box, the ring styles and the key-tone choice.
  virtual void setLaunchOption(bool /*on*/) {}
  virtual void setRingStyleChoices(const std::vector<std::string>& /*labels*/, int /*selected*/) {}
  virtual void setKeyToneChoices(const std::vector<std::string>& /*labels*/, int /*selected*/) {}
  // The About window, made on first use; none when the view has none.
  virtual std::shared_ptr<VersionController> makeVersionController() { return nullptr; }
  // The contacts panel; none when the view has none.
  virtual ContactsPanelView* contactsListPanel() { return nullptr; }
};

}  // namespace kite2
