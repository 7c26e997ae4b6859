// The audio tab, the first tab of the main window: four device pop-up menus (Skype's input and
// output, which the virtual devices are routed from and to, and the computer's default input and
// output) and the volume sliders and mute buttons of the handset selected in the device table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

class KROAudioDevice;
class KROPhone;

// The tab's outlets. Sliders run from 0 to 100; a mute button that is on means muted.
class AudioControlPanelView {
 public:
  enum PopUp { kSkypeAudioIn, kSkypeAudioOut, kSystemAudioIn, kSystemAudioOut };
  enum Direction { kIn, kOut };

  virtual ~AudioControlPanelView() = default;

  // m_SkypeAudioInDevice, m_SkypeAudioOutDevice, m_SystemAudioInDevice, m_SystemAudioOutDevice:
  // every item removed and these titles added; nothing selected until selectPopUpItem.
  virtual void setPopUpItems(PopUp popUp, const std::vector<std::string>& titles) = 0;
  virtual void selectPopUpItem(PopUp popUp, int32_t index) = 0;
  virtual int32_t indexOfSelectedPopUpItem(PopUp popUp) const = 0;  // -1 for none

  // Whether this tab (m_MyTabViewItem) is the selected item of m_MainTabView.
  virtual bool isTabSelected() const = 0;

  // m_SelectedDeviceAudioInVolume, m_SelectedDeviceAudioOutVolume.
  virtual void setVolumeSlidersEnabled(bool enabled) = 0;
  virtual void setVolumeSlider(Direction direction, double value) = 0;
  virtual double volumeSlider(Direction direction) const = 0;
  // m_SelectedDeviceAudioInMute, m_SelectedDeviceAudioOutMute.
  virtual void setMuteButtonsEnabled(bool enabled) = 0;
  virtual void setMuteButton(Direction direction, bool on) = 0;
  virtual bool muteButton(Direction direction) const = 0;
};

class AudioControlPanel : public KROObject {
 public:
  using PopUp = AudioControlPanelView::PopUp;

  AudioControlPanel() = default;

  void connect(AudioControlPanelView* view) { m_View = view; }
  // Observes the device, routing and selection notices, then fills the four pop-ups.
  void awakeFromNib();

  // Actions of the controls.
  void selectSkypeAudioInDevice();
  void selectSkypeAudioOutDevice();
  void selectSystemAudioInDevice();
  void selectSystemAudioOutDevice();
  void setSelectedDeviceAudioInMute();
  void setSelectedDeviceAudioOutMute();
  void setSelectedDeviceAudioInVolume();
  void setSelectedDeviceAudioOutVolume();

  void updateSkypeAudioDeviceList();
  void updateSystemAudioDeviceList();
  void updateSkypeAudioInDeviceList() { updateDeviceList(AudioControlPanelView::kSkypeAudioIn); }
  void updateSkypeAudioOutDeviceList() { updateDeviceList(AudioControlPanelView::kSkypeAudioOut); }
  void updateSystemAudioInDeviceList() { updateDeviceList(AudioControlPanelView::kSystemAudioIn); }
  void updateSystemAudioOutDeviceList() { updateDeviceList(AudioControlPanelView::kSystemAudioOut); }

  void updateSelectedDeviceVolume(const foundation::Notification& notification);
  void updateSelectedDeviceMute(const foundation::Notification& notification);
  void setSelectedDeviceIndex(const foundation::Notification& notification);
  int32_t selectedDeviceIndex() const { return m_SelectedDeviceIndex; }

 private:
  void updateDeviceList(PopUp popUp);
  // The device the pop-up's selected item stands for, from the list it was last filled with.
  std::shared_ptr<KROAudioDevice> chosenDevice(PopUp popUp) const;
  std::shared_ptr<KROPhone> selectedPhone() const;

  AudioControlPanelView* m_View = nullptr;
  int32_t m_SelectedDeviceIndex = -1;
  // Whether each pop-up is still to be filled for the first time: the first fill happens
  // whichever tab is shown, later ones only while this tab is.
  std::array<bool, 4> m_FirstTime{true, true, true, true};
  // The devices behind each pop-up's items, in item order.
  std::array<std::vector<std::shared_ptr<KROAudioDevice>>, 4> m_Listed;
};

}  // namespace kro
