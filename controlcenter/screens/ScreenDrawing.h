// What the screens draw with: the blank 96 x 64 canvas, text runs that mix a Latin font with a
// CJK font character by character, the text factories of the recurring screen elements, and
// the screen's layout in four rows of 16 pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextRun.h"

namespace screens {

inline constexpr int kScreenWidth = 96;
inline constexpr int kScreenHeight = 64;

// The four rows, top to bottom, and the two larger areas.
inline constexpr graphics::Rect kTitleRow{0, 48, 96, 16};
inline constexpr graphics::Rect kCurrentRow{0, 32, 96, 16};
inline constexpr graphics::Rect kNextRow{0, 16, 96, 16};
inline constexpr graphics::Rect kHintRow{0, 0, 96, 16};
inline constexpr graphics::Rect kBody{0, 16, 96, 32};
inline constexpr graphics::Rect kMessageArea{0, 0, 96, 48};
// Where a list's marker icon stands, beside the current row.
inline constexpr graphics::Point kMarkerPoint{0, 32};

// The separator that ends every item list.
inline constexpr std::string_view kListSeparator = "========";

// A font by name and size, made once per process. The names are those of the font table of
// the graphics library; a name no installed font serves gives the system's monospaced font.
graphics::Font screenFont(std::string_view name, float size);

// A new white 96 x 64 one-bit canvas.
graphics::Image createEmptyScreen();

// The text with the ASCII font on every UTF-16 unit below 0x80 and the other font on every
// other unit (both halves of a surrogate pair included), in the given colours and paragraph
// style. The background is painted behind the glyphs only.
graphics::TextRun createBoundedText(std::string_view text, const graphics::Font& asciiFont,
                                    const graphics::Font& otherFont, graphics::Colour foreground,
                                    graphics::Colour background, graphics::Alignment alignment,
                                    float maximumLineHeight);

graphics::TextRun createDialedNumbers(std::string_view text);
graphics::TextRun createMarkedItem(std::string_view text);  // white on black
graphics::TextRun createItem(std::string_view text);
graphics::TextRun createTitle(std::string_view text);
graphics::TextRun createTime(std::string_view text);
graphics::TextRun createUserName(std::string_view text);
graphics::TextRun createRightHint(std::string_view text);
graphics::TextRun createLeftHint(std::string_view text);

// The layout shared by the message screens: a centred message in `area`, and the localized
// soft-key hints (an empty key: none) drawn last, left first, into the hint row. Keys are
// looked up in the string tables.
graphics::Image composeMessageScreen(const std::string& messageKey, const graphics::Rect& area,
                                     const std::string& leftHintKey, const std::string& rightHintKey);

// A list screen: the title, the marker icon beside the current row, the current and the next
// row, and the two hints (texts, not keys; an empty hint is not drawn).
graphics::Image composeNavigationList(std::string_view title, std::string_view current, std::string_view next,
                                      std::string_view leftHint, std::string_view rightHint);
// A choice list: the current row inverted, the next one plain, both beside a margin of
// `markerWidth`, the check mark beside whichever of the two holds the value in force
// (`checkedRow`; -1: none), and the hints "Select" and "Back".
graphics::Image composeChoiceList(std::string_view title, const std::vector<std::string>& items, int cursor,
                                  int checkedRow, float markerWidth);
// The entry at the index, or the empty text past the end of the list.
std::string entryAt(const std::vector<std::string>& items, int index);

// Sets the cursor of an item list (count entries, the last the separator) one up or down,
// wrapping over the real entries.
int itemListUp(int index, int count);
int itemListDown(int index, int count);
// The same for a list of records, which has no separator; an empty list keeps the cursor.
int dataListUp(int index, int count);
int dataListDown(int index, int count);
// Where a record list's cursor goes after the list was rebuilt: onto the remembered entry in
// its new place, else the old position modulo the new length; and never past the end (an empty
// list puts it on 0).
int reanchoredCursor(int oldCursor, const std::optional<std::string>& remembered, const std::vector<std::string>& list);
// The entry under the cursor, when the cursor names one.
std::optional<std::string> entryUnder(const std::vector<std::string>& list, int cursor);

// The icon of a contact status code (away, do not disturb, invisible, not available, offline,
// online, SkypeMe, SkypeOut); any other code shows as offline.
std::optional<graphics::Image> contactStatusIcon(int32_t status);
// A position number as the lists show it: two digits at least ("01").
std::string positionNumber(int index);

}  // namespace screens
