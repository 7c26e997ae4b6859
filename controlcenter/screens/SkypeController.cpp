#include "controlcenter/screens/SkypeController.h"

#include <algorithm>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/ScreenManager.h"

namespace screens {

SkypeController* SkypeController::getInstance() {
  static SkypeController* instance = new SkypeController();
  return instance;
}

void SkypeController::skypeAttached() {
  m_attached = true;
  const auto managers = m_screenManagers;  // a new root may change the registrations
  for (const auto& manager : managers) manager->onSkypeConnected();
}

void SkypeController::skypeDettached() {
  const auto managers = m_screenManagers;
  for (const auto& manager : managers) manager->onSkypeDisconnected();
  m_attached = false;
}

void SkypeController::setScreenManager(std::shared_ptr<ScreenManager> manager) {
  if (!manager) return;
  m_screenManagers.push_back(manager);
  if (m_attached)
    manager->onSkypeConnected();
  else
    manager->onSkypeDisconnected();
}

void SkypeController::removeScreenManager(const ScreenManager* manager) {
  std::erase_if(m_screenManagers, [&](const auto& m) { return m.get() == manager; });
}

Text SkypeController::sendSkypeCommand(const std::string& command) {
  if (m_sender) return m_sender(command);
  kro::KROControlCenter* center = kro::KROControlCenter::defaultControlCenter();
  if (!center || !center->skypeController()) return std::nullopt;
  return center->skypeController()->sendMessageSync(command);
}

}  // namespace screens
