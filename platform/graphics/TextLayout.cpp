/*
 * Turns a styled run into measured lines. The text is decoded to characters, each is given a font
 * and glyph, and a line builder collects the glyphs, wrapping as they arrive. Height, baseline and
 * alignment are settled only when a line is finished, because a glyph may still move to the next
 * line until then. Measuring just sums up the finished lines.
 */
#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace graphics {

namespace {

struct Character {
  char32_t code = 0;
  std::size_t position = 0;
  std::size_t units = 1;
};

bool isSurrogateHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isSurrogateLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::vector<Character> decode(const std::u16string& text) {
  std::vector<Character> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char16_t u = text[i];
    if (isSurrogateHigh(u) && i + 1 < text.size() && isSurrogateLow(text[i + 1])) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back({0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00), i, 2});
      i += 2;
    } else {
      // A lone surrogate becomes U+FFFD but still takes one unit, so positions keep matching the
      // run's style indexes.
      out.push_back({(isSurrogateHigh(u) || isSurrogateLow(u)) ? char32_t(0xFFFD) : char32_t(u), i, 1});
      i += 1;
    }
  }
  return out;
}

bool isLineBreak(char32_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Characters between which a line may break without a space.
bool isCjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

PlacedGlyph place(const TextRun& run, const Character& ch) {
  const Font& styleFont = run.styleAt(ch.position).font;
  // A tab borrows the space's glyph and counts as a space, though the placed glyph keeps the tab
  // as its character.
  const char32_t code = ch.code == u'\t' ? char32_t(u' ') : ch.code;
  PlacedGlyph g{styleFont, styleFont.glyphIndex(code), ch.code, ch.position, 0, 0, code == u' '};
  // If no fallback is found, index 0 stays and the style font's missing-glyph box is measured and
  // drawn.
  if (g.glyphIndex == 0) {
    if (auto fallback = styleFont.fallbackFor(code)) {
      g.font = *fallback;
      g.glyphIndex = fallback->glyphIndex(code);
    }
  }
  g.advance = g.font.glyph(g.glyphIndex).advance;
  return g;
}

class LineBuilder {
 public:
  LineBuilder(const TextRun& run, std::optional<int> wrapWidth) : m_run(run), m_wrapWidth(wrapWidth) {}

  // Spaces skip the width test, which is how they hang past the edge. With advances of 10 and a
  // wrap width of 40, "ab cd" overflows at "d": the break after the space carries "c" to the next
  // line at x 0, and "d" follows at 10.
  void add(PlacedGlyph g) {
    if (!m_line.glyphs.empty() && !g.isSpace) {
      // Set before the width test so that a CJK character that does not fit can itself start the
      // next line, leaving nothing to carry.
      if (isCjk(g.character)) m_breakAt = m_line.glyphs.size();
      if (m_wrapWidth && m_x + g.advance > *m_wrapWidth) wrapBefore(g.advance);
    }
    g.x = m_x;
    m_x += g.advance;
    m_line.glyphs.push_back(std::move(g));
    const PlacedGlyph& added = m_line.glyphs.back();
    if (added.isSpace || isCjk(added.character)) m_breakAt = m_line.glyphs.size();
  }

  // Ends the current line; an empty line (an empty paragraph) takes the style at `position`.
  void finish(std::size_t position) {
    finishLine(m_line, position);
    m_lines.push_back(std::move(m_line));
    m_line = TextLine{};
    m_x = 0;
    m_breakAt = 0;
  }

  std::vector<TextLine> take() { return std::move(m_lines); }

 private:
  // The glyph to come does not fit: the line ends at the last break opportunity, or here when
  // there is none (a word wider than the line).
  void wrapBefore(int advance) {
    std::vector<PlacedGlyph> tail;
    if (m_breakAt > 0 && m_breakAt < m_line.glyphs.size()) {
      tail.assign(std::make_move_iterator(m_line.glyphs.begin() + m_breakAt),
                  std::make_move_iterator(m_line.glyphs.end()));
      m_line.glyphs.erase(m_line.glyphs.begin() + m_breakAt, m_line.glyphs.end());
    }
    // Called only with glyphs on the line, and a break index above 0 leaves at least one of them,
    // so front() is valid.
    const std::size_t position = m_line.glyphs.front().position;
    finish(position);
    for (PlacedGlyph& g : tail) {
      g.x = m_x;
      m_x += g.advance;
      m_line.glyphs.push_back(std::move(g));
    }
    // The carried word fitted before, but with the new glyph it may not: break inside it.
    if (!m_line.glyphs.empty() && m_x + advance > *m_wrapWidth) finish(m_line.glyphs.front().position);
  }

  void finishLine(TextLine& line, std::size_t position) {
    const std::size_t first = line.glyphs.empty() ? position : line.glyphs.front().position;
    // length() - 1 relies on a run that is not empty; layOutText returns early for an empty one.
    const TextStyle& style = m_run.styleAt(std::min(first, m_run.length() - 1));
    int ascent = 0, descent = 0;
    if (line.glyphs.empty()) {
      ascent = style.font.ascent();
      descent = style.font.descent();
    }
    for (const PlacedGlyph& g : line.glyphs) {
      ascent = std::max(ascent, g.font.ascent());
      descent = std::max(descent, g.font.descent());
      // Trailing spaces leave the width at the last visible glyph; a line of spaces alone has
      // width 0 but keeps its height.
      if (!g.isSpace) line.width = g.x + g.advance;
    }
    line.alignment = style.paragraph.alignment;
    line.height = ascent + descent;
    line.baseline = descent;
    const float maximum = style.paragraph.maximumLineHeight;
    // Zero or less means no limit. With ascent 12, descent 4 and a maximum of 14.5, the height of
    // 16 is cut to 14 and the baseline drops from 4 to 2; a maximum of 10 would put the baseline
    // at 0.
    if (maximum > 0 && line.height > std::max(1, static_cast<int>(std::floor(maximum)))) {
      const int limit = std::max(1, static_cast<int>(std::floor(maximum)));
      const int excess = line.height - limit;
      line.baseline = std::max(0, descent - excess);
      line.height = limit;
    }
  }

  const TextRun& m_run;
  std::optional<int> m_wrapWidth;
  std::vector<TextLine> m_lines;
  TextLine m_line;
  int m_x = 0;
  std::size_t m_breakAt = 0;  // glyphs [m_breakAt, end) may move to a new line
};

}  // namespace

std::vector<TextLine> layOutText(const TextRun& run, std::optional<int> wrapWidth) {
  if (run.empty()) return {};
  LineBuilder builder(run, wrapWidth);
  const std::vector<Character> characters = decode(run.text());
  // A break at the very end opens no further line: "ab\n" gives one line, "\n\n" two empty ones.
  bool open = false;  // a line has begun that has not been finished yet
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const Character& ch = characters[i];
    if (isLineBreak(ch.code)) {
      builder.finish(ch.position);
      open = false;
      if (ch.code == u'\r' && i + 1 < characters.size() && characters[i + 1].code == u'\n') ++i;
      continue;
    }
    // Set before control characters are skipped, so text holding nothing else still yields one
    // empty line.
    open = true;
    if (isControl(ch.code) && ch.code != u'\t') continue;
    builder.add(place(run, ch));
  }
  if (open) builder.finish(characters.back().position);
  return builder.take();
}

Size measureLines(const std::vector<TextLine>& lines) {
  int width = 0, height = 0;
  for (const TextLine& line : lines) {
    width = std::max(width, line.width);
    height += line.height;
  }
  return Size{static_cast<float>(width), static_cast<float>(height)};
}

}  // namespace graphics
