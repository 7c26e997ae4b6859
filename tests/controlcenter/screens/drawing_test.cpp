// The drawing toolkit: mixed-font runs, the text factories, the canvas, the bundle data
// (icons, currency icons, item lists, string tables) and the language-dependent fonts.
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/VolumeScreen.h"
#include "platform/foundation/StringsFile.h"
#include "tests/controlcenter/screens/ScreensFixture.h"

// fontconfig loses a few bytes while it parses its configuration files; the leak checker of
// the sanitizer build is told to look past them (for every test of this program).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using namespace screens;
using namespace screens::test;
using graphics::Alignment;
using graphics::Colour;

namespace {

class DrawingTest : public ScreensTest {};

// One letter per UTF-16 unit: 'a' for the ASCII font, 'o' for the other one.
std::string fontsOf(const graphics::TextRun& run, const graphics::Font& ascii) {
  std::string letters;
  for (size_t i = 0; i < run.length(); ++i) letters += run.styleAt(i).font == ascii ? 'a' : 'o';
  return letters;
}

bool allWhite(const graphics::Image& image) { return image.darkPixelCount() == 0; }

}  // namespace

TEST_F(DrawingTest, EachUnitTakesTheFontOfItsEncodedLength) {
  const graphics::Font ascii = screenFont("Courier", 14);
  const graphics::Font other = screenFont("Apple LiGothic", 16);
  const std::pair<const char*, const char*> cases[] = {
      {"Hello 世", "aaaaaao"},
      {"é~", "oa"},
      {"a\U0001F600b", "aoob"},  // both halves of a surrogate pair take the other font
      {"", ""},
  };
  for (const auto& [text, fonts] : cases) {
    const auto run = createBoundedText(text, ascii, other, Colour::black, Colour::white, Alignment::left, 16);
    std::string expected = fonts;
    std::replace(expected.begin(), expected.end(), 'b', 'a');
    EXPECT_EQ(fontsOf(run, ascii), expected) << text;
  }
}

TEST_F(DrawingTest, FactoriesFixTheStylesOfTheScreenElements) {
  struct Case {
    graphics::TextRun (*factory)(std::string_view);
    const char* ascii;
    float asciiSize;
    const char* other;
    float otherSize;
    Colour foreground;
    Alignment alignment;
    float lineHeight;
  };
  const Case cases[] = {
      {createDialedNumbers, "Courier", 22, "Courier", 22, Colour::black, Alignment::left, 48},
      {createMarkedItem, "Courier", 14, "Apple LiGothic", 16, Colour::white, Alignment::left, 16},
      {createItem, "Courier", 14, "Apple LiGothic", 16, Colour::black, Alignment::left, 16},
      {createTitle, "Courier", 12, "Apple LiGothic", 12, Colour::black, Alignment::centred, 16},
      {createTime, "Courier", 14, "Courier", 14, Colour::black, Alignment::right, 16},
      {createUserName, "Courier", 14, "Apple LiGothic", 16, Colour::black, Alignment::centred, 32},
      {createRightHint, "Courier", 12, "Apple LiGothic", 12, Colour::black, Alignment::right, 16},
      {createLeftHint, "Courier", 12, "Apple LiGothic", 12, Colour::black, Alignment::left, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ascii << " " << c.asciiSize << " / " << c.other << " " << c.otherSize);
    const auto run = c.factory("A中");
    const graphics::TextStyle& latin = run.styleAt(0);
    const graphics::TextStyle& cjk = run.styleAt(1);
    EXPECT_EQ(latin.font, screenFont(c.ascii, c.asciiSize));
    EXPECT_EQ(cjk.font, screenFont(c.other, c.otherSize));
    EXPECT_EQ(latin.foreground, c.foreground);
    EXPECT_EQ(latin.background, c.foreground == Colour::black ? Colour::white : Colour::black);
    EXPECT_EQ(latin.paragraph, (graphics::ParagraphStyle{c.alignment, c.lineHeight}));
    EXPECT_EQ(cjk.paragraph, latin.paragraph);
  }
}

TEST_F(DrawingTest, CanvasTextAndBackgrounds) {
  const graphics::Image blank = createEmptyScreen();
  EXPECT_EQ(blank.width(), 96);
  EXPECT_EQ(blank.height(), 64);
  EXPECT_TRUE(allWhite(blank));

  graphics::Image image = createEmptyScreen();
  graphics::Canvas(image).drawText(createItem(""), kCurrentRow);
  EXPECT_TRUE(allWhite(image));

  // A marked item is white on black behind its glyphs only; the rest of its row stays white.
  graphics::Canvas(image).drawText(createMarkedItem("Ab"), kCurrentRow);
  EXPECT_GT(image.darkPixelCount(), 0);
  for (int y = 32; y < 48; ++y) {
    EXPECT_EQ(image.pixel(40, y), Colour::white) << y;
    EXPECT_EQ(image.pixel(95, y), Colour::white) << y;
  }
  EXPECT_EQ(image.pixel(0, 47), Colour::black);  // the background's top-left corner
}

