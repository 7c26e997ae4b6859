// The one place where the paths of the original system become Linux paths.
//
//   /Applications/<Name>.app/...           -> $KAVRO_ROOT/Applications/<Name>.app/...
//   any other absolute system path          -> under $KAVRO_ROOT
//   ~/Library/Preferences/<domain>.plist    -> $XDG_CONFIG_HOME/kavro/<domain>.plist
//   ~/Documents/...                         -> $HOME/Documents/...
//   a bundle's writable resource            -> a per-user copy in $XDG_CONFIG_HOME/kavro/
//   login items                             -> the desktop's entries in $XDG_CONFIG_HOME/autostart/
//
// Stored values (settings, login items) keep the original paths; they are mapped here only
// when the file system is touched. XDG_CONFIG_HOME defaults to ~/.config. When KAVRO_ROOT is
// unset, the root is found from the running executable if it lives in
// <root>/Applications/<Name>.app/Contents/MacOS/ (as in the build tree's build/root).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace foundation {

// Raised when a path cannot be mapped: no root can be found, or the path would leave the
// folder it maps into ("/Applications/../../etc").
class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Paths {
 public:
  // The root of the installed system; throws PathError (with the reason) when none is found.
  static std::filesystem::path root();
  // The same without throwing.
  static std::optional<std::filesystem::path> findRoot(std::string* error = nullptr);

  static std::filesystem::path home();
  // $XDG_CONFIG_HOME/kavro: preference domains and per-user copies of bundle resources.
  static std::filesystem::path configDirectory();
  // $XDG_CONFIG_HOME/autostart: the desktop's entries of the programs started at login.
  static std::filesystem::path autostartDirectory();
  // The file of a persistent preference domain; throws PathError for a name that is not a
  // plain file name (empty, ".", "..", or holding a '/').
  static std::filesystem::path preferencesFile(const std::string& domain);
  // $KAVRO_ROOT/Applications and the bundle folder of an application by name.
  static std::filesystem::path applicationsDirectory();
  static std::filesystem::path applicationBundle(const std::string& name);

  // Maps a path of the original system (table above). Relative paths come back unchanged.
  // Throws PathError when the root is needed and unknown, or the path escapes its folder.
  static std::filesystem::path map(const std::string& storedPath);

  // The per-user copy of a bundle's writable resource file, seeded from the bundled file when
  // the copy does not exist yet. Returns the copy's path even when seeding failed (error set).
  static std::filesystem::path writableResource(const std::filesystem::path& bundledFile,
                                                std::string* error = nullptr);

  // The root implied by an executable at <root>/Applications/<Name>.app/Contents/MacOS/<file>.
  static std::optional<std::filesystem::path> rootForExecutable(const std::filesystem::path& exe);
  // The running program's executable, symbolic links resolved.
  static std::filesystem::path executablePath();
  // True when `path`, taken lexically, is `folder` or lies below it.
  static bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder);
};

}  // namespace foundation
