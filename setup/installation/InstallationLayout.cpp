#include "setup/installation/InstallationLayout.h"

#include "platform/foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace setup {

namespace {

void writeInfo(const fs::path& contents, const std::string& identifier, const std::string& name,
               const std::string& packageType) {
  foundation::Dictionary info;
  info["CFBundleIdentifier"] = identifier;
  info["CFBundleName"] = name;
  info["CFBundleExecutable"] = name;
  info["CFBundlePackageType"] = packageType;
  std::string error;
  if (!foundation::PropertyList::write(contents / "Info.plist", foundation::Value(info), &error))
    throw fs::filesystem_error(error, contents / "Info.plist", std::make_error_code(std::errc::io_error));
}

// <bundle>/Contents with its Info.plist and the placeholder as its program.
void createBundle(const fs::path& bundle, const std::string& identifier, const std::string& name,
                  const std::string& packageType, const fs::path& placeholder) {
  const fs::path contents = bundle / "Contents";
  fs::create_directories(contents / "MacOS");
  writeInfo(contents, identifier, name, packageType);
  fs::copy_file(placeholder, contents / "MacOS" / name, fs::copy_options::overwrite_existing);
}

}  // namespace

const std::vector<std::string>& InstallationLayout::applicationNames() {
  static const std::vector<std::string> names{"tovaCAP", "KAVRO Control Center", "kite.2", "Tarn Conference Phone",
                                              "kite-1 USB Phone"};
  return names;
}

void InstallationLayout::createApplication(const fs::path& root, const std::string& name, const fs::path& placeholder) {
  createBundle(root / "Applications" / (name + ".app"), "com.kavro." + name, name, "APPL", placeholder);
}

void InstallationLayout::create(const fs::path& root, const fs::path& placeholder) const {
  for (const std::string& name : applications) createApplication(root, name, placeholder);
  if (extension) {
    const fs::path contents = root / kExtension / "Contents";
    fs::create_directories(contents);
    writeInfo(contents, "com.kavro.driver.KAVRO", "KAVRO", "KEXT");
  }
  if (installerPackage)
    createBundle(root / kInstallerPackage, "com.kavro.installer", "KAVRO Apps Installer", "mpkg", placeholder);
}

}  // namespace setup
