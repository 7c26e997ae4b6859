#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListLimits.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace foundation;

namespace {

fs::path scratch(const std::string& name) { return kavro::test::TestEnvironment::home() / name; }

void writeText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

Value sample() {
  Dictionary inner{{"empty", Dictionary{}}, {"list", Array{Value(1), Value("two"), Value(3.5)}}};
  return Dictionary{
      {"yes", true},
      {"no", false},
      {"negative", -42},
      {"big", int64_t(1) << 40},
      {"real", 0.6},
      {"text", "Kite-2 USB Phone <&> \xe4\xb8\xad\xe6\x96\x87"},
      {"bytes", Data{0, 1, 2, 255}},
      {"when", Date{std::chrono::system_clock::time_point(std::chrono::seconds(1767603600))}},
      {"nested", inner},
  };
}

}  // namespace

TEST(PropertyList, RoundTripsEveryTypeThroughAnXmlFile) {
  const fs::path file = scratch("sample.plist");
  std::string error;
  ASSERT_TRUE(PropertyList::write(file, sample(), &error)) << error;
  auto back = PropertyList::read(file, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, sample()) << back->description();
  // No temporary file is left next to the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 4);
}

TEST(PropertyList, ReadsBinaryFilesMadeByAnIndependentTool) {
  const fs::path xml = scratch("in.plist"), bin = scratch("out.bplist");
  ASSERT_TRUE(PropertyList::write(xml, sample()));
  const std::string cmd = "plistutil -f bin -i '" + xml.string() + "' -o '" + bin.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(bin, std::ios::binary);
  char magic[6] = {};
  in.read(magic, 6);
  ASSERT_EQ(std::string(magic, 6), "bplist");
  auto back = PropertyList::read(bin);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample());
}

