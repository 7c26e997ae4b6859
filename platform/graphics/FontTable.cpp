#include "platform/graphics/FontTable.h"

#include <array>

namespace graphics {

namespace {
// "AR PL UMing TW" carries embedded one-bit strikes for 11 to 16 pixels, which serve the
// 12- and 16-point CJK texts of the handset screens better than any scaled outline.
constexpr std::array<FontTableEntry, 4> kTable{{
    {"Courier", "Nimbus Mono PS", "fonts-urw-base35"},
    {"Arial", "Liberation Sans", "fonts-liberation2"},
    {"Apple LiGothic", "AR PL UMing TW", "fonts-arphic-uming"},
    {"BiauKai", "AR PL UMing TW", "fonts-arphic-uming"},
}};
}  // namespace

std::span<const FontTableEntry> fontTable() { return kTable; }

std::optional<std::string_view> substituteFamily(std::string_view requestedName) {
  for (const FontTableEntry& entry : kTable)
    if (entry.requestedName == requestedName) return entry.family;
  return std::nullopt;
}

}  // namespace graphics
