// Preference files as the programs read them: the one input stands as every domain the suite
// keeps (the control center's with its per-model dictionaries and recording options, the global
// domain with the preferred languages, the console's defaults) and as the desktop's autostart
// entry of the control center's login item, and each program's readers and read-modify-writes run
// over them as at start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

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

// Writes the input as the file `name` in `folder`, making the folder first when it is missing.
void writeFile(const std::filesystem::path& folder, const std::string& name, const uint8_t* data, size_t size) {
  if (::mkdir(folder.c_str(), 0755) != 0 && errno == ENOENT) std::filesystem::create_directories(folder);
  const std::string file = folder.native() + "/" + name;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
}

// The console's bundle, whose Info.plist names its defaults domain: no input, so made once, in a
// folder of its own outside the home that each input empties, and read once.
struct ConsoleBundle {
  ConsoleBundle() {
    std::string made = (std::filesystem::temp_directory_path() / "kavro-fuzz-bundle-XXXXXX").string();
    if (!::mkdtemp(made.data())) std::abort();
    folder = made;
    const std::filesystem::path path = folder / "kite.2.app";
    std::filesystem::create_directories(path / "Contents");
    std::ofstream(path / "Contents" / "Info.plist")
        << "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" << kConsoleDomain
        << "</string></dict></plist>";
    bundle.emplace(path);
    (void)bundle->bundleIdentifier();
  }
  ~ConsoleBundle() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::optional<foundation::Bundle> bundle;
};

}  // namespace

KAVRO_FUZZ_TARGET(preferences) {
  const std::filesystem::path preferences = foundation::Paths::configDirectory();
  for (const char* domain : {kro::KROControlCenter::kPreferencesDomain, kConsoleDomain,
                             ".GlobalPreferences" /* the global domain's file */})
    writeFile(preferences, std::string(domain) + ".plist", data, size);
  writeFile(foundation::Paths::autostartDirectory(), workspace::LoginItems::entryFileName("KAVRO Control Center"), data,
            size);
  const foundation::Bundle& bundle = *kavro::fuzz::keptRig<ConsoleBundle>().bundle;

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
  kite2::UserProfile profile{bundle};
  (void)profile.redialHandle();
  kavro::fuzz::endInput();
  // The settings writer's thread, done at the reset, may still be on its way out.
  kavro::fuzz::awaitThreadsAtRest();
  return 0;
}
