/*
 * Ties the shared ring style tab to the screen handset family and adds the key tone volume, which
 * is loaded from the family's stored entry and written back to it.
 */
#include "controlcenter/core/KROKite2OtherSetting.h"

#include <typeinfo>

#include "controlcenter/core/KROPhoneCatKite2.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

KROKite2OtherSetting::KROKite2OtherSetting()
    : KRORingStyleSetting(familyOf<KROPhoneCatKite2>(
          "Kite2RingStyleChanged", [](const KROPhone& phone) { return typeid(phone) == typeid(KROPhoneKite2v2); })) {}

void KROKite2OtherSetting::loadFamilySettings() {
  const auto entry = KROPhone::getConfigurationOfPhone(KROPhoneCatKite2::kModelKey);
  // Without an entry or a connected view the slider stays as it is.
  if (!entry || !m_View) return;
  const foundation::Value volume = foundation::Value(*entry)["KeyToneVolume"];
  if (!volume.isNull()) m_View->setKeyVolume(volume.doubleValue());
}

void KROKite2OtherSetting::setKeyVolume() {
  // Starting from the stored entry keeps its other values; without one, the new entry holds just
  // the key tone volume.
  foundation::Dictionary entry = KROPhone::getConfigurationOfPhone(KROPhoneCatKite2::kModelKey).value_or(foundation::Dictionary{});
  entry["KeyToneVolume"] = m_View->keyVolume();
  KROPhone::setConfigurationForPhone(entry, KROPhoneCatKite2::kModelKey);
  foundation::NotificationCenter::defaultCenter().post("Kite2KeyToneVolumeChanged");
}

}  // namespace kro
