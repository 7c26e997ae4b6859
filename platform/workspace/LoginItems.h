// The applications started at login: the "loginwindow" preference domain's
// "AutoLaunchedApplicationDictionary", an array of {"Path": string, "Hide": boolean}. Paths are
// the stored form ("/Applications/KAVRO Control Center.app"), not mapped to this system.
// Every operation reads the file again (other programs change the list too) and writes it back
// whole by atomic replacement, so the user's own items and those of other programs stay.
#pragma once

#include <string>
#include <vector>

namespace workspace {

class LoginItems {
 public:
  static constexpr const char* kDomain = "loginwindow";
  static constexpr const char* kListKey = "AutoLaunchedApplicationDictionary";

  struct Item {
    std::string path;
    bool hide = false;
    bool operator==(const Item&) const = default;
  };

  static std::vector<Item> list();
  // Adds the item unless an item with the same path (ignoring a trailing "/") is there already.
  static bool add(const std::string& path, bool hide);
  // Removes every item whose path is `path` (ignoring a trailing "/"); false when none was.
  static bool remove(const std::string& path);
  // Whether some item's path contains `name` ("KAVRO Control Center.app").
  static bool containsName(const std::string& name);

  // An item's name, as the login window shows it: the last part of its path without ".app"
  // ("/Applications/kite.2.app/" is "kite.2").
  static std::string nameOfPath(const std::string& path);
  // Whether an item has that name exactly; removes every item of that name (false when none was).
  static bool existsWithName(const std::string& name);
  static bool removeWithName(const std::string& name);
};

}  // namespace workspace
