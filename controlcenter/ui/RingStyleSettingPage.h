// A ring tab on the toolkit: the ring style menu with its preview button, and for the screen
// family the key tone volume (0 to 100 on the slider, 0.0 to 1.0 for the controller).
#pragma once

#include <wx/panel.h>

#include "controlcenter/core/KROKite2OtherSetting.h"

class wxChoice;
class wxSlider;

namespace kro::ui {

class RingStyleSettingPage : public wxPanel, public KROKite2OtherSettingView {
 public:
  // The key tone slider only with `withKeyVolume`.
  RingStyleSettingPage(wxWindow* tabView, bool withKeyVolume);
  void setController(KRORingStyleSetting* controller, KROKite2OtherSetting* keyVolumeController = nullptr) {
    m_controller = controller;
    m_keyVolumeController = keyVolumeController;
  }

  void setRingStyleItems(const std::vector<std::string>& titles) override;
  void selectRingStyle(int32_t index) override;
  int32_t selectedRingStyle() const override;
  void setKeyVolume(double value) override;
  double keyVolume() const override;

 private:
  KRORingStyleSetting* m_controller = nullptr;
  KROKite2OtherSetting* m_keyVolumeController = nullptr;
  wxChoice* m_RingStyleList = nullptr;
  wxSlider* m_KeyVolume = nullptr;
};

}  // namespace kro::ui
