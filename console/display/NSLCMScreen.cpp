/*
 * Builds a display screen as a list of drawing commands and sends it to the handset in one go.
 * Texts added with a column width are measured, cut and padded to it; a text item then appends its
 * commands to commanditemArray, while icons append theirs directly. drawToLCM sends the commands
 * in the order they were added and empties both lists, so each screen has to be built anew.
 * TextArray keeps the text items beside the commands, but sending does not read it.
 */
#include "console/display/NSLCMScreen.h"

#include "console/display/DisplayText.h"
#include "platform/graphics/Png.h"
#include "platform/graphics/TextRun.h"

namespace kite2 {

using display::isWide;
using display::kCellWidth;

namespace {

constexpr float kDefaultSize = 16;
constexpr const char* kImageFolder = "Images";

// A size of zero or less means the default of 16 points.
float orDefault(float fontSize) { return fontSize > 0 ? fontSize : kDefaultSize; }

std::u16string spaces(int32_t count) { return std::u16string(static_cast<size_t>(count > 0 ? count : 0), u' '); }

// The text with `pad` spaces placed by the alignment (centred: the smaller half before it).
std::u16string aligned(const std::u16string& text, int32_t pad, Alignment alignment) {
  // The pad is zero or negative when the text already fills its column; the text then stays as it
  // is. A centred pad of 7 puts 3 spaces before the text and 4 after it.
  if (pad <= 0) return text;
  switch (alignment) {
    case kAlignCenter:
      return spaces(pad / 2) + text + spaces(pad - pad / 2);
    case kAlignRight:
      return spaces(pad) + text;
    case kAlignLeft:
    default:
      return text + spaces(pad);
  }
}

}  // namespace

// The font is chosen on the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::string& NSLCMScreen::cjkFontName() {
  static const std::string name = display::chooseCJKFontName();
  return name;
}

NSLCMScreen::NSLCMScreen(foundation::Bundle bundle) : m_bundle(std::move(bundle)) {}

// Drops items that were added but not yet sent.
NSLCMScreen& NSLCMScreen::IinitWithEmptyScreen() {
  TextArray.clear();
  commanditemArray.clear();
  fontType = cjkFontName();
  return *this;
}

// --- measuring ---

int32_t NSLCMScreen::getStrCountNew(const std::u16string& text, float fontSize) const {
  int32_t cells = 0;
  for (size_t i = 0; i < text.size();) {
    if (!isWide(text[i])) {
      ++cells;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && isWide(text[end])) ++end;
    // Each run of wide characters is measured as a whole and rounded up once: three characters of
    // 13 pixels make 39 pixels, or 5 cells, where rounding each one would give 6.
    cells += display::cellsFor(display::measureWidth(text.substr(i, end - i), cjkFontName(), orDefault(fontSize)));
    i = end;
  }
  return cells;
}

// Works in pixels. With 3 cells the budget is 24: an ASCII character leaves 16, a wide one of 13
// pixels still fits, and a second would make the run 26, so the result is 2. A count of zero or
// less takes nothing.
int32_t NSLCMScreen::getShowNumberByStrCountNew(const std::u16string& text, int32_t strCount, float fontSize) const {
  float budget = static_cast<float>(kCellWidth * strCount);
  int32_t taken = 0;
  size_t i = 0;
  while (i < text.size() && budget >= 1) {
    if (!isWide(text[i])) {
      // An ASCII character is taken even when fewer than its 8 pixels remain.
      ++taken;
      ++i;
      budget -= kCellWidth;
      continue;
    }
    // A run of wide characters is measured as it grows; the first character that makes it wider
    // than the budget ends the line.
    size_t end = i;
    float width = 0;
    bool overflow = false;
    while (end < text.size() && isWide(text[end])) {
      const float grown = display::measureWidth(text.substr(i, end - i + 1), cjkFontName(), orDefault(fontSize));
      if (grown > budget) {
        overflow = true;
        break;
      }
      width = grown;
      ++taken;
      ++end;
    }
    if (overflow) break;
    budget = static_cast<float>(static_cast<int>(budget - width));
    i = end;
  }
  return taken;
}

// Unlike the line texts, a label is measured in one font throughout, ASCII included, and not in
// cells. With 3 cells, or 24 pixels, prefixes of 9, 18 and 26 pixels give 2 characters.
int32_t NSLCMScreen::getShowNumberByButtonStrCountNew(const std::u16string& text, int32_t strCount,
                                                      float fontSize) const {
  const std::string font = (fontSize <= 0 || chineseLabels()) ? cjkFontName() : std::string(display::kArial);
  const float budget = static_cast<float>(kCellWidth * strCount);
  int32_t taken = 0;
  while (static_cast<size_t>(taken) < text.size() &&
         display::measureWidth(text.substr(0, static_cast<size_t>(taken) + 1), font, orDefault(fontSize)) <= budget)
    ++taken;
  return taken;
}

bool NSLCMScreen::chineseLabels() const { return getResourceStringbyKey("CURRENT_LANGUAGE") == "CHT"; }

// --- adding items ---

void NSLCMScreen::AddLineText(const std::string& text, int32_t startPage, int32_t startCol) {
  NSTextItem item;
  // The item's x takes the page and its y the column.
  item.setx(startPage);
  item.sety(startCol);
  item.setstr(text);
  item.parsetextOnebyOneWithAsciiandImg(commanditemArray);
  TextArray.push_back(std::move(item));
}

