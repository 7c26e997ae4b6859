// One update of the older display handset: a screen object is emptied, filled with lines of
// text, labels and icons at pages (0-7, a line covers its page and the one above) and cells
// (0-11, 8 pixel columns each), and sent with drawToLCM(), which queues every command item on the
// first handset's command object and empties the screen again. An update writes only the areas
// its items cover; the rest of the display keeps what it showed.
//
// Lines are laid out in cells: an ASCII character takes one cell, a run of wider characters the
// cells its rendered width needs. A fitted line is cut to its column and padded with spaces so
// that it overwrites the whole column. Labels (soft keys, titles) are rendered as one picture in
// a proportional font: the CJK font when the string table's language key is "CHT", else "Arial".
//
// A screen object is used by one thread at a time; its commands go to the handset's queue, which
// has its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/HandsetRecord.h"
#include "console/display/NSCommandItem.h"
#include "console/display/NSTextItem.h"
#include "platform/foundation/Bundle.h"

namespace kite2 {

// Column alignment of a line.
enum Alignment : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

using HandsetRecords = std::vector<HandsetRecordPtr>;

class NSLCMScreen {
 public:
  // Icons are looked up among the bundle's images (its "Images" folder).
  explicit NSLCMScreen(foundation::Bundle bundle = foundation::Bundle::main());
  virtual ~NSLCMScreen() = default;

  // Empties the screen's items.
  NSLCMScreen& IinitWithEmptyScreen();

  // One plain line: default size, ASCII characters as handset text, no spaces added.
  void AddLineText(const std::string& text, int32_t startPage, int32_t startCol);
  // A line fitted and padded to a column of colWidth cells.
  void AddLineTextby(const std::string& text, int32_t startPage, int32_t startCol, int32_t colWidth,
                     Alignment alignment, float fontSize, bool invert);
  // The same, with ASCII characters drawn as pictures when byImage is set.
  void AddLineText1by(const std::string& text, int32_t startPage, int32_t startCol, int32_t colWidth,
                      Alignment alignment, float fontSize, bool invert, bool byImage);
  // A label fitted and padded in the label font and rendered as one picture.
  void AddButtonTextby(const std::string& text, int32_t startPage, int32_t startCol, int32_t colWidth,
                       Alignment alignment, float fontSize, bool invert, bool byImage);
  // One image item (at most 16 columns of a 16-row image) from an image of the bundle; nothing
  // when the bundle has no such image.
  void AddIcon(const std::string& name, int32_t startPage, int32_t startCol);

  // Queues every command item on the first handset's command object, in order, and empties the
  // screen; with no handset, or none with a command object, nothing is sent.
  void drawToLCM(const HandsetRecords& hidInfos);

  size_t getCommandItemCount() const { return commanditemArray.size(); }
  const NSCommandItem& getCommandItembyIndex(size_t index) const { return commanditemArray.at(index); }
  const std::vector<NSTextItem>& textItems() const { return TextArray; }

  // Leading characters of the text that fit a column of strCount cells (fontSize 0: 16 points).
  int32_t getShowNumberByStrCountNew(const std::u16string& text, int32_t strCount, float fontSize) const;
  // Cells the text takes (fontSize 0: 16 points).
  int32_t getStrCountNew(const std::u16string& text, float fontSize) const;
  // Leading characters of a label that fit a column of strCount cells in the label font.
  int32_t getShowNumberByButtonStrCountNew(const std::u16string& text, int32_t strCount, float fontSize) const;

  // The localized text of a key; the composer alone has no string table and answers the key.
  virtual std::string getResourceStringbyKey(const std::string& key) const { return key; }

  // The process-wide CJK font name of the composer, chosen when the first screen was emptied.
  static const std::string& cjkFontName();
  // The bundle of the strings and icons.
  const foundation::Bundle& bundle() const { return m_bundle; }

 private:
  // The line of a fitted text, padded to the column.
  std::u16string fittedLine(const std::u16string& text, int32_t colWidth, Alignment alignment, float fontSize) const;
  bool chineseLabels() const;

  foundation::Bundle m_bundle;
  std::vector<NSTextItem> TextArray;
  std::vector<NSCommandItem> commanditemArray;
  std::string fontType;
};

}  // namespace kite2
