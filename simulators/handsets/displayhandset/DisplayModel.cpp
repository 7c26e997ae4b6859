#include "simulators/handsets/displayhandset/DisplayModel.h"

#include <algorithm>
#include <optional>

#include "platform/graphics/Font.h"

namespace displayhandset {

namespace {

using graphics::Colour;

constexpr int kLineHeight = 16;
constexpr int kCharWidth = 8;
constexpr int kDigitWidth = 12;
constexpr char kDigitCharacters[] = "0123456789*#+ ";

// The raster row at the top of a page.
int topRowOf(int page) { return (7 - page) * 8; }

const std::optional<graphics::Font>& fontOfSize(float size) {
  static const std::optional<graphics::Font> text = graphics::Font::named("Courier", 13);
  static const std::optional<graphics::Font> digits = graphics::Font::named("Courier", 20);
  return size > 13 ? digits : text;
}

}  // namespace

DisplayModel::DisplayModel() : m_image(kWidth, kHeight, Colour::white) {
  for (auto& page : m_text) page.fill(' ');
  for (auto& page : m_inverted) page.fill(false);
  for (auto& row : m_digits) row.fill(' ');
}

std::string DisplayModel::textLine(int page) const {
  std::string line(m_text[page].begin(), m_text[page].end());
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

void DisplayModel::eraseTextUnder(int topRow, int bottomRow, int left, int right) {
  auto overlaps = [&](int top, int height, int l, int width) {
    return top < bottomRow && top + height > topRow && l < right && l + width > left;
  };
  for (int page = 0; page < kPages; ++page) {
    for (int cell = 0; cell < kCells; ++cell) {
      if (m_text[page][cell] != ' ' && overlaps(topRowOf(page + 1), kLineHeight, cell * kCharWidth, kCharWidth)) {
        m_text[page][cell] = ' ';
        m_inverted[page][cell] = false;
      }
    }
  }
  for (int row = 0; row < kDigitRows; ++row) {
    for (int cell = 0; cell < kDigitCells; ++cell) {
      if (m_digits[row][cell] != ' ' && overlaps(topRowOf(7 - 3 * row), kLineHeight, cell * kDigitWidth, kDigitWidth)) {
        m_digits[row][cell] = ' ';
      }
    }
  }
}

void DisplayModel::drawCharacter(char c, int left, int topRow, int width, float size, bool invert) {
  const Colour background = invert ? Colour::black : Colour::white;
  const Colour ink = invert ? Colour::white : Colour::black;
  auto put = [&](int column, int row, Colour colour) {
    if (column >= left && column < left + width && row >= topRow && row < topRow + kLineHeight) {
      m_image.setPixel(column, kHeight - 1 - row, colour);
    }
  };
  // The background covers the whole cell: nothing to clip but the image's own edges.
  for (int row = topRow; row < topRow + kLineHeight; ++row) {
    for (int column = left; column < left + width; ++column) m_image.setPixel(column, kHeight - 1 - row, background);
  }
  const auto& font = fontOfSize(size);
  if (!font || c == ' ') return;
  const graphics::Glyph& glyph = font->glyph(font->glyphIndex(static_cast<unsigned char>(c)));
  const int baseline = topRow + kLineHeight - 1 - std::min(font->descent(), 3);
  const int pen = left + (width - glyph.advance) / 2;
  for (int gy = 0; gy < glyph.rows; ++gy) {
    for (int gx = 0; gx < glyph.width; ++gx) {
      if (glyph.inkAt(gx, gy)) put(pen + glyph.left + gx, baseline - glyph.top + gy, ink);
    }
  }
}

void DisplayModel::drawText(int page, int column, const std::string& text, bool invert) {
  if (page < 0 || page >= kPages) return;
  const int top = topRowOf(page + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    const int left = column + kCharWidth * static_cast<int>(i);
    if (left >= kWidth) break;
    eraseTextUnder(top, top + kLineHeight, left, left + kCharWidth);
    drawCharacter(text[i], left, top, kCharWidth, 13, invert);
    const int cell = left / kCharWidth;
    m_text[page][cell] = text[i];
    m_inverted[page][cell] = invert;
  }
}

void DisplayModel::drawBigDigit(int rowCode, int column, int digitCode, bool invert) {
  const int top = topRowOf(rowCode);
  const char c = kDigitCharacters[std::clamp(digitCode, 0, 13)];
  eraseTextUnder(top, top + kLineHeight, column, column + kDigitWidth);
  drawCharacter(c, column, top, kDigitWidth, 20, invert);
  if ((7 - rowCode) % 3 == 0 && (7 - rowCode) / 3 < kDigitRows && column % kDigitWidth == 0 &&
      column / kDigitWidth < kDigitCells) {
    m_digits[(7 - rowCode) / 3][column / kDigitWidth] = c;
  }
}

void DisplayModel::clear(int page, int column, int count) {
  if (page < 0 || page >= kPages) return;
  const int top = topRowOf(page);
  eraseTextUnder(top, top + 8, column, column + count);
  for (int row = top; row < top + 8; ++row) {
    for (int x = std::max(column, 0); x < std::min(column + count, kWidth); ++x) {
      m_image.setPixel(x, kHeight - 1 - row, Colour::white);
    }
  }
}

void DisplayModel::drawCell(int page, int cell, const std::array<uint8_t, 16>& bytes) {
  const int top = topRowOf(page + 1);
  const int left = cell * kCharWidth;
  eraseTextUnder(top, top + kLineHeight, left, left + kCharWidth);
  for (int x = 0; x < kCharWidth; ++x) {
    const uint8_t lower = bytes[2 * x];
    const uint8_t upper = bytes[2 * x + 1];
    for (int bit = 0; bit < 8; ++bit) {
      const int lowerRow = top + 15 - bit;
      const int upperRow = top + 7 - bit;
      if (lowerRow >= 0) m_image.setPixel(left + x, kHeight - 1 - lowerRow, (lower >> bit) & 1 ? Colour::white : Colour::black);
      if (upperRow >= 0) m_image.setPixel(left + x, kHeight - 1 - upperRow, (upper >> bit) & 1 ? Colour::white : Colour::black);
    }
  }
}

}  // namespace displayhandset