// Cuts the text first and then pads what is left, so the spaces are counted from the shown part: 5
// cells in a width of 12 leave 7 to fill.
std::u16string NSLCMScreen::fittedLine(const std::u16string& text, int32_t colWidth, Alignment alignment,
                                       float fontSize) const {
  const std::u16string shown = text.substr(0, static_cast<size_t>(getShowNumberByStrCountNew(text, colWidth, fontSize)));
  return aligned(shown, colWidth - getStrCountNew(shown, fontSize), alignment);
}

void NSLCMScreen::AddLineTextby(const std::string& text, int32_t startPage, int32_t startCol, int32_t colWidth,
                                Alignment alignment, float fontSize, bool invert) {
  AddLineText1by(text, startPage, startCol, colWidth, alignment, fontSize, invert, false);
}

void NSLCMScreen::AddLineText1by(const std::string& text, int32_t startPage, int32_t startCol, int32_t colWidth,
                                 Alignment alignment, float fontSize, bool invert, bool byImage) {
  NSTextItem item;
  item.setx(startPage);
  item.sety(startCol);
  // Control characters go before the fitting, so that they take up no cells in the count.
  item.setstr(fittedLine(display::withoutControlCharacters(graphics::toUtf16(text)), colWidth, alignment, fontSize));
  item.setfontsize(static_cast<int32_t>(fontSize));
  item.setInvert(invert);
  item.setbyImage(byImage);
  // Parsing needs the text and all the settings in place, and must come before the item is moved
  // into TextArray.
  item.parsetextOnebyOneWithAsciiandImg(commanditemArray);
  TextArray.push_back(std::move(item));
}

void NSLCMScreen::AddButtonTextby(const std::string& text, int32_t startPage, int32_t startCol, int32_t colWidth,
                                  Alignment alignment, float fontSize, bool invert, bool byImage) {
  const bool chinese = chineseLabels();
  const std::string font = chinese ? cjkFontName() : std::string(display::kArial);
  const float points = orDefault(fontSize);
  const std::u16string whole = display::withoutControlCharacters(graphics::toUtf16(text));
  const std::u16string shown =
      whole.substr(0, static_cast<size_t>(getShowNumberByButtonStrCountNew(whole, colWidth, fontSize)));

  // Spaces of the label font, enough to reach at least the column's width.
  const int spaceWidth = static_cast<int>(display::measureWidth(u" ", font, points));
  const int rest = kCellWidth * colWidth - static_cast<int>(display::measureWidth(shown, font, points));
  // Rounded up to whole spaces: 4 cells are 32 pixels, so a label of 18 leaves 14, and spaces of 4
  // pixels make it 4 spaces. The test on the space width also prevents a division by zero when no
  // font is found.
  const int32_t count = spaceWidth > 0 && rest > 0 ? rest / spaceWidth + (rest % spaceWidth ? 1 : 0) : 0;
  const std::u16string line = aligned(shown, count, alignment);

  NSTextItem item;
  item.setx(startPage);
  item.sety(startCol);
  item.setstr(line);
  item.setFont(chinese ? NSTextItem::kCJKFont : NSTextItem::kArialFont);
  item.setfontsize(static_cast<int32_t>(fontSize));
  item.setInvert(invert);
  item.setbyImage(byImage);
  item.setbutton(true);
  item.parseButtonTextWithImg(commanditemArray);
  TextArray.push_back(std::move(item));
}

// A picture that is missing or cannot be read adds nothing. The whole icon goes into one command
// of at most 32 bytes, which holds 16 columns of a 16-row picture.
void NSLCMScreen::AddIcon(const std::string& name, int32_t startPage, int32_t startCol) {
  const auto path = m_bundle.pathForResource(name, "", kImageFolder);
  if (!path) return;
  const auto image = graphics::readPng(*path);
  if (!image) return;
  NSCommandItem item(NSCommandItem::kImageCommand, startPage, startCol, false);
  item.addimageDatabyBitmapImageRep(*image, image->width(), image->height(), false, 0);
  commanditemArray.push_back(item);
}

// --- sending ---

void NSLCMScreen::drawToLCM(const HandsetRecords& hidInfos) {
  // Only the first handset in the list is drawn to.
  const std::shared_ptr<HIDCommand> command =
      hidInfos.empty() || !hidInfos.front() ? nullptr : hidInfos.front()->hidCommand;
  if (command) {
    for (const NSCommandItem& item : commanditemArray) {
      const auto page = static_cast<uint8_t>(item.commandStartPage());
      const auto column = static_cast<uint8_t>(item.commandStartCol());
      if (item.commandType() == NSCommandItem::kTextCommand)
        command->sendASCIICommand(item.commandData(), item.commandCountOfChar(), page, column, item.commandInvert());
      else if (item.commandType() == NSCommandItem::kImageCommand)
        command->sendBitmapCommand(item.commandData(), item.commandCountOfChar(), page, column);
    }
  }
  // Both lists are emptied even when there was no handset to send to, so an undrawn screen does
  // not turn up in the next one.
  TextArray.clear();
  commanditemArray.clear();
}

}  // namespace kite2
