/*
 * Ties the shared ring style tab to the keypad family and, on waking, posts a ring style notice
 * for the handsets already attached.
 */
#include "controlcenter/core/KROKite1OtherSetting.h"

#include <typeinfo>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneCatKite2.h"
#include "controlcenter/core/KROPhoneKite1v1.h"
#include "controlcenter/core/KROPhoneKite1v2.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

KROKite1OtherSetting::KROKite1OtherSetting()
    : KRORingStyleSetting(familyOf<KROPhoneCatKite1>("Kite1RingStyleChanged", [](const KROPhone& phone) {
        // typeid compares the exact class, so an object of a class derived from either version
        // does not match, whereas the casts below accept derived classes too.
        return typeid(phone) == typeid(KROPhoneKite1v1) || typeid(phone) == typeid(KROPhoneKite1v2);
      })) {}

void KROKite1OtherSetting::awakeFromNibOfFamily() {
  auto* controlCenter = KROControlCenter::defaultControlCenter();
  if (!controlCenter || !controlCenter->phoneMonitor()) return;
  auto& center = foundation::NotificationCenter::defaultCenter();
  for (const auto& phone : controlCenter->phoneMonitor()->connectedPhones()) {
    // The notice does not say which handset it is for, so two attached keypad handsets cause two
    // identical posts.
    if (dynamic_cast<KROPhoneCatKite1*>(phone.get())) center.post("Kite1RingStyleChanged");
    if (dynamic_cast<KROPhoneCatKite2*>(phone.get())) center.post("Kite2RingStyleChanged");
  }
}

}  // namespace kro
