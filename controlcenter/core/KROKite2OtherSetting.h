// The ring and key tone tab of the screen handset family (Kite-2): the ring style menu with a
// preview, and the key tone volume, stored in "Kite-2 USB Phone" and announced to the family's
// handsets with "Kite2KeyToneVolumeChanged".
#pragma once

#include "controlcenter/core/KRORingStyleSetting.h"

namespace kro {

class KROKite2OtherSettingView : public KRORingStyleSettingView {
 public:
  // m_KeyVolume: the key tone volume, 0.0 to 1.0.
  virtual void setKeyVolume(double value) = 0;
  virtual double keyVolume() const = 0;
};

class KROKite2OtherSetting : public KRORingStyleSetting {
 public:
  KROKite2OtherSetting();
  void connect(KROKite2OtherSettingView* view) {
    m_View = view;
    connectRingStyleList(view);
  }

  // The slider.
  void setKeyVolume();

 protected:
  // The slider shows the stored key tone volume when there is one.
  void loadFamilySettings() override;

 private:
  KROKite2OtherSettingView* m_View = nullptr;
};

}  // namespace kro
