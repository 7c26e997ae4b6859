// The concrete screens of the older display handset as the handset receives and shows them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/console/display/DisplayFixture.h"

using namespace kite2;
using namespace kite2::test;
using Text = CustomLCMScreen::Text;

namespace {

std::string hex(const Report& report) {
  std::string out;
  // Room for a space, two hex digits and the terminating null, which is the longest piece written.
  // The first byte gets no space because `out` is still empty.
  char byte[4];
  for (uint8_t b : report) {
    std::snprintf(byte, sizeof byte, out.empty() ? "%02x" : " %02x", b);
    out += byte;
  }
  return out;
}

std::vector<std::string> hexReports(const std::vector<Report>& reports) {
  std::vector<std::string> out;
  for (const Report& r : reports) out.push_back(hex(r));
  return out;
}

// Whether any pixel of a box (columns [left, right), rows [top, bottom) from the top) is dark.
bool anyDark(const graphics::Image& image, int left, int right, int top, int bottom) {
  // Takes pixels, not cells or lines, and the right and bottom edges are left out: 40 to 56 covers
  // cells 5 and 6. A box with no width or height gives false.
  for (int c = left; c < right; ++c)
    for (int r = top; r < bottom; ++r)
      if (image.isDark(c, r)) return true;
  return false;
}

}  // namespace

// --- what goes over the wire ---

TEST_F(DisplayTest, AScreenOfASCIITextIsSentAsTextCommands) {
  // The checksum is the exclusive or of the command byte, page, column, count and characters; the
  // index bytes are left out. For the second line, b0 ^ 02 ^ 00 ^ 0c is be, and the twelve spaces
  // cancel out. The last byte of each report is a running index, here 03 to 06, so a report sent
  // before this screen would shift all the expected bytes at that place.
  screen().drawNickName(records, "Alice", 0, 0);
  drain();
  // "   Alice    " at page 4 and twelve spaces at page 2, column 0: the head carries the command,
  // page, column, count and the first characters; the follow-on the rest and the checksum.
  const std::vector<std::string> expected{
      "00 00 b0 d0 00 00 00 04 00 0c 20 20 20 41 6c 03",
      "00 00 ff df 00 00 00 69 63 65 20 20 20 20 da 04",
      "00 00 b0 d0 00 00 00 02 00 0c 20 20 20 20 20 05",
      "00 00 ff df 00 00 00 20 20 20 20 20 20 20 be 06",
  };
  EXPECT_EQ(hexReports(screenReports()), expected);
  // textLine drops trailing blanks, so the four spaces that pad the name on the right are not seen
  // here although they were sent.
  EXPECT_EQ(handset->display().textLine(4), "   Alice");
  EXPECT_EQ(handset->counters().checksumErrors, 0);
}

TEST_F(DisplayTest, AScreenWithChineseTextSendsItsCharactersAsBitmapCells) {
  // The character takes two cells, so centring leaves five blanks on each side. Text columns count
  // pixels and image columns count cells: the character starts at cell 5, and the text after it at
  // (5 + 2) * 8 = 56, sent as 38 hex.
  screen().drawNickName(records, "\u738b", 0, 0);
  drain();
  // Five spaces as text; the character rendered into cells 5 and 6, each a head (page 4 << 5 |
  // cell, then eight column bytes, index 0xD0 | n) and a follow-on (eight more bytes, the
  // checksum, index 0xA0 | n); five spaces as text from column 56; the blank second line.
  const std::vector<std::string> expected{
      "00 00 b0 d0 00 00 00 04 00 05 20 20 20 20 20 03",
      "00 00 ff df 00 00 00 91 00 00 00 00 00 00 00 04",
      "00 00 85 d0 00 00 00 ff ff fb ff fb bf fb be d5",
      "00 00 fb df 00 00 00 be fb be fb be 03 80 46 a6",
      "00 00 86 d0 00 00 00 fb be fb be fb be fb bc d7",
      "00 00 fb df 00 00 00 3e f3 bf fb ff ff ff 09 a8",
      "00 00 b0 d0 00 00 00 04 38 05 20 20 20 20 20 09",
      "00 00 ff df 00 00 00 a9 00 00 00 00 00 00 00 0a",
      "00 00 b0 d0 00 00 00 02 00 0c 20 20 20 20 20 0b",
      "00 00 ff df 00 00 00 20 20 20 20 20 20 20 be 0c",
  };
  // A bitmap follow-on carries its first column byte in the third position, ahead of the other
  // seven. The checksum is the exclusive or of the head's page and cell byte and all sixteen
  // column bytes: 46 for cell 5. Those column bytes are the rendered glyph itself, so a different
  // font or rendering changes them and the checksum.
  EXPECT_EQ(hexReports(screenReports()), expected);
  EXPECT_EQ(handset->counters().checksumErrors, 0);
  EXPECT_EQ(handset->counters().indexErrors, 0);
  EXPECT_EQ(handset->display().textCell(4, 0), ' ');
  // The cells show the character: dark pixels in cells 5 and 6 of the line at pages 4 and 5.
  EXPECT_TRUE(anyDark(handset->display().image(), 40, 56, 16, 32));
  // Columns 0 to 39 are the five blanks sent as text before the character.
  EXPECT_FALSE(anyDark(handset->display().image(), 0, 40, 16, 32));
}

