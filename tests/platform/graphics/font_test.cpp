/*
 * Looks fonts up by name and checks which file, family and glyphs come back. One test walks the
 * font table and compares each entry with a fixed file name and with the answer of the fc-match
 * tool, so its result depends on the fonts installed on the machine. The others cover names
 * outside the table, lookups that must fail, and whether a glyph comes from a bitmap strike at a
 * given size.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/graphics/Font.h"
#include "platform/graphics/FontTable.h"

// fontconfig loses a few bytes while it parses its configuration files; the leak checker of
// the sanitizer build is told to look past them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace graphics {
namespace {

// What fontconfig's own tool picks for a family.
std::string fcMatchFile(std::string_view family) {
  // The format ends without a newline, so the output is the bare path and can be compared without
  // trimming.
  const std::string command = "fc-match -f '%{file}' '" + std::string(family) + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char buffer[512] = {};
  const std::size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  return std::string(buffer, n);
}

TEST(FontTest, TableNamesResolveToTheFilesFontconfigPicks) {
  const std::map<std::string_view, std::string_view> expectedFile = {
      {"Courier", "NimbusMonoPS-Regular.otf"},
      {"Arial", "LiberationSans-Regular.ttf"},
      {"Apple LiGothic", "uming.ttc"},
      {"BiauKai", "uming.ttc"},
  };
  // Ties the two lists together: an entry added to the table without an expected file fails here,
  // before at() below would throw for it.
  ASSERT_EQ(fontTable().size(), expectedFile.size());
  for (const FontTableEntry& entry : fontTable()) {
    SCOPED_TRACE(std::string(entry.requestedName));
    const auto font = Font::named(entry.requestedName, 14);
    ASSERT_TRUE(font.has_value()) << "install " << entry.package;
    EXPECT_EQ(font->name(), entry.requestedName);
    EXPECT_EQ(font->family(), entry.family);
    EXPECT_EQ(std::filesystem::path(font->file()).filename(), expectedFile.at(entry.requestedName));
    EXPECT_EQ(font->file(), fcMatchFile(entry.family));
  }
}

TEST(FontTest, OtherNamesAreFamiliesOrPostScriptNamesAndUnknownOnesGiveNone) {
  EXPECT_EQ(Font::named("Liberation Sans", 12)->family(), "Liberation Sans");
  const auto byPostScriptName = Font::named("NimbusMonoPS-Regular", 16);
  ASSERT_TRUE(byPostScriptName.has_value());
  EXPECT_EQ(byPostScriptName->family(), "Nimbus Mono PS");
  EXPECT_FALSE(Font::named("No Such Font Anywhere", 12).has_value());
  // Size zero gives no font, even for a name that resolves at other sizes.
  EXPECT_FALSE(Font::named("Courier", 0).has_value());
}

TEST(FontTest, TheCjkFontUsesItsBitmapStrikesWhereTheyExist) {
  struct Case {
    const char* name;
    float size;
    bool fromStrike;
  };
  const Case cases[] = {
      {"Apple LiGothic", 12, true}, {"Apple LiGothic", 16, true}, {"Apple LiGothic", 22, false}, {"Courier", 14, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    const Font font = *Font::named(c.name, c.size);
    const char32_t character = std::string_view(c.name) == "Courier" ? U'A' : U'\u4e2d';
    const Glyph& glyph = font.glyph(font.glyphIndex(character));
    EXPECT_EQ(glyph.fromStrike, c.fromStrike);
    EXPECT_GT(glyph.advance, 0);
    // One row of slack over the nominal size: at 12, up to 13 rows pass.
    EXPECT_LE(glyph.rows, c.size + 1);
  }
}

}  // namespace
}  // namespace graphics
