// Preference files as the programs read them: the one input stands as every domain the suite
// keeps (the control center's with its per-model dictionaries and recording options, the global
// domain with the preferred languages, the console's defaults) and as the desktop's autostart
// entry of the control center's login item, and each program's readers and read-modify-writes run
// over them as at start.
#include <filesystem>
#include <fstream>

#include "console/UserProfile.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhone.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/workspace/LoginItems.h"

namespace {

constexpr const char* kConsoleDomain = "com.kavro.kite.2";

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

KAVRO_FUZZ_TARGET(preferences) {
  for (const std::string domain : {kro::KROControlCenter::kPreferencesDomain, foundation::Preferences::kGlobalDomain,
                                   kConsoleDomain})
    writeFile(foundation::Paths::preferencesFile(domain), data, size);
  writeFile(foundation::Paths::autostartDirectory() / workspace::LoginItems::entryFileName("KAVRO Control Center"), data,
            size);
  // The console's bundle names its defaults domain.
  const std::filesystem::path bundle = std::filesystem::path(kavro::fuzz::home()) / "kite.2.app";
  std::filesystem::create_directories(bundle / "Contents");
  std::ofstream(bundle / "Contents" / "Info.plist")
      << "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << kConsoleDomain
      << "</string></dict></plist>";

  (void)foundation::preferredLanguages();
  kro::KROControlCenter::initialize();
  for (const char* model : {"Kite-1 USB Phone", "KT-71.1", "KT-71.2", "LM-40", "LUMA", "Tarn"}) {
    if (auto configuration = kro::KROPhone::getConfigurationOfPhone(model)) {
      (void)kro::KROPhone::volumeSetting((*configuration)["Speaker Volume"]);
      kro::KROPhone::setConfigurationForPhone(*configuration, model);
    }
  }
  (void)kro::KROPreferenceController::getRecordingOptions();
  (void)kro::KROPreferenceController::isLoginItem();
  kro::KROPreferenceController::addToLoginItems(kro::KROPreferenceController::kApplicationPath, false);
  kro::KROPreferenceController::removeLoginItem(kro::KROPreferenceController::kApplicationPath);
  kite2::UserProfile profile{foundation::Bundle(bundle)};
  (void)profile.redialHandle();
  kavro::fuzz::endInput();
  return 0;
}