// --- what the screens put where ---

TEST_F(DisplayTest, TheLoggedOutAndLoggedInScreensPlaceTheirLines) {
  // Logging out comes first so that "Disconnected" is on the second line when the login screen is
  // drawn. Without it, the later check for an empty line would have nothing to show.
  screen().drawScreenOnLogout(records, 0);
  drain();
  // This holds the display as it was when read, so it is fetched again after each later drain.
  auto display = handset->display();
  EXPECT_EQ(display.textLine(6), "       09:00");  // the ring icon's cells, five blanks, the clock
  EXPECT_EQ(display.textLine(4), "   Skype");
  EXPECT_EQ(display.textLine(2), "Disconnected");

  struct Case {
    const char* name;
    const char* line;
  };
  // Ten characters leave two free cells, one of them in front. Fifteen do not fit, so centring is
  // given up and the first twelve are kept.
  for (const Case c : {Case{"Abcdefghij", " Abcdefghij"},             // centred
                       Case{"Abcdefghijklmno", "Abcdefghijkl"}}) {  // left aligned, cut to the line
    screen().drawScreenOnLogin(records, 1, c.name, 0);
    drain();
    display = handset->display();
    EXPECT_EQ(display.textLine(4), c.line);
    EXPECT_EQ(display.textLine(2), "");  // the login screen clears the second line
  }
}

TEST_F(DisplayTest, ABlankSoftKeyLabelStillOverwritesItsHalfOfTheLine) {
  auto s = screen();
  s.drawFunctionButtonbyParameter(records, kAnswerReject);
  drain();
  // Asserted as a precondition: if the left label had never been drawn, the check after the blank
  // label would pass without proving anything.
  ASSERT_TRUE(anyDark(handset->display().image(), 0, 48, 48, 64));
  s.drawFunctionButtonbyParameter(records, kBlankEnd);
  drain();
  EXPECT_FALSE(anyDark(handset->display().image(), 0, 48, 48, 64));
  // The right half still needs a label, which shows that the left half was blanked by its own
  // label and not by clearing the whole line.
  EXPECT_TRUE(anyDark(handset->display().image(), 48, 96, 48, 64));
}

TEST_F(DisplayTest, TheSkypeOutBalanceIsInHundredthsAndOnlyKnownCurrenciesHaveAnIcon) {
  auto s = screen();
  // The balance is text without a decimal point: "1234" becomes 12.34, and "5" is padded to 0.05.
  // The currency icon belongs in columns 16 to 31 of the top line, cells 2 and 3, which stay blank
  // for a code without an icon.
  s.drawSkypeoutCallStatusByParameter(records, "+15551234", "1234", "XYZ", std::nullopt, 0, false, false);
  drain();
  EXPECT_EQ(handset->display().textLine(6), "    12.34");
  EXPECT_FALSE(anyDark(handset->display().image(), 16, 32, 0, 16));
  s.drawSkypeoutCallStatusByParameter(records, std::nullopt, "5", "HKD", std::nullopt, 0, false, false);
  drain();
  EXPECT_EQ(handset->display().textLine(6), "    0.05");
  EXPECT_TRUE(anyDark(handset->display().image(), 16, 32, 0, 16));
}

