// kite.2's main window: the preference pages in a tab view (audio: the handset's speaker and
// microphone volumes and mutes, the devices the call is routed from and to, and the system's
// default devices; function keys; ring style) above the status line (an icon and a text), and a
// menu with the pages and the About window. It
// owns the contacts panel. Closing the window hides it (kite.2 keeps running); reopening the
// program shows it again. The controls' choices go to the controller.
#pragma once

#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <array>
#include <memory>

#include "console/MainWindowView.h"
#include "platform/foundation/Bundle.h"

namespace kite2 {

class SkypeController;
class ContactsPanel;

class MainWindow : public wxFrame, public MainWindowView {
 public:
  // Menu commands of the pages and the About window.
  enum { kMenuAudio = wxID_HIGHEST + 1, kMenuFunctionKeys, kMenuRingStyle, kMenuAbout = wxID_ABOUT };

  explicit MainWindow(const foundation::Bundle& bundle = foundation::Bundle::main());
  ~MainWindow() override;
  void setController(std::weak_ptr<SkypeController> controller);

  void setStatusText(const std::string& text) override;
  void setStatusIcon(const std::filesystem::path& image) override;
  bool isVisible() const override { return IsShown(); }
  void makeKeyAndOrderFront() override;
  void miniaturize() override { Iconize(true); }
  void showVolumes(float input, float output) override;
  void showAudioDevices(const AudioDeviceMenus& menus) override;
  void showMutes(bool input, bool output) override;
  void enableVolumeControls(bool enable) override;
  bool selectTabPage(int page) override;
  void setFunctionKeyChoices(int key, const std::vector<std::string>& labels, int selected) override;
  void setPreviewImage(const std::filesystem::path& image) override;
  void setKeyToneSlider(double value) override;
  void setLaunchOption(bool on) override;
  void setRingStyleChoices(const std::vector<std::string>& labels, int selected) override;
  void setKeyToneChoices(const std::vector<std::string>& labels, int selected) override;
  std::shared_ptr<VersionController> makeVersionController() override;
  ContactsPanelView* contactsListPanel() override;

  std::string statusText() const;
  // The controls, for the window's tests.
  wxNotebook* tabView() const { return m_tabView; }
  wxChoice* keyPopUpBtn(int key) const { return m_keyPopUpBtn[size_t(key)]; }
  wxChoice* ringStylePopUpBtn() const { return m_ringStylePopUpBtn; }
  wxChoice* keyTonePopUpBtn() const { return m_keyTonePopUpBtn; }
  wxSlider* keyToneSlider() const { return m_keyToneSlider; }
  wxCheckBox* launchAppOptions() const { return m_launchAppOptions; }
  wxCheckBox* sendNoticeCheckBox() const { return m_sendNotice; }
  ContactsPanel* contactsPanel() const { return m_contactsPanel; }

 private:
  wxString text(const std::string& key) const;
  void keepRoomForContent();
  std::shared_ptr<SkypeController> controller() const { return m_controller.lock(); }

  const foundation::Bundle m_bundle;
  wxNotebook* m_tabView = nullptr;
  wxStaticBitmap* m_imgView = nullptr;
  std::array<wxChoice*, 3> m_keyPopUpBtn{};
  wxSlider* m_keyToneSlider = nullptr;
  wxChoice* m_ringStylePopUpBtn = nullptr;
  wxChoice* m_keyTonePopUpBtn = nullptr;
  wxCheckBox* m_launchAppOptions = nullptr;
  wxCheckBox* m_sendNotice = nullptr;
  // The audio page; each control is named for the tests ("speakerVolume", "routingOut" ...).
  wxSlider *m_speakerVolume = nullptr, *m_microphoneVolume = nullptr;
  wxCheckBox *m_speakerMute = nullptr, *m_microphoneMute = nullptr;
  wxChoice *m_routingIn = nullptr, *m_routingOut = nullptr, *m_defaultIn = nullptr, *m_defaultOut = nullptr;
  wxStaticBitmap* m_imgStatus = nullptr;
  wxStaticText* m_textStatus = nullptr;
  ContactsPanel* m_contactsPanel = nullptr;
  std::weak_ptr<SkypeController> m_controller;
};

}  // namespace kite2
