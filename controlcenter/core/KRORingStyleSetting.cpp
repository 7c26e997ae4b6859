#include "controlcenter/core/KRORingStyleSetting.h"

#include "controlcenter/core/KRODeviceSelection.h"
#include "controlcenter/core/KROPhone.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

std::vector<std::string> KRORingStyleSetting::ringStyleTitles() {
  const auto& bundle = foundation::Bundle::main();
  std::vector<std::string> titles{bundle.localizedString("MUTE")};
  const std::string ringStyle = bundle.localizedString("RING_STYLE");
  for (int style = 1; style < kRingStyleCount; ++style) titles.push_back(ringStyle + " " + std::to_string(style));
  return titles;
}

KRORingStyleSetting::KRORingStyleSetting(Family family) : m_Family(family) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  // The family's entry may have been made after the pane was loaded (a first start): a handset
  // selected shows what is stored now.
  center.addObserver(this, kUpdateSelectedDeviceIndex, [this](const foundation::Notification& n) {
    setSelectedDeviceIndex(devIndexOf(n));
    loadRingStyleSetting();
    loadFamilySettings();
  });
  center.addObserver(this, m_Family.reloadNotification, [this](const foundation::Notification&) {
    loadRingStyleSetting();
    loadFamilySettings();
  });
}

void KRORingStyleSetting::awakeFromNib() {
  m_RingStyleView->setRingStyleItems(ringStyleTitles());
  loadRingStyleSetting();
  loadFamilySettings();
  awakeFromNibOfFamily();
}

void KRORingStyleSetting::loadRingStyleSetting() {
  const auto entry = KROPhone::getConfigurationOfPhone(m_Family.modelKey);
  if (!entry || !m_RingStyleView) return;
  const foundation::Value style = foundation::Value(*entry)["CustomizedInfo"]["RingStyle"];
  // A style outside the menu leaves the menu as it is.
  if (style.isNumber() && style.integerValue() >= 0 && style.integerValue() < kRingStyleCount)
    m_RingStyleView->selectRingStyle(int32_t(style.integerValue()));
}

std::shared_ptr<KROPhone> KRORingStyleSetting::selectedPhone() const { return connectedPhoneAt(m_SelectedDeviceIndex); }

void KRORingStyleSetting::selectRingStyle() {
  const auto phone = selectedPhone();
  if (phone && m_Family.takesRingStyle(*phone)) m_Family.setRingStyle(*phone, m_RingStyleView->selectedRingStyle());
}

void KRORingStyleSetting::ringStylePreview() {
  const auto phone = selectedPhone();
  if (phone && m_Family.inFamily(*phone)) m_Family.ringPreview(*phone);
}

}  // namespace kro