// A missing text is not the same as a blank one: a blank overwrites its cells, while a missing one
// sends no report, so whatever the handset shows there stays.
TEST_F(DisplayTest, AMissingTextDrawsNothingAtAll) {
  auto s = screen();
  s.drawAddLineTextby(records, std::nullopt, 4, 0, 12, kAlignLeft, 0, false);
  s.drawAddLineText1by(records, std::nullopt, 4, 0, 12, kAlignLeft, 0, false, true);
  s.drawNickName(records, std::nullopt, 0, 0);
  drain();
  EXPECT_TRUE(screenReports().empty());
  // In a larger screen only the missing parts are left out and the rest is still sent. The end
  // marker is passed as ten equals signs and shown as twelve, the full width of the line.
  s.drawMenubyParameter(records, std::nullopt, 3, std::nullopt, false, "==========", false, 0);
  drain();
  EXPECT_EQ(handset->display().textLine(2), "============");
  EXPECT_EQ(handset->display().textLine(6), "");
}

TEST(CustomLCMScreenTest, StatusNumbersChooseTheirIcons) {
  CustomLCMScreen s(consoleBundle());
  // Builds one icon on an emptied screen and returns its column bytes, so that a status and a file
  // name can be compared by the picture they produce.
  const auto iconBytes = [&](const std::function<void()>& add) {
    s.IinitWithEmptyScreen();
    add();
    // EXPECT is used because the fatal ASSERT form only compiles in functions that return void,
    // and this lambda returns a value.
    EXPECT_EQ(s.getCommandItemCount(), 1u);
    const NSCommandItem& item = s.getCommandItembyIndex(0);
    // The bytes are copied out because `item` refers into the screen, which the next call empties.
    return std::vector<uint8_t>(item.commandData(), item.commandData() + item.commandCountOfChar());
  };
  // Statuses 1 to 6 and 8 have icons of their own. The others tried here, 0, the gap at 7, 99 and
  // -1, all give the offline icon.
  const std::pair<int32_t, const char*> cases[] = {
      {1, "skype_status_online.png"}, {2, "skype_status_skypeme.png"},  {3, "skype_status_away.png"},
      {4, "skype_status_not_av.png"}, {5, "skype_status_dnd.png"},      {6, "skype_status_invisible.png"},
      {8, "skypeout.png"},            {0, "skype_status_offline.png"},  {7, "skype_status_offline.png"},
      {99, "skype_status_offline.png"}, {-1, "skype_status_offline.png"},
  };
  for (const auto& [status, file] : cases)
    EXPECT_EQ(iconBytes([&] { s.addSkypeStatus(status, 2, 0); }), iconBytes([&] { s.AddIcon(file, 2, 0); }))
        << status;
}

TEST(CustomLCMScreenTest, WordsComeFromTheStringTableInTheUsersLanguage) {
  // The language is chosen before each screen is built. The test ends on English, after which both
  // lookups must give the English words.
  useLanguage("zh-Hant");
  CustomLCMScreen chinese(consoleBundle());
  EXPECT_EQ(chinese.getResourceStringbyKey("CURRENT_LANGUAGE"), "CHT");
  EXPECT_EQ(chinese.getResourceStringbyKey("LCM_BACK"), "\u8fd4\u56de");
  // A key that is not in the table comes back unchanged, so a missing entry shows up as its key on
  // the display.
  EXPECT_EQ(chinese.getResourceStringbyKey("NO_SUCH_KEY"), "NO_SUCH_KEY");
  useLanguage("en");
  CustomLCMScreen english(consoleBundle());
  EXPECT_EQ(english.getResourceStringbyKey("CURRENT_LANGUAGE"), "ENG");
  EXPECT_EQ(english.getResourceStringbyKey("LCM_BACK"), "Back");
}

// --- every screen, as the handset shows it ---