TEST(PropertyList, DamagedOrMissingFilesGiveNothingWithAReason) {
  const struct {
    const char* name;
    const char* contents;  // nullptr: no file at all
  } cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"garbage", "this is not a plist\n"},
      {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><integer>1"},
      {"truncated binary", "bplist00\xd1\x01\x02"},
  };
  for (const auto& c : cases) {
    const fs::path file = scratch(std::string(c.name) + ".plist");
    if (c.contents) writeText(file, c.contents);
    std::string error;
    EXPECT_FALSE(PropertyList::read(file, &error)) << c.name;
    EXPECT_NE(error.find(file.string()), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PropertyList, FailedWriteLeavesNoTemporaryFileAndReportsWhy) {
  const fs::path target = scratch("taken");
  fs::create_directories(target / "child");  // a folder that rename cannot replace
  std::string error;
  EXPECT_FALSE(PropertyList::write(target, Dictionary{{"a", 1}}, &error));
  EXPECT_FALSE(error.empty());
  for (const auto& entry : fs::directory_iterator(target.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find("taken."), std::string::npos) << entry.path();

  EXPECT_FALSE(PropertyList::write(scratch("null.plist"), Value(), &error));
  EXPECT_FALSE(fs::exists(scratch("null.plist")));
}

TEST(PropertyList, NullEntriesAreLeftOutWhenWriting) {
  const fs::path file = scratch("nulls.plist");
  ASSERT_TRUE(PropertyList::write(file, Dictionary{{"gone", Value()}, {"kept", Array{Value(), Value(2)}}}));
  EXPECT_EQ(*PropertyList::read(file), (Value(Dictionary{{"kept", Array{Value(2)}}})));
}

namespace {

// Arrays inside one another, `depth` of them, around one integer.
std::string nestedXml(size_t depth) {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (size_t i = 0; i < depth; ++i) text += "<array>";
  text += "<integer>1</integer>";
  for (size_t i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>";
}

// A binary property list of the given objects (each its marker and payload; references are two
// bytes), the first object the root.
std::string binaryPlist(const std::vector<std::string>& objects) {
  std::string out = "bplist00";
  std::vector<uint32_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(uint32_t(out.size()));
    out += object;
  }
  const uint64_t table = out.size();
  for (uint32_t offset : offsets) out += {char(offset >> 16), char(offset >> 8), char(offset)};
  out += std::string(6, '\0') + char(3) + char(2);
  for (uint64_t v : {uint64_t(objects.size()), uint64_t(0), table})
    for (int shift = 56; shift >= 0; shift -= 8) out += char(v >> shift);
  return out;
}

std::string ref(size_t index) { return {char(index >> 8), char(index)}; }

// `depth` arrays inside one another: object i holds object i + 1, the last one an integer.
std::string nestedBinary(size_t depth) {
  std::vector<std::string> objects;
  for (size_t i = 0; i < depth; ++i) objects.push_back("\xA1" + ref(i + 1));
  objects.push_back(std::string("\x10\x01", 2));
  return binaryPlist(objects);
}

}  // namespace

// A file nested too deep is refused before it is parsed: deep enough, the parser's recursion
// (and ours) overflowed the stack, in every program that reads preferences or a host description.
TEST(PropertyList, NestingIsBoundedBeforeParsing) {
  const struct {
    const char* form;
    size_t depth;
    bool accepted;
  } cases[] = {{"xml", kPropertyListMaxNesting, true},     {"xml", kPropertyListMaxNesting + 1, false},
               {"xml", 50'000, false},                     {"binary", kPropertyListMaxNesting, true},
               {"binary", kPropertyListMaxNesting + 1, false}, {"binary", 50'000, false}};
  for (const auto& c : cases) {
    const std::string bytes = std::string(c.form) == "xml" ? nestedXml(c.depth) : nestedBinary(c.depth);
    std::string error;
    const auto value = PropertyList::parse(bytes, &error);
    EXPECT_EQ(value.has_value(), c.accepted) << c.form << " " << c.depth << ": " << error;
    if (!c.accepted) {
      EXPECT_NE(error.find("nested deeper than 512 levels"), std::string::npos) << error;
    }
  }
  // Elements that hold no containers do not count, nor do containers inside comments.
  std::string commented = nestedXml(kPropertyListMaxNesting);
  commented.insert(commented.find("<array>"), "<!-- " + std::string(600, '<') + "array> -->");
  EXPECT_TRUE(PropertyList::parse(commented));
}

// In the binary form one container may be referred to many times; written out, a small file can
// stand for billions of values, which the parser would build. Such files, and files whose
// containers refer to themselves, are refused.
TEST(PropertyList, SharedContainersCountAsOftenAsTheyAreUsed) {
  std::vector<std::string> doubling;
  for (size_t i = 0; i < 40; ++i) doubling.push_back("\xA2" + ref(i + 1) + ref(i + 1));
  doubling.push_back(std::string("\x10\x01", 2));
  std::string error;
  EXPECT_FALSE(PropertyList::parse(binaryPlist(doubling), &error));
  EXPECT_NE(error.find("more than 100000 values"), std::string::npos) << error;

  EXPECT_FALSE(PropertyList::parse(binaryPlist({"\xA1" + ref(0)}), &error));
  EXPECT_EQ(error, "property list refers to itself");

  // Shared leaves and a few shared containers are ordinary.
  const auto shared = PropertyList::parse(binaryPlist({"\xA3" + ref(1) + ref(1) + ref(2), "\xA1" + ref(2), "\x51x"}));
  ASSERT_TRUE(shared);
  EXPECT_EQ(*shared, Value(Array{Array{Value("x")}, Array{Value("x")}, Value("x")}));
}

// The parser library aborts the program when asked for a text holding a NUL byte: texts end at
// their first NUL, and a binary dictionary key with one is refused.
TEST(PropertyList, NulBytesInTextsDoNotAbortTheReader) {
  using namespace std::string_literals;
  const auto text = PropertyList::parse("<plist><dict><key>k</key><string>ab\0cd</string></dict></plist>"s);
  ASSERT_TRUE(text);
  EXPECT_EQ((*text)["k"].stringValue(), "ab");

  std::string error;
  EXPECT_FALSE(PropertyList::parse(binaryPlist({"\xD1"s + ref(1) + ref(2), "\x53k\0y"s, "\x10\x01"s}), &error));
  EXPECT_EQ(error, "property list key with a NUL character");
  EXPECT_TRUE(PropertyList::parse(binaryPlist({"\xD1"s + ref(1) + ref(2), "\x53key"s, "\x10\x01"s})));
}

TEST(Value, WrongTypesAndMissingEntriesReadAsZeroFalseOrEmpty) {
  const Value v = sample();
  // Numbers convert among themselves.
  EXPECT_EQ(v["yes"].integerValue(), 1);
  EXPECT_TRUE(v["negative"].boolValue());
  EXPECT_DOUBLE_EQ(v["negative"].doubleValue(), -42.0);
  EXPECT_EQ(v["real"].integerValue(), 0);
  EXPECT_FLOAT_EQ(v["real"].floatValue(), 0.6f);
  EXPECT_EQ(Value(1e300).integerValue(), INT64_MAX);

  // Everything else reads as the empty value of the asked type.
  for (const char* key : {"text", "bytes", "when", "nested", "absent"}) {
    EXPECT_FALSE(v[key].boolValue()) << key;
    EXPECT_EQ(v[key].integerValue(), 0) << key;
    EXPECT_EQ(v[key].doubleValue(), 0.0) << key;
  }
  EXPECT_EQ(v["yes"].stringValue(), "");
  EXPECT_TRUE(v["text"].arrayValue().empty());
  EXPECT_TRUE(v["text"].dictionaryValue().empty());
  EXPECT_TRUE(v["nested"]["list"]["key of an array"].isNull());
  EXPECT_TRUE(v["nested"]["list"].at(7).isNull());
  EXPECT_EQ(v["nested"]["list"].at(1).stringValue(), "two");
  EXPECT_TRUE(v["text"]["deeper"]["still deeper"].isNull());
  EXPECT_EQ(v["absent"].count(), 0u);

  // Reading through a temporary (a getter's result) must not leave dangling references.
  size_t seen = 0;
  for (const Value& item : sample()["nested"]["list"].arrayValue()) seen += !item.isNull();
  EXPECT_EQ(seen, 3u);
}
