/*
 * Composes the handset's screens from text lines, labels and icons held in the screen object of
 * the base class. A draw method starts with IinitWithEmptyScreen(), places its pieces and ends
 * with drawToLCM(); the add methods only place pieces and send nothing, so they belong between
 * those two calls. Some screens fill the whole display, others carry a single part such as the
 * clock or the mute icon. Places that may hold an older piece are given spaces or "empty.png"
 * explicitly. The string table also names the current language, which decides fonts and the way
 * titles are drawn.
 */
#include "console/display/CustomLCMScreen.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "console/display/DisplayText.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/TextRun.h"

namespace kite2 {

namespace {

constexpr const char* kStringTable = "MainMenu";
// The four lines lie two pages apart; addNickName() relies on this when it puts its second line at
// startPage - 2.
constexpr int32_t kTopPage = 6, kFirstLinePage = 4, kSecondLinePage = 2, kButtonPage = 0;
constexpr int32_t kFullWidth = 12;
constexpr float kLabelSize = 12, kGermanLabelSize = 11, kChineseItemSize = 16, kStatusSize = 12;
// A list passes this ten-character text as its second item to mark its end. It is recognised by
// exact comparison and replaced by the twelve-character line below, which spans the full width.
constexpr const char* kListEnd = "==========";
constexpr const char* kListEndLine = "============";
constexpr const char* kBlankLabel = " ";

// A row of kSoftKeys, holding string-table keys rather than finished words. The row number is the
// butttonFunctiondefine value, so the rows must stay in the enum's order: row 6, LCM_ANSWER and
// LCM_REJECT, is kAnswerReject.
struct SoftKeys {
  const char* left;
  const char* right;
};
// nullptr: no label; kBlankLabel: a blank label that still overwrites its half of the line.
constexpr std::array<SoftKeys, 16> kSoftKeys{{
    {nullptr, nullptr},
    {"LCMMENU", "LCMDIAL"},
    {"LCM_SELECT", "LCM_BACK"},
    {"LCM_DETAIL", "LCM_BACK"},
    {"LCM_CALL", "LCM_BACK"},
    {kBlankLabel, "LCM_BACK"},
    {"LCM_ANSWER", "LCM_REJECT"},
    {"LCM_HOLD", "LCM_END"},
    {"LCM_RESUME", "LCM_END"},
    {kBlankLabel, "LCM_END"},
    {"LCM_CALL", "LCM_CLEAR"},
    {"LCM_PLAY", "LCM_BACK"},
    {"LCM_CHECK", "LCM_BACK"},
    {"REC", "LCM_BACK"},
    {"PAUSE", "STOP"},
    {"RESUME", "STOP"},
}};

// Codes that have an image named after them; drawSkypeoutCallStatusByParameter() appends ".png" to
// the code.
constexpr std::array<std::string_view, 13> kCurrencies{"TWD", "USD", "BRL", "CHF", "DKK", "EUR", "GBP",
                                                       "HKD", "JPY", "KRW", "NOK", "PLN", "SEK"};

// Numbers without a case of their own, among them 0 and 7, take the offline icon.
const char* statusIcon(int32_t status) {
  switch (status) {
    case 1: return "skype_status_online.png";
    case 2: return "skype_status_skypeme.png";
    case 3: return "skype_status_away.png";
    case 4: return "skype_status_not_av.png";
    case 5: return "skype_status_dnd.png";
    case 6: return "skype_status_invisible.png";
    case CustomLCMScreen::kSkypeOutStatus: return "skypeout.png";
    default: return "skype_status_offline.png";
  }
}

// Pads with a zero but does not cut: 7 gives "07" and 123 gives "123". The buffer has room for the
// longest int32_t.
std::string twoDigits(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Fills a short line with spaces so that it writes over its whole width: "Ada" at width 10 gets
// seven. A line already that long is returned unchanged, and the size test keeps the unsigned
// subtraction from wrapping.
std::string padded(const std::u16string& line, int32_t width) {
  std::u16string out = line;
  if (static_cast<int32_t>(out.size()) < width) out.append(static_cast<size_t>(width) - out.size(), u' ');
  return graphics::toUtf8(out);
}

}  // namespace

// --- pieces ---

std::string CustomLCMScreen::getResourceStringbyKey(const std::string& key) const {
  // Besides words, this answers the key CURRENT_LANGUAGE, whose text is compared with "ENG", "GER"
  // and "CHT" to choose fonts and drawing methods. A table for a further language needs that key
  // as well.
  return bundle().localizedString(key, {}, kStringTable);
}

void CustomLCMScreen::addFunctionButtonbyParameter(int32_t FunctionBtnSelect) {
  // A number outside the table adds no labels, the same result as kNoButtons.
  if (FunctionBtnSelect < 0 || FunctionBtnSelect >= static_cast<int32_t>(kSoftKeys.size())) return;
  const SoftKeys& keys = kSoftKeys[static_cast<size_t>(FunctionBtnSelect)];
  // Testing the left label is enough, because the only row with a null pointer has both null.
  if (!keys.left) return;
  // German's longer words for these keys take a smaller size.
  const bool german = getResourceStringbyKey("CURRENT_LANGUAGE") == "GER";
  // The left label shrinks only for LCM_ANSWER; the right one shrinks for the three sets that end
  // in LCM_END. A new set using one of these words has to be added here too.
  const bool smallLeft = german && FunctionBtnSelect == kAnswerReject;
  const bool smallRight = german && (FunctionBtnSelect == kHoldEnd || FunctionBtnSelect == kResumeEnd ||
                                     FunctionBtnSelect == kBlankEnd);
  // The blank label is used as it stands instead of being looked up as a key. The string_view
  // makes this a comparison of contents, not of pointers.
  const auto label = [this](const char* key) {
    return std::string_view(key) == kBlankLabel ? std::string(kBlankLabel) : getResourceStringbyKey(key);
  };
  AddButtonTextby(label(keys.left), kButtonPage, 0, 6, kAlignLeft, smallLeft ? kGermanLabelSize : kLabelSize, false,
                  false);
  AddButtonTextby(label(keys.right), kButtonPage, 6, 6, kAlignRight, smallRight ? kGermanLabelSize : kLabelSize,
                  false, false);
}

void CustomLCMScreen::addTitle(const std::string& title) {
  // The two branches place the title identically, centred over the top line at the same size; only
  // the drawing method differs by language.
  if (getResourceStringbyKey("CURRENT_LANGUAGE") == "ENG")
    AddLineText1by(title, kTopPage, 0, kFullWidth, kAlignCenter, kLabelSize, false, false);
  else
    AddButtonTextby(title, kTopPage, 0, kFullWidth, kAlignCenter, kLabelSize, false, false);
}

// Writes both mark cells for selectors 0 to 2, so that moving the mark also clears its former
// place: selector 2 puts "empty.png" on page 4 and the mark on page 2. Other selectors leave both
// cells alone.
void CustomLCMScreen::addMarks(int32_t selector, const char* mark) {
  const char* first = nullptr;
  const char* second = nullptr;
  switch (selector) {
    case 0: first = second = "empty.png"; break;
    case 1: first = mark; second = "empty.png"; break;
    case 2: first = "empty.png"; second = mark; break;
    default: return;
  }
  AddIcon(first, kFirstLinePage, 0);
  AddIcon(second, kSecondLinePage, 0);
}

void CustomLCMScreen::addSelectArrow(int32_t selector) { addMarks(selector, "select.png"); }
void CustomLCMScreen::addSelectCheck(int32_t selector) { addMarks(selector, "check.png"); }

void CustomLCMScreen::addSkypeStatus(int32_t status, int32_t startPage, int32_t startCol) {
  AddIcon(statusIcon(status), startPage, startCol);
}

// Uses the same cell as the currency icon of the SkypeOut call screen, so the two cannot be shown
// together.
void CustomLCMScreen::addVMStatus() { AddIcon("voicemail.png", kTopPage, 2); }

// Splits the name by the count that getShowNumberByStrCountNew() gives for the width, then applies
// the same cut to the rest; what is left after the second line is dropped. If both cuts give 12, a
// name of 30 characters shows its first 24. Control characters go first, so that the counts match
// the text that is drawn.
void CustomLCMScreen::addNickName(const std::string& name, int32_t colWidth, int32_t startPage, int32_t startCol) {
  // Each line is padded in characters, not cells, to colWidth characters.
  const std::u16string text = display::withoutControlCharacters(graphics::toUtf16(name));
  const auto first = static_cast<size_t>(getShowNumberByStrCountNew(text, colWidth, 0));
  AddLineText(padded(text.substr(0, first), colWidth), startPage, startCol);
  const std::u16string rest = text.substr(first);
  const auto second = static_cast<size_t>(getShowNumberByStrCountNew(rest, colWidth, 0));
  // A name that ends on the first line leaves an empty rest, which is padded to spaces and so
  // still clears the second line.
  AddLineText(padded(rest.substr(0, second), colWidth), startPage - 2, startCol);
}

// Shows a 24-hour clock with both parts padded, for example "09:05". The text has five characters
// in every case, which is the width reserved from cell 7 on.
void CustomLCMScreen::addTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(foundation::Clock::wallNow());
  std::tm local{};
  localtime_r(&now, &local);
  AddLineTextby(twoDigits(local.tm_hour) + ":" + twoDigits(local.tm_min), kTopPage, 7, 5, kAlignRight, 0, false);
}

void CustomLCMScreen::addNameLine(const std::string& name, int32_t startPage) {
  // The comparison is strict: a name of exactly 12 cells fills the line and is treated as a long
  // one.
  const bool fits = getStrCountNew(display::withoutControlCharacters(graphics::toUtf16(name)), 0) < kFullWidth;
  AddLineTextby(name, startPage, 0, kFullWidth, fits ? kAlignCenter : kAlignLeft, 0, false);
}

// In a conference the icon sits on page 4 at cell 5, otherwise on page 2 at cell 0. Both states
// write an icon, so switching mute off replaces the old one with "empty.png". The same conference
// flag must be given for on and off, or the wrong cell is cleared.
void CustomLCMScreen::addMute(bool mute, bool conference) {
  if (conference)
    AddIcon(mute ? "mute.png" : "empty.png", kFirstLinePage, 5);
  else
    AddIcon(mute ? "mute.png" : "empty.png", kSecondLinePage, 0);
}

// --- screens ---

void CustomLCMScreen::drawScreenOnLogout(const HandsetRecords& hidInfos, int32_t RingerStyle) {
  IinitWithEmptyScreen();
  AddIcon(RingerStyle == kSilentRingStyle ? "ringoff.png" : "ringon.png", kTopPage, 0);
  // Five spaces cover cells 2 to 6, from the voicemail or currency icon up to the clock at cell 7.
  AddLineText("     ", kTopPage, 2);
  addTime();
  AddLineTextby("Skype", kFirstLinePage, 0, kFullWidth, kAlignCenter, 0, false);
  AddLineTextby(getResourceStringbyKey("NOTCONNCET"), kSecondLinePage, 0, kFullWidth, kAlignCenter, 0, false);
  addFunctionButtonbyParameter(kMenuDial);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawScreenOnLogin(const HandsetRecords& hidInfos, int32_t, const Text& DisplayName,
                                        int32_t RingerStyle) {
  IinitWithEmptyScreen();
  AddIcon(RingerStyle == kSilentRingStyle ? "ringoff.png" : "ringon.png", kTopPage, 0);
  AddLineText("     ", kTopPage, 2);
  addTime();
  // Without a name nothing is placed on the first line, while the second line is still blanked
  // below.
  if (DisplayName) addNameLine(*DisplayName, kFirstLinePage);
  // Blanks the line that drawScreenOnLogout() fills with the NOTCONNCET text.
  AddLineTextby(" ", kSecondLinePage, 0, kFullWidth, kAlignLeft, 0, false);
  addFunctionButtonbyParameter(kMenuDial);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawVMStatus(const HandsetRecords& hidInfos, int32_t Count) {
  IinitWithEmptyScreen();
  // The icon shows only whether there are messages, not how many. Zero or less puts two spaces at
  // cells 2 and 3, where the icon would be.
  if (Count >= 1)
    addVMStatus();
  else
    AddLineTextby("  ", kTopPage, 2, 2, kAlignLeft, 0, false);
  drawToLCM(hidInfos);
}

// Places only the clock, so the time can be renewed without composing a full status screen.
void CustomLCMScreen::drawTime(const HandsetRecords& hidInfos) {
  IinitWithEmptyScreen();
  addTime();
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawNickName(const HandsetRecords& hidInfos, const Text& nickName, int32_t, int32_t) {
  // The test comes before the screen is emptied, so a missing name changes nothing and sends
  // nothing.
  if (!nickName) return;
  IinitWithEmptyScreen();
  addNameLine(*nickName, kFirstLinePage);
  // The name screen has one line of content; the line below it is blanked over its full width.
  AddLineTextby(" ", kSecondLinePage, 0, kFullWidth, kAlignLeft, 0, false);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawFunctionButtonbyParameter(const HandsetRecords& hidInfos, int32_t Parameter) {
  IinitWithEmptyScreen();
  // With kNoButtons or an unknown number nothing is placed, yet the emptied screen is still sent.
  addFunctionButtonbyParameter(Parameter);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawAddLineTextby(const HandsetRecords& hidInfos, const Text& addString, int32_t StartPage,
                                        int32_t StartCol, int32_t colWidth, Alignment alignment, float fontSize,
                                        bool Invert) {
  // Returns before the screen object is touched, so a missing text leaves its contents as they
  // were.
  if (!addString) return;
  IinitWithEmptyScreen();
  AddLineTextby(*addString, StartPage, StartCol, colWidth, alignment, fontSize, Invert);
  drawToLCM(hidInfos);
}

// Differs from drawAddLineTextby() in the base method it uses, which also takes byImage. Place,
// width, alignment and size go through unchanged, so the caller has to keep them within the
// layout.
void CustomLCMScreen::drawAddLineText1by(const HandsetRecords& hidInfos, const Text& addString, int32_t StartPage,
                                         int32_t StartCol, int32_t colWidth, Alignment alignment, float fontSize,
                                         bool Invert, bool byImage) {
  if (!addString) return;
  IinitWithEmptyScreen();
  AddLineText1by(*addString, StartPage, StartCol, colWidth, alignment, fontSize, Invert, byImage);
  drawToLCM(hidInfos);
}

// Shared by menus and settings. The title goes on page 6, the marks on cell 0 of pages 4 and 2,
// and the items beside them from cell 2 over ten cells. A missing item leaves its line without
// text, but the mark cells are still written for selectors 0 to 2.
void CustomLCMScreen::drawListScreen(const HandsetRecords& hidInfos, const Text& Title, int32_t Selector,
                                     const Text& MenuItem1, bool Invert1, const Text& MenuItem2, bool Invert2,
                                     int32_t FunctionBtnSelect, bool checks) {
  IinitWithEmptyScreen();
  // Only the list items grow for "CHT"; the title and the soft-key labels keep their own sizes.
  const float size = getResourceStringbyKey("CURRENT_LANGUAGE") == "CHT" ? kChineseItemSize : kLabelSize;
  if (Title) addTitle(*Title);
  if (checks)
    addSelectCheck(Selector);
  else
    addSelectArrow(Selector);
  if (MenuItem1) AddButtonTextby(*MenuItem1, kFirstLinePage, 2, 10, kAlignLeft, size, Invert1, false);
  if (MenuItem2) {
    // The end line starts at cell 0 and takes all twelve cells, the mark's place included, so it
    // is placed after the marks. An ordinary item starts at cell 2 and leaves the mark visible.
    if (*MenuItem2 == kListEnd)
      AddLineTextby(kListEndLine, kSecondLinePage, 0, kFullWidth, kAlignLeft, 0, Invert2);
    else
      AddButtonTextby(*MenuItem2, kSecondLinePage, 2, 10, kAlignLeft, size, Invert2, false);
  }
  addFunctionButtonbyParameter(FunctionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawMenubyParameter(const HandsetRecords& hidInfos, const Text& Title, int32_t Selector,
                                          const Text& MenuItem1, bool Invert1, const Text& MenuItem2, bool Invert2,
                                          int32_t FunctionBtnSelect) {
  // The last argument chooses arrows, which point at the current item.
  drawListScreen(hidInfos, Title, Selector, MenuItem1, Invert1, MenuItem2, Invert2, FunctionBtnSelect, false);
}

void CustomLCMScreen::drawSettingbyParameter(const HandsetRecords& hidInfos, const Text& Title, int32_t Selector,
                                             const Text& MenuItem1, bool Invert1, const Text& MenuItem2,
                                             bool Invert2, int32_t FunctionBtnSelect) {
  // The last argument chooses check marks in place of arrows.
  drawListScreen(hidInfos, Title, Selector, MenuItem1, Invert1, MenuItem2, Invert2, FunctionBtnSelect, true);
}

void CustomLCMScreen::drawDetailScreenbyParameter(const HandsetRecords& hidInfos, const Text& DisplayName,
                                                  const Text& Handle, int32_t Index, int32_t FunctionBtnSelect) {
  IinitWithEmptyScreen();
  // The inverted number takes cells 0 and 1, and the name follows from cell 2: index 3 appears as
  // "03".
  AddLineTextby(twoDigits(Index), kTopPage, 0, 2, kAlignRight, 0, true);
  if (DisplayName) AddLineTextby(*DisplayName, kTopPage, 2, 10, kAlignLeft, 0, false);
  // Blanks the two cells under the number, so the handle lines up with the name above it.
  AddLineTextby(" ", kFirstLinePage, 0, 2, kAlignLeft, 0, false);
  if (Handle) AddLineTextby(*Handle, kFirstLinePage, 2, 10, kAlignLeft, 0, false);
  addFunctionButtonbyParameter(FunctionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawCallInfoByParameter(const HandsetRecords& hidInfos, const Text& Title, const Text& NickName,
                                              int32_t ItemIndex, int32_t userStatus, int32_t functionBtnSelect) {
  IinitWithEmptyScreen();
  if (Title) addTitle(*Title);
  // Cells 0 and 1 hold the number on page 4 and the status icon on page 2. The name therefore gets
  // width 10 from cell 2 and runs over both pages beside them.
  AddLineTextby(twoDigits(ItemIndex), kFirstLinePage, 0, 2, kAlignRight, 0, true);
  if (NickName) addNickName(*NickName, 10, kFirstLinePage, 2);
  addSkypeStatus(userStatus, kSecondLinePage, 0);
  addFunctionButtonbyParameter(functionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawContactItemByParameter(const HandsetRecords& hidInfos, const Text& Title, const Text& Name,
                                                 int32_t userStatus, int32_t functionBtnSelect) {
  IinitWithEmptyScreen();
  if (Title) addTitle(*Title);
  // Page 3 lies between the two list lines, which sets the single contact midway between the title
  // and the soft keys.
  addSkypeStatus(userStatus, 3, 0);
  if (Name) AddLineTextby(*Name, 3, 2, 10, kAlignLeft, 0, false);
  addFunctionButtonbyParameter(functionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawVMItemByParameter(const HandsetRecords& hidInfos, const Text& Title,
                                            const Text& VMItem1Name, int32_t VMItem1Status, const Text& VMItem2Name,
                                            int32_t VMItem2Status, int32_t functionBtnSelect) {
  IinitWithEmptyScreen();
  if (Title) addTitle(*Title);
  // Only kVoicemailUnplayed shows the icon; other status numbers write "empty.png", so a message
  // that has been played loses its mark.
  AddIcon(VMItem1Status == kVoicemailUnplayed ? "voicemail.png" : "empty.png", kFirstLinePage, 0);
  if (VMItem1Name) AddLineTextby(*VMItem1Name, kFirstLinePage, 2, 10, kAlignLeft, 0, false);
  AddIcon(VMItem2Status == kVoicemailUnplayed ? "voicemail.png" : "empty.png", kSecondLinePage, 0);
  if (VMItem2Name) {
    // As in drawListScreen(), the end line covers the full width, including the icon cell written
    // just before.
    if (*VMItem2Name == kListEnd)
      AddLineTextby(kListEndLine, kSecondLinePage, 0, kFullWidth, kAlignLeft, 0, false);
    else
      AddLineTextby(*VMItem2Name, kSecondLinePage, 2, 10, kAlignLeft, 0, false);
  }
  addFunctionButtonbyParameter(functionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawCallStatusByParameter(const HandsetRecords& hidInfos, const Text& CallerName,
                                                const Text& StatusString1, const Text& StatusString2,
                                                const Text& StatusString3, const Text& StatusString4,
                                                int32_t functionBtnSelect, bool Mute, bool Conference) {
  IinitWithEmptyScreen();
  if (CallerName) {
    // A short name is centred on page 6 and page 4 is blanked. A longer one is split by
    // addNickName() over the same two pages, so both branches write the same area.
    if (getStrCountNew(display::withoutControlCharacters(graphics::toUtf16(*CallerName)), 0) < kFullWidth) {
      AddLineTextby(*CallerName, kTopPage, 0, kFullWidth, kAlignCenter, 0, false);
      AddLineTextby(" ", kFirstLinePage, 0, kFullWidth, kAlignCenter, 0, false);
    } else {
      addNickName(*CallerName, kFullWidth, kTopPage, 0);
    }
  }
  // Pairs the texts with their pages, which are not in numeric order. Texts 3 and 4 share pages 6
  // and 4 with the name and are placed after it; text 2 shares page 0 with the soft-key labels,
  // which follow later. Callers should pass only texts whose lines are otherwise free. The array
  // holds pointers, so the strings are not copied.
  const std::array<std::pair<const Text*, int32_t>, 4> statuses{{{&StatusString1, kSecondLinePage},
                                                                 {&StatusString2, kButtonPage},
                                                                 {&StatusString3, kTopPage},
                                                                 {&StatusString4, kFirstLinePage}}};
  for (const auto& [text, page] : statuses)
    if (*text) AddLineTextby(**text, page, 0, kFullWidth, kAlignCenter, kStatusSize, false);
  // Placed after the status texts because outside a conference the icon goes on page 2, the line
  // of StatusString1. When not muted, no icon is written here.
  if (Mute) addMute(true, Conference);
  addFunctionButtonbyParameter(functionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawSkypeoutCallStatusByParameter(const HandsetRecords& hidInfos, const Text& CallerName,
                                                        const Text& Balance, const Text& Currency,
                                                        const Text& StatusString, int32_t functionBtnSelect, bool Mute,
                                                        bool Conference) {
  IinitWithEmptyScreen();
  if (CallerName) AddLineTextby(*CallerName, kFirstLinePage, 0, kFullWidth, kAlignLeft, 0, false);
  if (Balance) {
    // The balance is a number of hundredths.
    char text[64];
    // The text "1234" becomes 1234, then 12.34. Text that does not start with a number is read as
    // zero and shows 0.00.
    std::snprintf(text, sizeof text, "%1.2f", std::strtod(Balance->c_str(), nullptr) / 100.0);
    // Starts at cell 4, leaving cells 2 and 3 to the currency icon.
    AddLineTextby(text, kTopPage, 4, 8, kAlignLeft, 0, false);
  }
  if (Currency) {
    // Codes are matched exactly, capitals included: "EUR" gives "EUR.png". An unlisted code adds
    // no icon, and the balance stands alone.
    for (std::string_view code : kCurrencies)
      if (*Currency == code) {
        AddIcon(std::string(code) + ".png", kTopPage, 2);
        break;
      }
  }
  if (StatusString) AddLineTextby(*StatusString, kSecondLinePage, 0, kFullWidth, kAlignCenter, kStatusSize, false);
  if (Mute) addMute(true, Conference);
  addFunctionButtonbyParameter(functionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawVMPlayingByParameter(const HandsetRecords& hidInfos, int32_t functionBtnSelect) {
  IinitWithEmptyScreen();
  AddLineTextby(getResourceStringbyKey("PLAYVM"), kFirstLinePage, 0, kFullWidth, kAlignCenter, 0, false);
  addFunctionButtonbyParameter(functionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawMissedCallByParameter(const HandsetRecords& hidInfos, int32_t CallCount,
                                                int32_t functionBtnSelect) {
  IinitWithEmptyScreen();
  AddLineTextby(" ", kTopPage, 0, kFullWidth, kAlignCenter, 0, false);
  // The count and its caption use pages 5 and 3, keeping the usual distance of two pages but
  // sitting between the regular lines. The top line is blanked before them.
  AddLineTextby(std::to_string(CallCount), 5, 0, kFullWidth, kAlignCenter, 0, false);
  AddLineTextby(getResourceStringbyKey("MISSEDCALL"), 3, 0, kFullWidth, kAlignCenter, 0, false);
  addFunctionButtonbyParameter(functionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawMuteIcon(const HandsetRecords& hidInfos, bool MuteOn, bool Conference) {
  IinitWithEmptyScreen();
  // Passes the state on even when mute is off, so "empty.png" is sent to clear the icon. The call
  // screens, by contrast, add an icon only when muted.
  addMute(MuteOn, Conference);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawRecordMain(const HandsetRecords& hidInfos, const Text&, const Text& mainString,
                                     int32_t FunctionBtnSelect) {
  IinitWithEmptyScreen();
  // Without a main text the screen consists of its soft keys alone.
  if (mainString) AddLineTextby(*mainString, kFirstLinePage, 0, kFullWidth, kAlignCenter, 0, false);
  addFunctionButtonbyParameter(FunctionBtnSelect);
  drawToLCM(hidInfos);
}

void CustomLCMScreen::drawTovaCAPStart(const HandsetRecords& hidInfos, int32_t fontsize) {
  IinitWithEmptyScreen();
  // The size comes from the caller as a whole number and is converted because the text methods
  // take a float.
  AddLineTextby(getResourceStringbyKey("AP_START"), kSecondLinePage, 0, kFullWidth, kAlignCenter,
                static_cast<float>(fontsize), false);
  drawToLCM(hidInfos);
}

}  // namespace kite2
