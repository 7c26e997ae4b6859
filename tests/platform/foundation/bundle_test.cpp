/*
 * Checks bundle lookup and the parser for .strings tables. The fixture writes a small application
 * bundle into the test home, with English and Traditional Chinese folders, and the tests read it
 * back through Bundle while switching language with the LANG variable. The Chinese side is
 * deliberately less complete than the English one, which brings out the fallback. The parser tests
 * need no files and work on text in memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace foundation;

namespace {

// Creates missing parent folders first, since an output stream does not, and replaces a file that
// is already there. Binary mode keeps the bytes as given, which the UTF-16 table needs.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// UTF-16 little-endian with its byte-order mark, as string tables are often saved.
std::string utf16le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  // Low byte first: U+975C becomes 5C 97, and an ASCII letter such as M becomes 4D 00. The zero
  // bytes survive because std::string carries its length.
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

class BundleTest : public testing::Test {
 protected:
  void SetUp() override {
    // These variables take precedence over LANG, so one inherited from the developer's shell would
    // decide the language in its place.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    setenv("LANG", "en_US.UTF-8", 1);
    const fs::path contents = m_path / "Contents";
    ASSERT_TRUE(PropertyList::write(contents / "Info.plist",
                                    Dictionary{{"CFBundleIdentifier", "com.kavro.Probe"},
                                               {"CFBundleName", "Probe"},
                                               {"settingVersion", 3}}));
    put(contents / "MacOS/Probe", "");
    put(contents / "Resources/ring.wav", "RIFF");
    put(contents / "Resources/tones/key.wav", "RIFF");
    // The flag exists only in the language folders, so finding it at all requires the localized
    // lookup.
    put(contents / "Resources/en.lproj/flag.png", "en");
    put(contents / "Resources/zh-Hant.lproj/flag.png", "zh");
    put(contents / "Resources/en.lproj/Localizable.strings",
        "/* Recording */\n\"RECORDING_NOTICE\" = \"This call is being recorded.\";\n"
        "\"MUTE\" = \"Mute\";\n// only in English\n\"READY\" = \"Ready\";\n");
    // Has no READY entry, and this folder has no MainMenu table, giving one missing key and one
    // missing table to fall back from.
    put(contents / "Resources/zh-Hant.lproj/Localizable.strings",
        utf16le(u"\"RECORDING_NOTICE\" = \"\u672c\u901a\u8a71\u6b63\u5728\u9304\u97f3\u3002\";\n\"MUTE\" = \"\u975c\u97f3\";\n"));
    put(contents / "Resources/en.lproj/MainMenu.strings", "\"SKYPEAVAILABLE\" = \"Skype is available\";");
  }

  const fs::path m_path = kavro::test::TestEnvironment::home() / "root/Applications/Probe.app";
};

}  // namespace

TEST_F(BundleTest, InfoDictionaryAndFolders) {
  // Looks the bundle up by application name; the path check below ties the result to the folder
  // the fixture wrote.
  const Bundle bundle(Paths::applicationBundle("Probe"));
  EXPECT_TRUE(bundle.exists());
  EXPECT_EQ(bundle.bundlePath(), m_path);
  EXPECT_EQ(bundle.bundleIdentifier(), "com.kavro.Probe");
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("settingVersion").integerValue(), 3);
  EXPECT_TRUE(bundle.objectForInfoDictionaryKey("absent").isNull());
  EXPECT_EQ(bundle.infoDictionary().size(), 3u);
  EXPECT_EQ(bundle.resourcePath(), m_path / "Contents/Resources");
  // The fixture makes no Frameworks folder, so this path is composed without asking whether it
  // exists.
  EXPECT_EQ(bundle.frameworksPath(), m_path / "Contents/Frameworks");
  EXPECT_EQ(bundle.executablePath(), m_path / "Contents/MacOS/Probe");

  // A bundle without an Info.plist, and a folder that does not exist, read as empty.
  const Bundle missing(kavro::test::TestEnvironment::home() / "root/Applications/None.app");
  EXPECT_FALSE(missing.exists());
  EXPECT_EQ(missing.bundleIdentifier(), "");
  // With no tables to read, the caller's default comes back.
  EXPECT_EQ(missing.localizedString("MUTE", "Mute"), "Mute");
}

TEST_F(BundleTest, ResourcesByNameTypeAndSubfolderWithLocalizedFallback) {
  const Bundle bundle(m_path);
  const fs::path res = m_path / "Contents/Resources";
  EXPECT_EQ(bundle.pathForResource("ring", "wav"), res / "ring.wav");
  // The extension may be part of the name when the type is empty.
  EXPECT_EQ(bundle.pathForResource("ring.wav", ""), res / "ring.wav");
  EXPECT_EQ(bundle.pathForResource("key", "wav", "tones"), res / "tones/key.wav");
  EXPECT_EQ(bundle.pathForResource("flag", "png"), res / "en.lproj/flag.png");
  EXPECT_FALSE(bundle.pathForResource("ring", "mp3"));
  EXPECT_FALSE(bundle.pathForResource("tones", ""));  // a folder is not a resource file
  // Contents/Info.plist does exist, so an empty result here means that leaving the Resources
  // folder is refused, whether through the name or, as in the next check, through the subfolder.
  EXPECT_FALSE(bundle.pathForResource("../Info", "plist"));
  EXPECT_FALSE(bundle.pathForResource("Info", "plist", ".."));

  // The same Bundle object has to notice the change, so the language for resources is not fixed at
  // construction. zh_TW selects zh-Hant although the names differ.
  setenv("LANG", "zh_TW.UTF-8", 1);
  EXPECT_EQ(bundle.pathForResource("flag", "png"), res / "zh-Hant.lproj/flag.png");
}

