#include "controlcenter/core/KROPreferenceController.h"

#include "controlcenter/core/KROControlCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/workspace/LoginItems.h"

namespace kro {

void KROPreferenceController::addToLoginItems(const std::string& path, bool hide) {
  workspace::LoginItems::add(path, hide);
}

void KROPreferenceController::removeLoginItem(const std::string& path) { workspace::LoginItems::remove(path); }

bool KROPreferenceController::isLoginItem() { return workspace::LoginItems::containsName(kApplicationName); }

foundation::Dictionary KROPreferenceController::getRecordingOptions() {
  auto& defaults = foundation::UserDefaults::standard();
  const auto domain = defaults.persistentDomainForName(KROControlCenter::kPreferencesDomain);
  if (domain) {
    const foundation::Value options = foundation::Value(*domain)[kRecordingOptions];
    if (options.isDictionary()) return options.dictionaryValue();
  }
  // The defaults are stored unless the file has options by now.
  foundation::Dictionary options{{kRecordingNotice, true}};
  defaults.updatePersistentDomain(KROControlCenter::kPreferencesDomain, [&](std::optional<foundation::Dictionary>& stored) {
    if (!stored) stored.emplace();
    const foundation::Value existing = foundation::Value(*stored)[kRecordingOptions];
    if (existing.isDictionary()) {
      options = existing.dictionaryValue();
      return false;
    }
    (*stored)[kRecordingOptions] = options;
    return true;
  });
  return options;
}

void KROPreferenceController::setRecordingOptions(const foundation::Dictionary& options) {
  foundation::UserDefaults::standard().updatePersistentDomain(
      KROControlCenter::kPreferencesDomain, [&](std::optional<foundation::Dictionary>& domain) {
        if (!domain) domain.emplace();
        (*domain)[kRecordingOptions] = options;
        return true;
      });
}

}  // namespace kro
