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
  auto domain = foundation::UserDefaults::standard().persistentDomainForName(KROControlCenter::kPreferencesDomain);
  const foundation::Value options = domain ? foundation::Value(*domain)[kRecordingOptions] : foundation::Value();
  if (options.isDictionary()) return options.dictionaryValue();
  foundation::Dictionary defaults;
  defaults[kRecordingNotice] = true;
  setRecordingOptions(defaults);
  return defaults;
}

void KROPreferenceController::setRecordingOptions(const foundation::Dictionary& options) {
  auto& defaults = foundation::UserDefaults::standard();
  foundation::Dictionary domain =
      defaults.persistentDomainForName(KROControlCenter::kPreferencesDomain).value_or(foundation::Dictionary{});
  domain[kRecordingOptions] = options;
  defaults.removePersistentDomainForName(KROControlCenter::kPreferencesDomain);
  defaults.setPersistentDomain(domain, KROControlCenter::kPreferencesDomain);
  defaults.synchronize();
}

}  // namespace kro