TEST_F(DrawingTest, IconsAreSmallOneBitPictures) {
  using Getter = std::optional<graphics::Image> (*)();
  const std::pair<const char*, Getter> icons[] = {
      {"ringon", resources::ringonIcon},   {"ringoff", resources::ringoffIcon},
      {"voicemail", resources::voicemailIcon}, {"away", resources::awayIcon},
      {"dnd", resources::dndIcon},         {"invisible", resources::invisibleIcon},
      {"notAvailable", resources::notAvailableIcon}, {"offline", resources::offlineIcon},
      {"online", resources::onlineIcon},   {"skypeme", resources::skypemeIcon},
      {"skypeout", resources::skypeoutIcon}, {"select", resources::selectIcon},
      {"check", resources::checkIcon}};
  for (const auto& [name, getter] : icons) {
    const auto icon = getter();
    ASSERT_TRUE(icon) << name;
    EXPECT_LE(icon->height(), 16) << name;
    EXPECT_GT(icon->darkPixelCount(), 0) << name;
  }
  EXPECT_LE(resources::selectIcon()->width(), 8);
  EXPECT_LE(resources::checkIcon()->width(), 8);

  for (const char* code : {"BRL", "CHF", "EUR", "GBP", "HKD", "KRW", "NOK", "PLN", "SEK", "TWD", "USD"}) {
    const auto icon = resources::currencyIcon(std::string(code));
    ASSERT_TRUE(icon) << code;
    EXPECT_LE(icon->height(), 16) << code;
  }
  EXPECT_EQ(resources::currencyIcon(std::string("EUR"))->name(), "EUR.png");
  EXPECT_FALSE(resources::currencyIcon(std::string("eur")));
  EXPECT_FALSE(resources::currencyIcon(std::string("JPY")));
  EXPECT_FALSE(resources::currencyIcon(std::nullopt));

  // A missing picture gives none, and is looked for again later.
  resources::setBundle(foundation::Bundle(kavro::test::TestEnvironment::home()));
  EXPECT_FALSE(resources::currencyIcon(std::string("USD")));
}

TEST_F(DrawingTest, ItemListsAndTheirCursor) {
  const std::pair<std::vector<std::string>, size_t> lists[] = {
      {resources::menuItems(), 6},          {resources::callListSelectItems(), 4},
      {resources::settingItems(), 3},       {resources::statusSettingItems(), 8},
      {resources::toneSettingItems(), 3},   {resources::ringToneSettingItems(), 12},
      {resources::keyToneSettingItems(), 3}};
  for (const auto& [list, size] : lists) {
    ASSERT_EQ(list.size(), size);
    EXPECT_EQ(list.back(), "========");
    for (const std::string& entry : list) EXPECT_EQ(entry.find("IDS_"), std::string::npos) << entry;
  }
  EXPECT_EQ(resources::menuItems()[4], "Recorder");
  EXPECT_EQ(resources::keyToneSettingItems()[0], "On");

  const int menu = 6, keyTone = 3;
  EXPECT_EQ(itemListDown(4, menu), 0);
  EXPECT_EQ(itemListUp(0, menu), 4);
  EXPECT_EQ(itemListDown(1, keyTone), 0);
  EXPECT_EQ(itemListUp(0, keyTone), 1);
  EXPECT_EQ(itemListDown(0, keyTone), 1);
}

TEST_F(DrawingTest, BothStringTablesHaveEveryKey) {
  const std::filesystem::path root(KAVRO_SCREENS_RESOURCES);
  std::string error;
  const auto english = foundation::StringsFile::read(root / "en.lproj" / "Localizable.strings", &error);
  ASSERT_TRUE(english && error.empty()) << error;
  const auto chinese = foundation::StringsFile::read(root / "zh-Hant.lproj" / "Localizable.strings", &error);
  ASSERT_TRUE(chinese && error.empty()) << error;
  std::vector<std::string> englishKeys, chineseKeys;
  for (const auto& [key, text] : *english) englishKeys.push_back(key);
  for (const auto& [key, text] : *chinese) chineseKeys.push_back(key);
  EXPECT_EQ(englishKeys, chineseKeys);
  EXPECT_TRUE(english->count("IDS_KVH_SKYPE_UNAVAILABLE") && english->count("RECORDING_NOTICE"));
}

TEST_F(DrawingTest, LanguageFontsAreChosenOnceForTheProcess) {
  useLanguage("zh-Hant");
  EXPECT_EQ(resources::getUserLanguage(), "zh-Hant");
  EXPECT_EQ(resources::userNameFont(), screenFont("Apple LiGothic", 16));
  EXPECT_EQ(resources::itemFont(), screenFont("Apple LiGothic", 16));
  EXPECT_EQ(resources::timeFont(), screenFont("Courier", 14));
  useLanguage("en");
  EXPECT_EQ(resources::userNameFont(), screenFont("Apple LiGothic", 16));
  EXPECT_EQ(resources::hintFont(), screenFont("Apple LiGothic", 12));  // made now, the language was kept
}

TEST_F(DrawingTest, EnglishFontsAreCourier) {
  EXPECT_EQ(resources::userNameFont(), screenFont("Courier", 14));
  EXPECT_EQ(resources::titleFont(), screenFont("Courier", 12));
  EXPECT_EQ(resources::skypeoutDigitFont(), screenFont("Courier", 22));
}

TEST_F(DrawingTest, VolumeBars) {
  auto manager = makeManager();
  device->volume = 0.5f;
  expectGolden(VolumeScreen(*manager).getComposedImage(), "volume_four_bars");
}
