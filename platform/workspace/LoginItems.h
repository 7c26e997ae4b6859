// The applications started at login: the desktop's own autostart entries, which the desktop reads
// when the user logs in. Each item is one entry file of its program in $XDG_CONFIG_HOME/autostart
// ("KAVRO Control Center" gets "kavro-control-center.desktop"; a second copy of a program at
// another path gets "kavro-control-center-2.desktop"). The entry keeps the item's path in its
// stored form ("/Applications/KAVRO Control Center.app", not mapped to this system) under
// "X-KAVRO-Path" and its hide flag under "X-KAVRO-Hide"; its Exec line starts the bundle's program
// as it lies on this system. Entries without "X-KAVRO-Path" belong to other programs: they are
// neither listed nor touched, nor is a file that cannot be read. An entry the desktop marks as
// deleted (Hidden=true) is no item.
//
// Every operation reads the folder again (other programs change it too); an entry is written
// whole (a temporary file renamed into place) and never over a file that is already there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace workspace {

class LoginItems {
 public:
  static constexpr const char* kPathKey = "X-KAVRO-Path";
  static constexpr const char* kHideKey = "X-KAVRO-Hide";

  struct Item {
    std::string path;
    bool hide = false;
    bool operator==(const Item&) const = default;
  };

  // The items, ordered by path.
  static std::vector<Item> list();
  // Adds the item unless an item with the same path (ignoring a trailing "/") is there already.
  // False when the entry could not be written (the folder unreadable, no program for the path on
  // this system).
  static bool add(const std::string& path, bool hide);
  // Removes every item whose path is `path` (ignoring a trailing "/"); false when none was.
  static bool remove(const std::string& path);
  // Whether some item's path contains `name` ("KAVRO Control Center.app").
  static bool containsName(const std::string& name);

  // An item's name, as the login window shows it: the last component of its path without ".app"
  // ("/Applications/kite.2.app/" is "kite.2").
  static std::string nameOfPath(const std::string& path);
  // Whether an item has that name exactly; removes every item of that name (false when none was).
  static bool existsWithName(const std::string& name);
  static bool removeWithName(const std::string& name);

  // The last component of a path, a trailing "/" ignored ("/Applications/kite.2.app/" is "kite.2.app").
  static std::string lastComponent(const std::string& path);
  // A program finds its own items by its bundle's folder name: an item whose path's last part is
  // exactly `component`. Removes every such item (false when none was).
  static bool existsWithLastComponent(const std::string& component);
  static bool removeWithLastComponent(const std::string& component);

  // The entry file name of a program's name: letters made lower case, digits, '.', '_' and '-'
  // kept, anything else '-' ("kite.2" is "kite.2.desktop").
  static std::string entryFileName(const std::string& name, int copy = 1);
  // The Exec value that runs `program` with no arguments, quoted as desktop entry files require
  // and escaped as one of their string values.
  static std::string execValue(const std::filesystem::path& program);
};

}  // namespace workspace
