// A font by name and size, rasterised by FreeType in monochrome mode (no antialiasing anywhere)
// and found through fontconfig. Sizes are in points, and a point is one pixel on our canvases.
//
// Names go through the font table first (FontTable.h); a name the table does not know is
// looked up in fontconfig as a family name and then as a PostScript name. Where the face has
// embedded bitmap strikes for the size, the strike's glyphs are used as they are.
//
// A Font is a cheap handle: copies share one face and one glyph cache for the process.
// All operations are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace graphics {

// One glyph rendered in monochrome.
struct Glyph {
  int left = 0;        // from the pen position to the bitmap's left column
  int top = 0;         // from the baseline up to the bitmap's top edge
  int width = 0;       // bitmap columns
  int rows = 0;        // bitmap rows
  int advance = 0;     // pen advance in whole pixels
  bool fromStrike = false;  // taken from an embedded bitmap strike, not rendered from outlines
  std::vector<uint8_t> ink;  // rows x width, row 0 at the top, 1 = ink
  bool inkAt(int column, int row) const { return ink[row * width + column] != 0; }
};

class Font {
 public:
  // The font for a name at a size, or none when no installed font answers to the name.
  static std::optional<Font> named(std::string_view name, float size);

  const std::string& name() const;            // the name asked for ("Courier")
  float pointSize() const;
  const std::string& family() const;          // the face that serves it ("Nimbus Mono PS")
  const std::string& postScriptName() const;
  const std::string& file() const;
  int faceIndex() const;

  // Line metrics in whole pixels; ascent and descent are both positive.
  int ascent() const;
  int descent() const;
  int lineHeight() const { return ascent() + descent(); }

  // 0 when the face has no glyph for the character.
  uint32_t glyphIndex(char32_t character) const;
  const Glyph& glyph(uint32_t glyphIndex) const;

  // The same size in another installed face that has the character, as a text engine falls
  // back for a character its font lacks; none when no installed face has it.
  std::optional<Font> fallbackFor(char32_t character) const;

  // Same face, same size.
  bool operator==(const Font& other) const { return m_instance == other.m_instance; }

  struct Instance;

 private:
  explicit Font(std::shared_ptr<Instance> instance) : m_instance(std::move(instance)) {}
  std::shared_ptr<Instance> m_instance;
};

}  // namespace graphics
