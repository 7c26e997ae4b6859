// The screen composer: fitting lines to columns of cells, labels, icons and the send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/display/DisplayText.h"
#include "platform/graphics/TextRun.h"
#include "tests/console/display/DisplayFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

// The bounds-checked at() throws when the screen recorded no such text item, so a missing line
// fails the test instead of reading past the end.
std::string line(const NSLCMScreen& screen, size_t index = 0) {
  return graphics::toUtf8(screen.textItems().at(index).getstr());
}

}  // namespace

TEST(NSLCMScreenTest, FittedLinesFillTheirColumnWithSpaces) {
  struct Case {
    const char* text;
    int32_t cells;
    Alignment alignment;
    const char* line;
  };
  // Centring puts the odd space on the right: "Skype" in 12 cells leaves 7, split 3 before and 4
  // after. Text longer than its column loses its end.
  const Case cases[] = {
      {"Skype", 12, kAlignCenter, "   Skype    "},
      {"", 12, kAlignLeft, "            "},
      {" ", 12, kAlignLeft, "            "},
      {"ABCDEFGHIJKLMNOPQRST", 10, kAlignLeft, "ABCDEFGHIJ"},
      {"09:41", 5, kAlignRight, "09:41"},
      {"7", 2, kAlignRight, " 7"},
      {"Bob", 6, kAlignLeft, "Bob   "},
  };
  for (const Case& c : cases) {
    // A new screen for each case, so that text item 0 and the commands counted from 0 belong to
    // this case alone.
    CustomLCMScreen screen(consoleBundle());
    screen.IinitWithEmptyScreen();
    screen.AddLineTextby(c.text, 4, 0, c.cells, c.alignment, 0, false);
    EXPECT_EQ(line(screen), c.line) << c.text;
    // All handset text, in commands of 12 at most, from the column's first cell.
    std::string sent;
    for (size_t i = 0; i < screen.getCommandItemCount(); ++i) {
      const NSCommandItem& item = screen.getCommandItembyIndex(i);
      ASSERT_EQ(item.commandType(), NSCommandItem::kTextCommand);
      // Text commands start at a pixel column, 8 to a cell: with 5 characters already collected in
      // `sent`, the next command must start at 40.
      EXPECT_EQ(item.commandStartCol(), static_cast<int32_t>(8 * sent.size()));
      sent.append(reinterpret_cast<const char*>(item.commandData()), static_cast<size_t>(item.commandCountOfChar()));
    }
    EXPECT_EQ(sent, c.line);
  }
}

TEST(NSLCMScreenTest, WideCharactersAreMeasuredInRunsAgainstThePixelBudget) {
  CustomLCMScreen screen(consoleBundle());
  const std::u16string one = u"\u738b";
  // The sums below rest on this width, so a font that measures differently stops the test here.
  ASSERT_EQ(display::measureWidth(one, NSLCMScreen::cjkFontName(), 13), 13);
  // 13 pixels of 16 leave 3, enough for an ASCII character: the line takes 3 cells.
  EXPECT_EQ(screen.getShowNumberByStrCountNew(one + u"A", 2, 13), 2);
  EXPECT_EQ(screen.getStrCountNew(one + u"A", 13), 3);
  screen.IinitWithEmptyScreen();
  screen.AddLineTextby("\u738bA", 2, 0, 2, kAlignCenter, 13, false);
  EXPECT_EQ(line(screen), "\u738bA");

  // At 16 points three characters take 48 pixels: two fit four cells, the third does not.
  const std::u16string three = u"\u738b\u5c0f\u660e";
  // Size 0 is measured as 16 points here: 3 characters of 16 pixels make 48, or 6 cells of 8.
  EXPECT_EQ(screen.getStrCountNew(three, 0), 6);
  EXPECT_EQ(screen.getShowNumberByStrCountNew(three, 4, 0), 2);
  // Four cells are 32 pixels: "AB" uses 16 and one wide character the other 16, which makes 3
  // characters.
  EXPECT_EQ(screen.getShowNumberByStrCountNew(u"AB" + three, 4, 0), 3);
  EXPECT_EQ(screen.getShowNumberByStrCountNew(u"ABCDE", 4, 0), 4);
  // An ASCII character is taken even when less than a cell of budget is left.
  EXPECT_EQ(screen.getShowNumberByStrCountNew(one + u"AB", 2, 13), 2);
}

TEST(NSLCMScreenTest, ALabelIsOnePictureAtLeastAsWideAsItsColumn) {
  // Without the DisplayTest fixture nothing sets the language for this test, and the preference is
  // shared by the whole process.
  useLanguage("en");
  CustomLCMScreen screen(consoleBundle());
  screen.IinitWithEmptyScreen();
  screen.AddButtonTextby("Back", 0, 6, 6, kAlignLeft, 12, false, false);
  const std::u16string label = screen.textItems().at(0).getstr();
  ASSERT_EQ(label.substr(0, 4), u"Back");
  EXPECT_EQ(label.find_first_not_of(u' ', 4), std::u16string::npos);
  const float width = display::measureWidth(label, display::kArial, 12);
  // Six cells of 8 pixels are 48, reached by adding spaces to the label's text.
  EXPECT_GE(width, 48);
  EXPECT_LT(width - display::measureWidth(u" ", display::kArial, 12), 48);  // one space fewer would not do
  // The number of commands follows the measured width, not the six cells asked for.
  ASSERT_EQ(screen.getCommandItemCount(), static_cast<size_t>(display::cellsFor(width)));
  for (size_t i = 0; i < screen.getCommandItemCount(); ++i) {
    EXPECT_EQ(screen.getCommandItembyIndex(i).commandType(), NSCommandItem::kImageCommand);
    // Image commands count their start in cells, 6, 7, 8 and on, unlike the text commands' pixels.
    EXPECT_EQ(screen.getCommandItembyIndex(i).commandStartCol(), static_cast<int32_t>(6 + i));
  }
}

TEST(NSLCMScreenTest, IconsComeFromTheBundleAndFillTwoCells) {
  CustomLCMScreen screen(consoleBundle());
  screen.IinitWithEmptyScreen();
  screen.AddIcon("check.png", 4, 0);
  screen.AddIcon("no-such-icon.png", 2, 0);
  ASSERT_EQ(screen.getCommandItemCount(), 1u);
  // Two cells are 16 columns of 16 rows, at one bit a pixel 32 bytes.
  EXPECT_EQ(screen.getCommandItembyIndex(0).commandCountOfChar(), 32);
  // Page 4 shows that the one command is check.png's; the unknown icon on page 2 added none.
  EXPECT_EQ(screen.getCommandItembyIndex(0).commandStartPage(), 4);
}

TEST_F(DisplayTest, NothingIsSentWithoutAHandsetAndTheScreenIsEmptiedAnyway) {
  // The local variable hides the fixture's screen() within its own initialiser, hence this->.
  auto screen = this->screen();
  // One list has no record, the other a record without a command object.
  for (const HandsetRecords& none : {HandsetRecords{}, HandsetRecords{std::make_shared<HandsetRecord>()}}) {
    screen.IinitWithEmptyScreen();
    screen.AddLineTextby("Skype", 4, 0, 12, kAlignCenter, 0, false);
    screen.drawToLCM(none);
    EXPECT_EQ(screen.getCommandItemCount(), 0u);
    EXPECT_TRUE(screen.textItems().empty());
  }
  // Reports arrive with a delay, so an empty list proves something only after the queue has run
  // out.
  drain();
  EXPECT_TRUE(screenReports().empty());
}
