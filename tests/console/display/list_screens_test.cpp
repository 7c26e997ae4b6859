// The list screens drawn from a list given to them, as the handset shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/display/ListScreens.h"
#include "tests/console/display/DisplayFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

// Rows of the display lines from the top: line 3 (pages 6 and 7) rows 0-15, line 2 rows 16-31,
// line 1 rows 32-47, line 0 (the soft keys) rows 48-63.
int topRowOfLine(int line) { return 16 * (3 - line); }

bool anyDarkIn(const graphics::Image& image, int line, int firstCell, int cells) {
  for (int c = 8 * firstCell; c < 8 * (firstCell + cells); ++c)
    for (int r = topRowOfLine(line); r < topRowOfLine(line) + 16; ++r)
      if (image.isDark(c, r)) return true;
  return false;
}

// Also the expected result of initArrayforMenuItem in English, so its wording and order must agree
// with the string table. Index 4 is the last entry.
const std::vector<std::string> kMenu{"Call list", "Contacts", "Voicemail", "Settings", "Recorder"};

}  // namespace

class ListScreensTest : public DisplayTest {
 protected:
  // The language is set before the screens are built, so a test that changes `language` calls
  // lists() again to draw in the new one.
  ListScreens lists() {
    useLanguage(language);
    return ListScreens(consoleBundle());
  }
  std::string language = "en";
};

// Entry 4 of five has no successor, so the second list line, at page 2, gets twelve equals signs
// in place of a next entry.
TEST_F(ListScreensTest, TheLastEntryIsFollowedByTheEndMarker) {
  auto l = lists();
  l.checkTempArrayIdxandDrawItem(records, kMenu, 4, std::string("Menu"), kSelectBack, true);
  drain();
  expectGolden(handset->display().image(), "list_menu_last_en");
  EXPECT_EQ(handset->display().textLine(2), "============");

  l.checkTempArrayIdxandDrawItem(records, {"Only"}, 0, std::nullopt, kSelectBack, false);
  drain();
  EXPECT_EQ(handset->display().textLine(2), "============");
  EXPECT_TRUE(anyDarkIn(handset->display().image(), 2, 2, 4));   // the entry's label
  EXPECT_TRUE(anyDarkIn(handset->display().image(), 3, 0, 12));  // no title: line 3 was kept
}

TEST_F(ListScreensTest, AnEmptyListOrAnIndexBeyondItShowsTheNoInformationScreen) {
  for (const char* lang : {"en", "zh-Hant"}) {
    language = lang;
    auto l = lists();
    // Something on every line first: the no-information screen clears the list lines.
    l.checkTempArrayIdxandDrawItem(records, kMenu, 0, std::string("Menu"), kSelectBack, false);
    drain();
    l.checkCallTempArrayIdxandDrawItem(records, {}, 0, std::string(language == "en" ? "Missed" : "\u672a\u63a5"),
                                       kDetailBack, true);
    drain();
    expectGolden(handset->display().image(), "list_no_info_" + language);
  }
  language = "en";
  auto l = lists();
  // Index 1 in a list of one is the first index out of range. The text sits at page 3, between the
  // two list lines, and its 8 characters are centred in 12 cells, which gives the two leading
  // blanks.
  l.checkContactItemIdxandDrawItem(records, {{"Bob", 1}}, 1, std::nullopt, kCallBack);
  drain();
  EXPECT_EQ(handset->display().textLine(3), "  No items");
}

