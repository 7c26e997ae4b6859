/*
 * Keeps the recording options in the control center's preferences domain and hands login item
 * requests to the platform layer. Both option writers edit the domain inside an
 * updatePersistentDomain callback, whose result tells whether there is a change to store.
 */
#include "controlcenter/core/KROPreferenceController.h"

#include "controlcenter/core/KROControlCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/workspace/LoginItems.h"

namespace kro {

void KROPreferenceController::addToLoginItems(const std::string& path, bool hide) {
  workspace::LoginItems::add(path, hide);
}

void KROPreferenceController::removeLoginItem(const std::string& path) { workspace::LoginItems::remove(path); }

bool KROPreferenceController::isLoginItem() { return workspace::LoginItems::containsName(kApplicationName); }

foundation::Dictionary KROPreferenceController::getRecordingOptions() {
  // The options alone are looked up in the domain, which is not copied for them.
  foundation::Value stored =
      foundation::Preferences::shared().value(kRecordingOptions, KROControlCenter::kPreferencesDomain);
  // A stored value that is not a dictionary counts as missing and is replaced by the defaults
  // below.
  if (foundation::Dictionary* options = stored.dictionary()) return std::move(*options);
  // The defaults are stored unless the file has options by now.
  foundation::Dictionary options{{kRecordingNotice, true}};
  foundation::UserDefaults::standard().updatePersistentDomain(
      KROControlCenter::kPreferencesDomain, [&](std::optional<foundation::Dictionary>& domain) {
        if (!domain) domain.emplace();
        // Looked up again inside the update, because options may have been written since the read
        // above; those win over the defaults and are returned.
        if (const auto existing = domain->find(kRecordingOptions);
            existing != domain->end() && existing->second.isDictionary()) {
          options = existing->second.dictionaryValue();
          // Nothing was changed, so nothing is to be written.
          return false;
        }
        (*domain)[kRecordingOptions] = options;
        return true;
      });
  return options;
}

void KROPreferenceController::setRecordingOptions(const foundation::Dictionary& options) {
  foundation::UserDefaults::standard().updatePersistentDomain(
      KROControlCenter::kPreferencesDomain, [&](std::optional<foundation::Dictionary>& domain) {
        // A missing domain starts empty; in an existing one the other entries stay, while the
        // options are replaced whole, not merged.
        if (!domain) domain.emplace();
        (*domain)[kRecordingOptions] = options;
        return true;
      });
}

}  // namespace kro