namespace {

struct ScreenCase {
  // Becomes part of both the test name and the golden image name. GoogleTest accepts only letters,
  // digits and underscores in the former, and the name must be unique in the table.
  const char* name;
  // Draws the screen with the given records. The flag picks the texts passed in; the words the
  // screen looks up itself follow the language it was built with, so the two have to agree.
  std::function<void(CustomLCMScreen&, const HandsetRecords&, bool chinese)> draw;
};

// Texts the screen handlers would pass, in the screen's language.
const char* t(bool chinese, const char* english, const char* traditional) { return chinese ? traditional : english; }

const std::vector<ScreenCase>& screenCases() {
  // Built once on the first call, so it is ready whether the parameter generator or a test body
  // asks first, and references to its entries stay valid. Each entry added here makes one test and
  // one golden image per language.
  static const std::vector<ScreenCase> cases{
      {"logout", [](CustomLCMScreen& s, const HandsetRecords& r, bool) { s.drawScreenOnLogout(r, 0); }},
      {"logout_silent", [](CustomLCMScreen& s, const HandsetRecords& r, bool) { s.drawScreenOnLogout(r, 10); }},
      {"login", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawScreenOnLogin(r, 1, t(c, "Alice Chen", "\u9673\u5c0f\u7f8e"), 0);
       }},
      {"vm_status", [](CustomLCMScreen& s, const HandsetRecords& r, bool) { s.drawVMStatus(r, 2); }},
      {"time", [](CustomLCMScreen& s, const HandsetRecords& r, bool) { s.drawTime(r); }},
      {"nickname", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawNickName(r, t(c, "Bob", "\u738b\u5927\u660e"), 0, 0);
       }},
      {"buttons_answer", [](CustomLCMScreen& s, const HandsetRecords& r, bool) {
         s.drawFunctionButtonbyParameter(r, kAnswerReject);
       }},
      {"add_line", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawAddLineTextby(r, t(c, "Hello", "\u4f60\u597d"), 4, 0, 12, kAlignCenter, 0, true);
       }},
      {"add_line_by_image", [](CustomLCMScreen& s, const HandsetRecords& r, bool) {
         s.drawAddLineText1by(r, "Hi 5", 2, 0, 12, kAlignLeft, 0, false, true);
       }},
      {"menu", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawMenubyParameter(r, t(c, "Menu", "\u9078\u55ae"), 1, t(c, "Call log", "\u901a\u8a71\u7d00\u9304"), true,
                               t(c, "Contacts", "\u806f\u7d61\u4eba"), false, kSelectBack);
       }},
      {"menu_end", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         // The second item is the end marker, so this is the menu as it looks on its last entry.
         s.drawMenubyParameter(r, t(c, "Menu", "\u9078\u55ae"), 1, t(c, "Settings", "\u8a2d\u5b9a"), false,
                               "==========", false, kSelectBack);
       }},
      {"setting", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawSettingbyParameter(r, t(c, "Ring", "\u9234\u8072"), 2, t(c, "Style 1", "\u6a23\u5f0f 1"), false,
                                  t(c, "Silent", "\u975c\u97f3"), true, kSelectBack);
       }},
      {"detail", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawDetailScreenbyParameter(r, t(c, "Alice Chen", "\u9673\u5c0f\u7f8e"), "alice.chen", 3, kCallBack);
       }},
      {"call_info", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawCallInfoByParameter(r, t(c, "Missed", "\u672a\u63a5"), t(c, "Alexandra Montgomery", "\u6b50\u967d\u5c0f\u7f8e"),
                                   7, 3, kDetailBack);
       }},
      {"contact", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawContactItemByParameter(r, t(c, "Contacts", "\u806f\u7d61\u4eba"), t(c, "Bob", "\u738b\u5927\u660e"), 1,
                                      kCallBack);
       }},
      {"vm_item", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         // Status 2 has a visible icon and 5 the blank one, so a single image covers both.
         s.drawVMItemByParameter(r, t(c, "Voicemail", "\u8a9e\u97f3\u4fe1\u7bb1"), t(c, "Alice", "\u9673\u5c0f\u7f8e"), 2,
                                 t(c, "Bob", "\u738b\u5927\u660e"), 5, kPlayBack);
       }},
      {"vm_item_end", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawVMItemByParameter(r, std::nullopt, t(c, "Alice", "\u9673\u5c0f\u7f8e"), 4, "==========", 0, kPlayBack);
       }},
      {"call_status", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawCallStatusByParameter(r, t(c, "Alice", "\u9673\u5c0f\u7f8e"), t(c, "Calling", "\u64a5\u865f\u4e2d"),
                                     std::nullopt, std::nullopt, std::nullopt, kBlankEnd, false, false);
       }},
      {"call_status_long_name_muted", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         // Too long for the line in both languages: 20 Latin characters take 20 cells, and 8
         // Chinese characters take 16, against the 12 available.
         s.drawCallStatusByParameter(r, t(c, "Alexandra Montgomery", "\u6b50\u967d\u5c0f\u7f8e\u6b50\u967d\u5c0f\u7f8e"),
                                     "00:01:23", std::nullopt, std::nullopt, std::nullopt, kHoldEnd, true, false);
       }},
      {"conference_muted", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawCallStatusByParameter(r, std::nullopt, "00:12:05", std::nullopt, t(c, "Conference", "\u6703\u8b70"),
                                     std::nullopt, kHoldEnd, true, true);
       }},
      {"skypeout", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         // The number has 13 characters, one more than a line holds.
         s.drawSkypeoutCallStatusByParameter(r, "+886212345678", "1234", "HKD", t(c, "Calling", "\u64a5\u865f\u4e2d"),
                                             kBlankEnd, false, false);
       }},
      {"vm_playing", [](CustomLCMScreen& s, const HandsetRecords& r, bool) { s.drawVMPlayingByParameter(r, kBlankBack); }},
      {"missed_calls", [](CustomLCMScreen& s, const HandsetRecords& r, bool) {
         s.drawMissedCallByParameter(r, 3, kDetailBack);
       }},
      {"mute_icon", [](CustomLCMScreen& s, const HandsetRecords& r, bool) { s.drawMuteIcon(r, true, false); }},
      {"record_main", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         s.drawRecordMain(r, std::nullopt, t(c, "Recording", "\u9304\u97f3\u4e2d"), kPauseStop);
       }},
      {"record_paused", [](CustomLCMScreen& s, const HandsetRecords& r, bool c) {
         // The same draw call as for recording, with a different status text and pair of soft
         // keys.
         s.drawRecordMain(r, std::nullopt, t(c, "Paused", "\u5df2\u66ab\u505c"), kResumeStop);
       }},
      {"tovacap_start", [](CustomLCMScreen& s, const HandsetRecords& r, bool) { s.drawTovaCAPStart(r, 12); }},
  };
  return cases;
}

