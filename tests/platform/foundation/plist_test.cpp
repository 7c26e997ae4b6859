#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/PropertyList.h"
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
