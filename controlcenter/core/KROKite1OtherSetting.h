// The ring tab of the keypad family (Kite-1): the ring style menu with a preview.
#pragma once

#include "controlcenter/core/KRORingStyleSetting.h"

namespace kro {

class KROKite1OtherSetting : public KRORingStyleSetting {
 public:
  KROKite1OtherSetting();
  void connect(KRORingStyleSettingView* view) { connectRingStyleList(view); }

 protected:
  // Every connected handset is told to show its stored style again, in the list's order: the
  // keypad ones with "Kite1RingStyleChanged", the screen ones with "Kite2RingStyleChanged".
  void awakeFromNibOfFamily() override;
};

}  // namespace kro
