// Display command items and text items: the handset's column bytes and the split of a run of
// text into handset text and rendered cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/display/DisplayText.h"
#include "console/display/NSCommandItem.h"
#include "console/display/NSTextItem.h"
#include "platform/graphics/TextRun.h"

using namespace kite2;

namespace {

std::string textOf(const NSCommandItem& item) {
  return std::string(reinterpret_cast<const char*>(item.commandData()), static_cast<size_t>(item.commandCountOfChar()));
}

std::vector<NSCommandItem> split(const std::u16string& text, int cell, bool byImage = false) {
  NSTextItem item;
  item.setx(4);
  item.sety(cell);
  item.setstr(text);
  item.setbyImage(byImage);
  std::vector<NSCommandItem> commands;
  item.parsetextOnebyOneWithAsciiandImg(commands);
  return commands;
}

}  // namespace

TEST(NSCommandItemTest, ItemsTakeOnlyTheirOwnKindUpToTheirLimits) {
  NSCommandItem text(NSCommandItem::kTextCommand, 2, 16, true);
  EXPECT_FALSE(text.addimageData(0x55));
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(text.addAsciiData(static_cast<char16_t>(u'A' + i)));
  EXPECT_FALSE(text.addAsciiData(u'Z'));
  EXPECT_EQ(textOf(text), "ABCDEFGHIJKL");
  EXPECT_TRUE(text.commandInvert());

  NSCommandItem image(NSCommandItem::kImageCommand, 2, 3, false);
  EXPECT_FALSE(image.addAsciiData(u'A'));
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(image.addimageData(static_cast<uint8_t>(i)));
  EXPECT_FALSE(image.addimageData(0xFF));
  EXPECT_EQ(image.commandCountOfChar(), 32);
  EXPECT_EQ(image.commandData()[31], 31);
}

TEST(NSCommandItemTest, ColumnsAreReadBottomRowFirstWhiteGivingSetBits) {
  // A white 16 x 16 picture with the bottom-left pixel, the top-left pixel and the whole of
  // column 2 dark.
  graphics::Image picture(16, 16);
  picture.setPixel(0, 0, graphics::Colour::black);   // bottom row
  picture.setPixel(0, 15, graphics::Colour::black);  // top row
  for (int y = 0; y < 16; ++y) picture.setPixel(2, y, graphics::Colour::black);

  NSCommandItem normal(NSCommandItem::kImageCommand, 0, 0, false);
  normal.addimageDatabyBitmapImageRep(picture, 16, 16, false, 0);
  ASSERT_EQ(normal.commandCountOfChar(), 32);
  EXPECT_EQ(normal.commandData()[0], 0xFE);  // bottom row in bit 0
  EXPECT_EQ(normal.commandData()[1], 0x7F);  // top row in bit 7
  EXPECT_EQ(normal.commandData()[2], 0xFF);
  EXPECT_EQ(normal.commandData()[4], 0x00);
  EXPECT_EQ(normal.commandData()[5], 0x00);

  NSCommandItem inverted(NSCommandItem::kImageCommand, 0, 0, true);
  inverted.addimageDatabyBitmapImageRep(picture, 16, 16, true, 0);
  EXPECT_EQ(inverted.commandData()[0], 0x01);
  EXPECT_EQ(inverted.commandData()[1], 0x80);
  EXPECT_EQ(inverted.commandData()[4], 0xFF);

  // From a first column, and a picture wider than two cells keeps its first 32 bytes.
  NSCommandItem offset(NSCommandItem::kImageCommand, 0, 0, false);
  offset.addimageDatabyBitmapImageRep(picture, 8, 16, false, 2);
  ASSERT_EQ(offset.commandCountOfChar(), 16);
  EXPECT_EQ(offset.commandData()[0], 0x00);
  graphics::Image wide(40, 16);
  NSCommandItem cut(NSCommandItem::kImageCommand, 0, 0, false);
  cut.addimageDatabyBitmapImageRep(wide, 40, 16, false, 0);
  EXPECT_EQ(cut.commandCountOfChar(), 32);

  // Rows that are not a multiple of 8: the bits of a byte run on into the next column.
  graphics::Image low(4, 4);
  low.setPixel(1, 0, graphics::Colour::black);
  NSCommandItem run(NSCommandItem::kImageCommand, 0, 0, false);
  run.addimageDatabyBitmapImageRep(low, 4, 4, false, 0);
  ASSERT_EQ(run.commandCountOfChar(), 2);
  EXPECT_EQ(run.commandData()[0], 0xEF);  // column 0's four rows, then column 1 from its bottom row
  EXPECT_EQ(run.commandData()[1], 0xFF);
}

TEST(NSTextItemTest, ASCIIRunsBecomeTextCommandsOfTwelveAtPixelColumns) {
  EXPECT_TRUE(split(u"", 0).empty());

  auto commands = split(u"ABCDEFGHIJKLM", 0);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(textOf(commands[0]), "ABCDEFGHIJKL");
  EXPECT_EQ(commands[0].commandStartCol(), 0);
  EXPECT_EQ(textOf(commands[1]), "M");
  EXPECT_EQ(commands[1].commandStartCol(), 96);  // past the last column: sent all the same
  EXPECT_EQ(commands[1].commandStartPage(), 4);

  // Control characters never reach the handset.
  commands = split(u"A\x1b[2JB\r\n", 3);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(textOf(commands[0]), "A[2JB");
  EXPECT_EQ(commands[0].commandStartCol(), 24);
}

TEST(NSTextItemTest, WideCharactersAreRenderedIntoCellsBetweenTextCommands) {
  const std::u16string chinese = u"\u738b\u5c0f";  // two characters of 16 pixels each
  ASSERT_EQ(display::measureWidth(chinese, NSTextItem::cjkFontName(), 16), 32);
  const auto commands = split(u"AB" + chinese + u"C", 1);
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_EQ(commands[0].commandType(), NSCommandItem::kTextCommand);
  EXPECT_EQ(textOf(commands[0]), "AB");
  EXPECT_EQ(commands[0].commandStartCol(), 8);
  for (int k = 0; k < 4; ++k) {
    const NSCommandItem& cell = commands[static_cast<size_t>(1 + k)];
    EXPECT_EQ(cell.commandType(), NSCommandItem::kImageCommand);
    EXPECT_EQ(cell.commandStartCol(), 3 + k);
    EXPECT_EQ(cell.commandCountOfChar(), 16);
  }
  EXPECT_EQ(textOf(commands[5]), "C");
  EXPECT_EQ(commands[5].commandStartCol(), 56);
  // Rendered dark on white: the cells hold dark (0) bits, but not only.
  int zeros = 0;
  for (int k = 1; k <= 4; ++k)
    for (int i = 0; i < 16; ++i) zeros += commands[static_cast<size_t>(k)].commandData()[i] != 0xFF;
  EXPECT_GT(zeros, 8);
}

TEST(NSTextItemTest, ByImageDrawsEachASCIICharacterAsACell) {
  const auto commands = split(u"A1", 5, true);
  ASSERT_EQ(commands.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(commands[i].commandType(), NSCommandItem::kImageCommand);
    EXPECT_EQ(commands[i].commandStartCol(), static_cast<int32_t>(5 + i));
    EXPECT_EQ(commands[i].commandCountOfChar(), 16);
  }
  // The one-character renderer centres a wide character in two cells.
  NSTextItem item;
  NSCommandItem cell(NSCommandItem::kImageCommand, 0, 0, false);
  item.parseimagetextbyindex(0, cell, u'\u738b');
  EXPECT_EQ(cell.commandCountOfChar(), 32);
}