struct GoldenParam {
  // An index into screenCases() rather than the entry itself, so the test body and the name
  // generator both look the entry up from it.
  size_t screen;
  const char* language;
};

std::vector<GoldenParam> goldenParams() {
  std::vector<GoldenParam> params;
  // All the screens in English come first, then the same screens in Chinese.
  for (const char* language : {"en", "zh-Hant"})
    for (size_t i = 0; i < screenCases().size(); ++i) params.push_back({i, language});
  return params;
}

}  // namespace

// DisplayTest supplies the handset, records and screens, and WithParamInterface adds GetParam,
// which a plain fixture does not have.
class ScreenGoldenTest : public DisplayTest, public testing::WithParamInterface<GoldenParam> {};

TEST_P(ScreenGoldenTest, TheHandsetShowsTheScreen) {
  const ScreenCase& c = screenCases()[GetParam().screen];
  const std::string language = GetParam().language;
  // The language goes to the screen before drawing, and the flag on the next line comes from the
  // same string, so the looked-up words and the passed texts match.
  auto s = screen(language);
  c.draw(s, records, language != "en");
  drain();
  EXPECT_EQ(s.getCommandItemCount(), 0u);  // the send empties the screen
  // Checked ahead of the image so that reports the handset refused are named as such, instead of
  // showing up only as a difference in pixels.
  EXPECT_EQ(handset->counters().checksumErrors, 0);
  EXPECT_EQ(handset->counters().indexErrors, 0);
  // The image name keeps the language as written, so "logout" in Chinese is compared with
  // "logout_zh-Hant".
  expectGolden(handset->display().image(), std::string(c.name) + "_" + language);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenGoldenTest, testing::ValuesIn(goldenParams()),
                         [](const testing::TestParamInfo<GoldenParam>& info) {
                           // The hyphen of "zh-Hant" is not allowed in a GoogleTest name, so the
                           // test is called "logout_zh_Hant" while its golden image keeps the
                           // hyphen.
                           return std::string(screenCases()[info.param.screen].name) + "_" +
                                  (std::string(info.param.language) == "en" ? "en" : "zh_Hant");
                         });
