// kite.2's main window: its status line (an icon and a text) and the audio page (the handset's
// speaker and microphone volumes and mutes, the devices the call is routed from and to, and the
// system's default devices). Closing the window hides it (kite.2 keeps running); reopening the
// program shows it again. The controls act through the controller and show what it reports.
#pragma once

#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <memory>

#include "console/MainWindowView.h"

namespace kite2 {

class SkypeController;

class MainWindow : public wxFrame, public MainWindowView {
 public:
  MainWindow();
  void setController(std::weak_ptr<SkypeController> controller) { m_controller = std::move(controller); }

  void setStatusText(const std::string& text) override;
  void setStatusIcon(const std::filesystem::path& image) override;
  bool isVisible() const override { return IsShown(); }
  void makeKeyAndOrderFront() override;
  void showVolumes(float input, float output) override;
  void showAudioDevices(const AudioDeviceMenus& menus) override;
  void showMutes(bool input, bool output) override;
  void enableVolumeControls(bool enable) override;
  void miniaturize() override { Iconize(true); }

  std::string statusText() const;

 private:
  wxStaticBitmap* m_imgStatus = nullptr;
  wxStaticText* m_textStatus = nullptr;
  // The audio page; each control is named for the tests ("speakerVolume", "routingOut" ...).
  wxSlider *m_speakerVolume = nullptr, *m_microphoneVolume = nullptr;
  wxCheckBox *m_speakerMute = nullptr, *m_microphoneMute = nullptr;
  wxChoice *m_routingIn = nullptr, *m_routingOut = nullptr, *m_defaultIn = nullptr, *m_defaultOut = nullptr;
  std::weak_ptr<SkypeController> m_controller;
};

}  // namespace kite2
