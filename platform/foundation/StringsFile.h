// String tables in the text ".strings" form of localized resources:
//
//   /* comment */  // comment
//   "key" = "value";
//   "key only";            (the value is the key)
//
// Texts are quoted, with the escapes \" \\ \n \t \r \0 \uXXXX \UXXXX and octal \ooo; keys and
// values made only of letters, digits and _$+-/:. may go unquoted. Files are UTF-8 (with or
// without a byte-order mark) or UTF-16 with a byte-order mark.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace foundation {

class StringsFile {
 public:
  using Table = std::map<std::string, std::string>;

  // The entries of the text. On a syntax error the entries before it are kept and *error says
  // where it is.
  static Table parse(const std::string& bytes, std::string* error = nullptr);
  // nullopt when the file cannot be read; a damaged file gives what parse() gives.
  static std::optional<Table> read(const std::filesystem::path& path, std::string* error = nullptr);
};

}  // namespace foundation