TEST_F(BundleTest, LocalizedStringsFollowThePreferredLanguageWithEnglishFallback) {
  const Bundle bundle(m_path);
  EXPECT_EQ(bundle.localizations(), (std::vector<std::string>{"en", "zh-Hant"}));
  EXPECT_EQ(bundle.preferredLocalization(), "en");
  EXPECT_EQ(bundle.localizedString("RECORDING_NOTICE"), "This call is being recorded.");
  EXPECT_EQ(bundle.localizedString("SKYPEAVAILABLE", "", "MainMenu"), "Skype is available");
  // For an unknown key the order is the caller's default, then the key itself when that default is
  // empty. A missing table is handled the same way.
  EXPECT_EQ(bundle.localizedString("UNKNOWN", "Shown instead"), "Shown instead");
  EXPECT_EQ(bundle.localizedString("UNKNOWN"), "UNKNOWN");
  EXPECT_EQ(bundle.localizedString("MUTE", "", "NoSuchTable"), "MUTE");

  setenv("LANG", "zh_HK.UTF-8", 1);
  const Bundle chinese(m_path);
  EXPECT_EQ(chinese.preferredLocalization(), "zh-Hant");
  // The UTF-8 form of U+975C U+97F3, so the table was converted from UTF-16 on reading.
  EXPECT_EQ(chinese.localizedString("MUTE"), "\xe9\x9d\x9c\xe9\x9f\xb3");
  EXPECT_EQ(chinese.localizedString("READY"), "Ready");  // missing in Chinese: English
  EXPECT_EQ(chinese.localizedString("SKYPEAVAILABLE", "", "MainMenu"), "Skype is available");

  // There is no French folder, so English serves.
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(Bundle(m_path).localizedString("MUTE"), "Mute");
}

TEST_F(BundleTest, WritableResourceIsAPerUserCopy) {
  const Bundle bundle(m_path);
  const auto copy = bundle.writablePathForResource("ring", "wav");
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, Paths::configDirectory() / "ring.wav");
  // The call must leave a real file at the path it returns, not merely name one. A resource that
  // is not in the bundle gives no path.
  EXPECT_TRUE(fs::exists(*copy));
  EXPECT_FALSE(bundle.writablePathForResource("absent", "rc"));
}

// The test program runs outside an application bundle, so its folder stands in as the bundle and
// the identifier reads as empty.
TEST(Bundle, MainBundleOfAToolIsItsFolder) {
  const Bundle& main = Bundle::main();
  EXPECT_EQ(main.bundlePath(), Paths::executablePath().parent_path());
  EXPECT_EQ(main.bundleIdentifier(), "");
}

TEST(StringsFile, ParsesCommentsEscapesAndBareWords) {
  std::string error;
  const auto table = StringsFile::parse(
      "\xEF\xBB\xBF/* header\n spanning lines */\n"
      "\"plain\" = \"value\";  // trailing comment\n"
      "\"quote \\\"q\\\"\" = \"line\\nbreak\\ttab \\\\ back\";\n"
      "\"unicode\" = \"\\U672c\\u00e9 \\uD83D\\uDE00\";\n"
      "\"octal\" = \"\\101\";\n"
      "bare_key = bare/value-1.0;\n"
      "\"alone\";\n"
      "\"utf8\" = \"\xe6\x9c\xac\";",
      &error);
  EXPECT_EQ(error, "");
  const StringsFile::Table expected{
      {"plain", "value"},
      {"quote \"q\"", "line\nbreak\ttab \\ back"},
      {"unicode", "\xe6\x9c\xac\xc3\xa9 \xf0\x9f\x98\x80"},
      {"octal", "A"},
      {"bare_key", "bare/value-1.0"},
      {"alone", "alone"},
      {"utf8", "\xe6\x9c\xac"},
  };
  // Comparing whole tables also catches stray entries, for example from the comments.
  EXPECT_EQ(table, expected);
}

TEST(StringsFile, SyntaxErrorsKeepEarlierEntriesAndSayWhere) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", "line 3"},  // missing ';'
      {"\"a\" = \"1\";\n\"b\" = \"unterminated", "line 2"},
      {"\"a\" = \"1\";\n/* open comment", "line 2"},
      {"\"a\" = \"1\";\n\"b\" = ;", "line 2"},
      {"\"a\" = \"1\";\n\"b\" = \"\\u12\";", "line 2"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto table = StringsFile::parse(c.text, &error);
    // The entry before the error is kept, while the faulty one and whatever follows it are left
    // out.
    EXPECT_EQ(table, (StringsFile::Table{{"a", "1"}})) << c.text;
    // Searching backwards from position 0 can match only at the start, so this requires the
    // message to begin with the line number and leaves the rest of its wording free.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " -> " << error;
  }
}
