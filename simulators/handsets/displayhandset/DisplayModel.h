// What the older display handset shows: a 96 x 64 one-bit display in 8 pages of 8 rows (page 7
// at the top, page 0 the soft-key line at the bottom) and 12 cells of 8 columns. The handset
// draws ASCII text itself (8 x 16 characters over a page and the one above it), large digits
// (12 x 16, eight to a row), and bitmap cells of 8 columns x 16 rows sent as column bytes; the
// model keeps the characters it was asked to draw beside the picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/graphics/Image.h"

namespace displayhandset {

class DisplayModel {
 public:
  static constexpr int kWidth = 96;
  static constexpr int kHeight = 64;
  static constexpr int kPages = 8;
  static constexpr int kCells = 12;
  static constexpr int kDigitCells = 8;
  static constexpr int kDigitRows = 3;

  DisplayModel();

  // Text at a page (the line covers it and the page above) from a pixel column.
  void drawText(int page, int column, const std::string& text, bool invert);
  // A large digit (code 0-9, 10 "*", 11 "#", 12 "+", 13 blank) whose top page is rowCode.
  void drawBigDigit(int rowCode, int column, int digitCode, bool invert);
  // Clears `count` pixel columns of one page.
  void clear(int page, int column, int count);
  // One cell of 16 column bytes: for each column, the lower eight rows (bottom row in bit 0) and
  // then the upper eight (top row in bit 7). A set bit is a light pixel.
  void drawCell(int page, int cell, const std::array<uint8_t, 16>& bytes);

  // The character drawn as text at a page and cell, ' ' where there is none.
  char textCell(int page, int cell) const { return m_text[page][cell]; }
  // The characters of one page's text cells, trailing blanks removed.
  std::string textLine(int page) const;
  bool textInverted(int page, int cell) const { return m_inverted[page][cell]; }
  // The large-digit character at row 0-2 and digit cell 0-7, ' ' where there is none.
  char bigDigit(int row, int cell) const { return m_digits[row][cell]; }

  const graphics::Image& image() const { return m_image; }

 private:
  void eraseTextUnder(int topRow, int bottomRow, int left, int right);
  void drawCharacter(char c, int left, int topRow, int width, float size, bool invert);

  graphics::Image m_image;
  std::array<std::array<char, kCells>, kPages> m_text;
  std::array<std::array<bool, kCells>, kPages> m_inverted;
  std::array<std::array<char, kDigitCells>, kDigitRows> m_digits;
};

}  // namespace displayhandset
