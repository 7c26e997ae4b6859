// The one table that maps the font names the screens ask for to the free fonts that stand in
// for them. A name not in the table is looked up in fontconfig as it is (a family or a
// PostScript name).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace graphics {

struct FontTableEntry {
  std::string_view requestedName;  // the name the drawing code uses
  std::string_view family;         // the fontconfig family that serves it
  std::string_view package;        // the Debian package that installs it
};

std::span<const FontTableEntry> fontTable();

// The family that serves a requested name, or none when the name is not in the table.
std::optional<std::string_view> substituteFamily(std::string_view requestedName);

}  // namespace graphics
