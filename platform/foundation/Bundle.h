// Bundles: every program of the suite is laid out as
//   <Name>.app/Contents/MacOS/<Name>        the executable
//   <Name>.app/Contents/Info.plist          identifier, name, version, icon, ...
//   <Name>.app/Contents/Resources/          pictures, tones, dialogs, <lang>.lproj/<Table>.strings
//   <Name>.app/Contents/Frameworks/         the shared libraries it loads
// A program that is not inside such a folder (a tool, a test) is its own folder's bundle, with
// no Info.plist. Bundles are cheap to copy; copies share their caches.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace foundation {

class Bundle {
 public:
  // The running program's bundle, found from its executable.
  static const Bundle& main();
  // Makes `bundle` the main bundle: for a program that runs another application's code in its
  // own process (the demo runs the control center). Call before the first main().
  static void setMain(const Bundle& bundle);
  // The bundle at `path` (a <Name>.app folder, or any folder treated as a bare bundle).
  explicit Bundle(std::filesystem::path path);

  const std::filesystem::path& bundlePath() const;
  bool exists() const;
  std::string bundleIdentifier() const;  // "CFBundleIdentifier", empty when none
  const Dictionary& infoDictionary() const;
  const Value& objectForInfoDictionaryKey(const std::string& key) const;

  std::filesystem::path resourcePath() const;
  std::filesystem::path frameworksPath() const;
  std::filesystem::path executablePath() const;

  // A resource file by name and type ("ring", "wav"; or the full name and an empty type),
  // optionally in a subfolder of the resources. Looks in the resources themselves, then in the
  // folder of the preferred localization, then in English. nullopt when there is none.
  std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type,
                                                       const std::string& subdirectory = {}) const;
  // A resource the program may change: the user's own copy (see Paths::writableResource),
  // seeded from the bundled file on first use.
  std::optional<std::filesystem::path> writablePathForResource(const std::string& name,
                                                               const std::string& type) const;

  // The languages the bundle has string tables for ("en", "zh-Hant"), and the one chosen from
  // preferredLanguages() (English when none of the user's languages is there).
  std::vector<std::string> localizations() const;
  std::string preferredLocalization() const;
  // The text of `key` in the string table `table` ("Localizable" when empty) of the preferred
  // localization, else of English; when neither has it, `value` if not empty, else the key.
  std::string localizedString(const std::string& key, const std::string& value = {},
                              const std::string& table = {}) const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace foundation
