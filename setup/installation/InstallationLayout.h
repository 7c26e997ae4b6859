// A made-up installation of the suite under a root folder, for the setup utilities to act on:
//   Applications/<Name>.app          tovaCAP, KAVRO Control Center, kite.2, and the two older
//                                    applications Tarn Conference Phone and kite-1 USB Phone
//   System/Library/Extensions/KAVRO.kext            the driver of the virtual audio devices
//   Volumes/KAVRO Apps/.KAVRO Apps Installer.mpkg   the installer package on its volume
// Each application and the installer package run the placeholder program (placeholder.cpp),
// which notes its start in <root>/placeholder.log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace setup {

struct InstallationLayout {
  static const std::vector<std::string>& applicationNames();
  static constexpr const char* kExtension = "System/Library/Extensions/KAVRO.kext";
  static constexpr const char* kInstallerPackage = "Volumes/KAVRO Apps/.KAVRO Apps Installer.mpkg";
  static constexpr const char* kPlaceholderLog = "placeholder.log";

  std::vector<std::string> applications = applicationNames();
  bool extension = true;
  bool installerPackage = true;

  // Lays the parts out under `root`, with `placeholder` as every program; throws
  // std::filesystem::filesystem_error when a part cannot be written.
  void create(const std::filesystem::path& root, const std::filesystem::path& placeholder) const;
  // Lays out one application bundle.
  static void createApplication(const std::filesystem::path& root, const std::string& name,
                                const std::filesystem::path& placeholder);
};

}  // namespace setup
