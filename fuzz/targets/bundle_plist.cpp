// A bundle's Info.plist as the suite reads it: the bundle's identifier, executable and localized
// texts, and the console's own keys (the handsets it supports, its settings version).
#include <filesystem>
#include <fstream>

#include "console/HIDManager.h"
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UsbIdentity.h"

KAVRO_FUZZ_TARGET(bundle_plist) {
  const std::filesystem::path root = std::filesystem::path(kavro::fuzz::home()) / "root" / "Applications";
  const auto contents = root / "Fuzzed.app" / "Contents";
  std::filesystem::create_directories(contents / "MacOS");
  std::filesystem::create_directories(contents / "Resources");
  std::ofstream(contents / "Info.plist", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));

  const foundation::Bundle bundle(root / "Fuzzed.app");
  (void)bundle.bundleIdentifier();
  (void)bundle.executablePath();
  (void)bundle.objectForInfoDictionaryKey("settingVersion").description();
  (void)bundle.localizedString("Fuzzed");
  kite2::HIDManager manager(kite2::HIDManager::kUsagePage, kite2::HIDManager::kUsage, bundle);
  for (int64_t product : {0x0E21, 0x0403, 0})
    (void)manager.isDeviceSupport(foundation::Value(int64_t(foundation::usbVendorID())), foundation::Value(product));
  kavro::fuzz::endInput();
  return 0;
}
