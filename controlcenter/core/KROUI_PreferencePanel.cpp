#include "controlcenter/core/KROUI_PreferencePanel.h"

#include "controlcenter/core/ControlPanel.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

KROUI_PreferencePanel::KROUI_PreferencePanel() {
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, ControlPanel::kWindowWillBeginSheet, [this](const foundation::Notification&) { windowWillBeginSheet(); });
}

void KROUI_PreferencePanel::windowWillBeginSheet() {
  if (!m_View) return;
  m_View->setAutoLaunchState(kCheckBoxOff);
  if (KROPreferenceController::isLoginItem()) m_View->setAutoLaunchState(kCheckBoxOn);
}

void KROUI_PreferencePanel::toggleAutoLaunch() {
  switch (m_View->autoLaunchState()) {
    case kCheckBoxOn: KROPreferenceController::addToLoginItems(KROPreferenceController::kApplicationPath, false); break;
    case kCheckBoxOff: KROPreferenceController::removeLoginItem(KROPreferenceController::kApplicationPath); break;
    default: break;
  }
}

}  // namespace kro
