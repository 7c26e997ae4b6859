// Property-list files: XML and binary are read, XML is written. Reads are lenient (a missing or
// damaged file gives nothing, with the reason in *error); writes are atomic (a temporary file
// in the same folder, flushed, then renamed over the target), so a reader never sees half a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

class PropertyList {
 public:
  // The value stored in the file; nullopt when it is missing, unreadable or not a property list.
  // Only a regular file is read, and only up to kPropertyListMaxBytes (PropertyListLimits.h): a
  // pipe, a device or a folder at the path is refused at once (RegularFile.h).
  static std::optional<Value> read(const std::filesystem::path& path, std::string* error = nullptr);
  // The value of an XML or binary property list held in memory.
  static std::optional<Value> parse(const std::string& bytes, std::string* error = nullptr);

  // Writes the value as an XML property list, creating missing parent folders. Null entries of
  // dictionaries and arrays are left out (property lists cannot hold them); a null value as a
  // whole is refused. Returns false with the reason in *error; the old file is then untouched.
  static bool write(const std::filesystem::path& path, const Value& value, std::string* error = nullptr);
  // The XML text of a value (empty when the value is null).
  static std::string toXML(const Value& value);
};

}  // namespace foundation