TEST_F(ListScreensTest, CheckMarksFollowTheStoredSetting) {
  auto l = lists();
  // The key tone page: a mark on "Off" for volume 0, none for 1, on "On" for 2.
  struct Case {
    int volume;
    bool first, second;
  };
  // Each case is drawn over the one before it. Volume 1 therefore also shows that the mark left on
  // "Off" by volume 0 is wiped, not just left undrawn.
  for (const Case c : {Case{0, true, false}, Case{1, false, false}, Case{2, false, true}}) {
    l.checkKeyToneItemIdxandDrawItem(records, "Off", "On", 1, c.volume, std::string("Key tone"), kSelectBack);
    drain();
    EXPECT_EQ(anyDarkIn(handset->display().image(), 2, 0, 2), c.first) << c.volume;
    EXPECT_EQ(anyDarkIn(handset->display().image(), 1, 0, 2), c.second) << c.volume;
  }
  // The ring tones: eleven entries; silent (10) is the last, its mark on the first line.
  std::vector<std::string> tones;
  // Tones 1 to 10 take indexes 0 to 9, which leaves index 10 for "Silent".
  for (int i = 1; i <= 10; ++i) tones.push_back("Tone #" + std::to_string(i));
  tones.push_back("Silent");
  l.checkRingToneItemIdxandDrawItem(records, tones, 10, 10, std::string("Ring tone"), kSelectBack);
  drain();
  EXPECT_TRUE(anyDarkIn(handset->display().image(), 2, 0, 2));
  EXPECT_EQ(handset->display().textLine(2), "============");
  // The status list: the mark on the second line when the current status is the next entry.
  l.checkSkypeStatusItemIdxandDrawItem(records, {"Offline", "Online", "Skype Me"}, 0, 1, std::string("My status"),
                                       kSelectBack);
  drain();
  EXPECT_FALSE(anyDarkIn(handset->display().image(), 2, 0, 2));
  EXPECT_TRUE(anyDarkIn(handset->display().image(), 1, 0, 2));
}

TEST_F(ListScreensTest, VoicemailsShowTheirIconsAndCallsTheirNumber) {
  auto l = lists();
  // The number in each entry is the voicemail's status: 5 gives the blank icon and 2 a visible
  // one.
  l.checkVMItemIdxandDrawItem(records, {{"Alice", 5}, {"Bob", 2}}, 0, std::string("Voicemail"), kPlayBack);
  drain();
  EXPECT_FALSE(anyDarkIn(handset->display().image(), 2, 0, 2));  // played: the blank icon
  EXPECT_TRUE(anyDarkIn(handset->display().image(), 1, 0, 2));   // not yet played
  l.checkVMItemIdxandDrawItem(records, {{"Alice", 5}, {"Bob", 2}}, 1, std::string("Voicemail"), kPlayBack);
  drain();
  EXPECT_EQ(handset->display().textLine(2), "============");
  expectGolden(handset->display().image(), "list_voicemail_last_en");

  // The entry at index 1 is shown by its position counted from one, in two digits, with the number
  // straight after it: "02" and nine characters fill 11 of the 12 cells.
  l.checkCallTempArrayIdxandDrawItem(records, {{"Alice", 1}, {"+15551234", 8}}, 1, std::string("Dialed"),
                                     kDetailBack, false);
  drain();
  EXPECT_EQ(handset->display().textCell(4, 0), '0');
  EXPECT_EQ(handset->display().textCell(4, 1), '2');
  EXPECT_EQ(handset->display().textLine(4), "02+15551234");
}

TEST_F(ListScreensTest, SkypeOutDigitsAreLargeDigitsEightToARow) {
  auto l = lists();
  const std::string number = "+123456789";
  // The number grows by one character with each draw. The first eight characters, "+1234567", fill
  // row 0, so '8' and '9' land in cells 0 and 1 of row 1.
  for (size_t n = 1; n <= number.size(); ++n) l.drawSkypeOutNumber(records, number.substr(0, n));
  drain();
  const auto display = handset->display();
  EXPECT_EQ(display.bigDigit(0, 0), '+');
  EXPECT_EQ(display.bigDigit(0, 7), '7');
  EXPECT_EQ(display.bigDigit(1, 0), '8');
  EXPECT_EQ(display.bigDigit(1, 1), '9');
  EXPECT_TRUE(anyDarkIn(display.image(), 0, 0, 12));  // the call and clear soft keys

  struct Key {
    uint8_t code;
    char character;
  };
  // The digit keys are 0xB0 plus the digit, so 0xB9 gives '9'. The codes for '*', '#' and '+'
  // follow no such sum and need their own mapping, while 0x41 comes back unchanged as 'A'.
  for (const Key k : {Key{0xB0, '0'}, Key{0xB9, '9'}, Key{0xBA, '*'}, Key{0xBB, '#'}, Key{0xC3, '+'}, Key{0x41, 'A'}})
    EXPECT_EQ(ListScreens::skypeOutCharacter(k.code), k.character) << int(k.code);
}

TEST(ListScreensSearchTest, ALetterJumpsToTheFirstMatchingContact) {
  const std::vector<ListScreens::Contact> contacts{
      {"alice", "alice"}, {"Bob", "bob.b"}, {"bea", "bea"}, {"\u738b\u5927\u660e", "wang"}, {"Carl", "+15551234"}};
  struct Case {
    char letter;
    std::optional<size_t> index;
  };
  // Case is ignored and list order decides: 'b' finds "Bob" at 1, not the later "bea". '*' finds
  // the name that starts with no Latin letter, and '+' finds Carl through the second field,
  // "+15551234".
  for (const Case c : {Case{'b', 1}, Case{'B', 1}, Case{'a', 0}, Case{'*', 3}, Case{'+', 4}, Case{'z', std::nullopt},
                       Case{'C', 4}})
    EXPECT_EQ(ListScreens::searchContactListByChar(contacts, c.letter), c.index) << c.letter;
  EXPECT_EQ(ListScreens::searchContactListByChar({}, 'a'), std::nullopt);
}

TEST(ListScreensListTest, TheWorkingListsInTheirOrder) {
  useLanguage("en");
  ListScreens l(consoleBundle());
  EXPECT_EQ(l.initArrayforMenuItem(), kMenu);
  EXPECT_EQ(l.initArrayforCallList(), (std::vector<std::string>{"Dialed", "Missed", "Received"}));
  // The entry for all contacts is put ahead of the groups passed in.
  EXPECT_EQ(l.initArrayforContactGroupList({"Family"}), (std::vector<std::string>{"All Contacts", "Family"}));
  EXPECT_EQ(l.initArrayforSettingSkypeStatusItem().size(), 7u);
  EXPECT_EQ(l.initArrayforSettingSkypeStatusItem()[1], "Online");
  const auto tones = l.initArrayforSettingRingToneItem();
  ASSERT_EQ(tones.size(), 11u);
  EXPECT_EQ(tones[0], "Tone #1");
  EXPECT_EQ(tones[9], "Tone #10");
  EXPECT_EQ(tones[10], "Silent");
  EXPECT_EQ(l.initArrayforSettingKeyToneItem(), (std::vector<std::string>{"Off", "On"}));

  // Played A, unplayed B, played C, unplayed D: D, B, A, C.
  const std::vector<ListScreens::Entry> voicemails{{"A", 3}, {"B", 2}, {"C", 3}, {"D", 2}};
  std::string order;
  // Entries the predicate accepts come first, in reverse of their input order, and the others
  // follow in input order. Keeping the input order in both halves would give "BDAC".
  for (const auto& v : ListScreens::initArrayforVMItem(voicemails, [](const auto& v) { return v.status == 2; }))
    order += v.name;
  EXPECT_EQ(order, "DBAC");
}

TEST_F(ListScreensTest, TheIdleScreenFollowsTheSkypeConnection) {
  auto l = lists();
  l.drawMainScreen(records, false, "Alice", "alice", 0, 1);
  drain();
  EXPECT_EQ(handset->display().textLine(2), "Disconnected");
  // An empty display name falls back to the second name. Its 10 characters are centred with one
  // blank in front, and the empty line at page 2 shows that "Disconnected" was erased.
  l.drawMainScreen(records, true, "", "alice.chen", 0, 1);
  drain();
  EXPECT_EQ(handset->display().textLine(4), " alice.chen");
  EXPECT_EQ(handset->display().textLine(2), "");
  EXPECT_TRUE(anyDarkIn(handset->display().image(), 3, 2, 2));  // the voicemail icon

  int queried = 0;
  // Index 2 is shown as "03", counted from one. The callback must run exactly once for a draw.
  l.checkCallTempArrayIdxandDrawDetailItem(records, std::string("Alice"), std::string("alice"), 2, kCallBack,
                                           [&] { ++queried; });
  drain();
  EXPECT_EQ(queried, 1);
  EXPECT_EQ(handset->display().textLine(6), "03Alice");
  EXPECT_EQ(handset->display().textLine(4), "  alice");
}
