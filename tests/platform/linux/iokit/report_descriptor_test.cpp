// The report descriptor parser: each simulated handset's descriptor, a keyboard and a
// telephony-page device with report ids to the element tree; malformed and truncated descriptors
// to a clear error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/iokit/HIDTypes.h"
#include "platform/linux/iokit/ReportDescriptor.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"

using namespace linuxiokit;
using iokit::HIDReportType;

namespace {

using Bytes = std::vector<uint8_t>;

// A boot keyboard: modifier bits, a reserved byte, five LED bits and padding out, six key slots.
const Bytes kKeyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,
                         0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01,
                         0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01,
                         0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07,
                         0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// A telephony headset: report 1 in (hook switch, mute, padding), report 2 out (off-hook and mute
// LEDs, padding), report 3 feature (a signed 16-bit level from -100 to 100).
const Bytes kLevelHeadset = {0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
                        0x95, 0x01, 0x09, 0x20, 0x81, 0x02, 0x09, 0x2F, 0x81, 0x06, 0x95, 0x06, 0x81, 0x01,
                        0x85, 0x02, 0x05, 0x08, 0x95, 0x01, 0x09, 0x17, 0x91, 0x02, 0x09, 0x09, 0x91, 0x02,
                        0x95, 0x06, 0x91, 0x01, 0x85, 0x03, 0x05, 0x0B, 0x16, 0x9C, 0xFF, 0x26, 0x64, 0x00,
                        0x75, 0x10, 0x95, 0x01, 0x09, 0x21, 0xB1, 0x02, 0xC0};

// type/page:usage/size, depth first; collections hold their children in brackets.
std::string shape(const foundation::Array& elements) {
  std::string out;
  for (const auto& e : elements) {
    if (!out.empty()) out += " ";
    out += std::to_string(e["Type"].integerValue()) + "/" + std::to_string(e["UsagePage"].integerValue()) + ":" +
           std::to_string(e["Usage"].integerValue()) + "/" + std::to_string(e["Size"].integerValue());
    if (e["Elements"].isArray()) out += "[" + shape(e["Elements"].arrayValue()) + "]";
  }
  return out;
}

const HIDElement* find(const ReportDescriptor& d, uint32_t page, uint32_t usage, uint32_t type) {
  for (const HIDElement* e : d.valueElements())
    if (e->usagePage == page && e->usage == usage && e->type == type) return e;
  return nullptr;
}

}  // namespace

// Each simulated handset's interfaces: the usage its registry entry shows, the report lengths
// its protocol speaks, and (the older display handset) the element tree it shows.
TEST(ReportDescriptor, EverySimulatedHandsetsDescriptorGivesItsUsageReportsAndElements) {
  struct Expected {
    const char* model;
    std::vector<std::pair<uint32_t, uint32_t>> inOut;  // bytes of the input and output report per interface
  };
  const std::vector<Expected> table = {{"Kite-1v1", {{7, 7}}},          {"Kite-1v2", {{4, 0}, {0, 64}}},
                                       {"Kite-2v2", {{4, 0}, {0, 64}}}, {"LUMA", {{16, 16}}},
                                       {"Tarn", {{7, 7}}},              {"kite.2", {{16, 16}}}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.model);
    const auto handset = handsets::makeHandset(row.model, 0x14100000);
    ASSERT_TRUE(handset);
    const auto& interfaces = handset->description().interfaces;
    ASSERT_EQ(interfaces.size(), row.inOut.size());
    for (size_t i = 0; i < interfaces.size(); ++i) {
      ASSERT_FALSE(interfaces[i].reportDescriptor.empty());
      const ReportDescriptor d = parseReportDescriptor(interfaces[i].reportDescriptor);
      EXPECT_EQ(d.primaryUsagePage, interfaces[i].usagePage);
      EXPECT_EQ(d.primaryUsage, interfaces[i].usage);
      EXPECT_FALSE(d.usesReportIDs);
      EXPECT_EQ(d.maxReportBytes(HIDReportType::Input), row.inOut[i].first);
      EXPECT_EQ(d.maxReportBytes(HIDReportType::Output), row.inOut[i].second);
      if (!interfaces[i].elements.empty()) { EXPECT_EQ(shape(elementTree(d)), shape(interfaces[i].elements)); }
    }
  }
}

TEST(ReportDescriptor, KeyboardGivesButtonsLedsAndKeySlots) {
  const ReportDescriptor d = parseReportDescriptor(kKeyboard);
  EXPECT_EQ(d.primaryUsagePage, 1u);
  EXPECT_EQ(d.primaryUsage, 6u);
  EXPECT_EQ(d.maxReportBytes(HIDReportType::Input), 8u);
  EXPECT_EQ(d.maxReportBytes(HIDReportType::Output), 1u);
  const auto values = d.valueElements();
  ASSERT_EQ(values.size(), 8u + 5u + 6u);  // the reserved byte and the LED padding give none
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(values[i]->type, iokit::kIOHIDElementTypeInput_Button);
    EXPECT_EQ(values[i]->usage, 0xE0u + i);
    EXPECT_EQ(values[i]->bitOffset, uint32_t(i));
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(values[8 + i]->type, iokit::kIOHIDElementTypeOutput);
    EXPECT_EQ(values[8 + i]->usagePage, 8u);
    EXPECT_EQ(values[8 + i]->usage, 1u + i);
  }
  for (int i = 0; i < 6; ++i) {
    const HIDElement& slot = *values[13 + i];
    EXPECT_EQ(slot.type, iokit::kIOHIDElementTypeInput_ScanCodes);
    EXPECT_EQ(slot.bitOffset, 16u + 8u * i);
    EXPECT_EQ(slot.usageMin, (7u << 16) | 0x00);
    EXPECT_EQ(slot.usageMax, (7u << 16) | 0x65);
  }
  // Cookies number the tree from 1, the collection first.
  EXPECT_EQ(d.elements.front().cookie, 1u);
  EXPECT_EQ(values.back()->cookie, 20u);
}

TEST(ReportDescriptor, TelephonyDeviceWithReportIdsAndASignedFeature) {
  const ReportDescriptor d = parseReportDescriptor(kLevelHeadset);
  EXPECT_TRUE(d.usesReportIDs);
  EXPECT_EQ(d.primaryUsagePage, 0x0Bu);
  EXPECT_EQ(d.primaryUsage, 0x05u);
  EXPECT_EQ(d.maxReportBytes(HIDReportType::Input), 2u);  // the id byte and one byte
  EXPECT_EQ(d.maxReportBytes(HIDReportType::Feature), 3u);

  const HIDElement* hook = find(d, 0x0B, 0x20, iokit::kIOHIDElementTypeInput_Button);
  const HIDElement* mute = find(d, 0x0B, 0x2F, iokit::kIOHIDElementTypeInput_Button);
  const HIDElement* offHook = find(d, 0x08, 0x17, iokit::kIOHIDElementTypeOutput);
  const HIDElement* level = find(d, 0x0B, 0x21, iokit::kIOHIDElementTypeFeature);
  ASSERT_TRUE(hook && mute && offHook && level);
  EXPECT_EQ(hook->reportID, 1);
  EXPECT_EQ(mute->bitOffset, 1u);
  EXPECT_TRUE(mute->flags & 0x04);  // relative
  EXPECT_EQ(offHook->reportID, 2);
  EXPECT_EQ(level->reportID, 3);
  EXPECT_EQ(level->logicalMin, -100);
  EXPECT_EQ(level->logicalMax, 100);

  // Values in and out of a report's payload: the mute bit, and the level as a signed number.
  int32_t value = 0;
  std::vector<uint8_t> longValue;
  readElement(*mute, std::vector<uint8_t>{0x02}, value, longValue);
  EXPECT_EQ(value, 1);
  std::vector<uint8_t> feature(2);
  writeElement(*level, feature, -5, {});
  EXPECT_EQ(feature, (std::vector<uint8_t>{0xFB, 0xFF}));
  readElement(*level, feature, value, longValue);
  EXPECT_EQ(value, -5);

  const auto tree = elementTree(d);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["CollectionType"].integerValue(), 1);
  EXPECT_EQ(tree[0]["Elements"].arrayValue().size(), 5u);
}

// A logical maximum written in one byte over a minimum of 0 means 0 to 255, not -1.
TEST(ReportDescriptor, OneByteMaximumOverAZeroMinimumIsUnsigned) {
  const ReportDescriptor d = parseReportDescriptor(Bytes{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x25, 0xFF,
                                                         0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x81, 0x02, 0xC0});
  ASSERT_EQ(d.valueElements().size(), 1u);
  EXPECT_EQ(d.valueElements()[0]->logicalMax, 255);
}

TEST(ReportDescriptor, MalformedDescriptorsFailWithTheFaultAndItsOffset) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* fault;
    size_t offset;
  };
  const Bytes header = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01};  // 6 bytes, a collection left open
  auto withHeader = [&](Bytes tail) {
    Bytes b = header;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const std::vector<Case> cases = {
      {"one-byte item cut", {0x05}, "truncated item", 0},
      {"four-byte item cut", {0x05, 0x01, 0x27, 0xFF, 0xFF}, "truncated item", 2},
      {"long item cut", {0xFE, 0x05, 0x00, 0x01}, "truncated long item", 0},
      {"end without collection", {0xC0}, "end of collection without a collection", 0},
      {"collection left open", header, "collection not closed", 6},
      {"pop without push", {0xB4}, "pop without push", 0},
      {"report id 0", {0x85, 0x00}, "report id 0 is reserved", 0},
      {"value wider than 256 bits", {0x76, 0x01, 0x01}, "report size 257 is out of range", 0},
      {"report longer than 16 KiB", withHeader({0x75, 0x08, 0x96, 0xFF, 0x7F, 0x81, 0x02, 0xC0}), "report longer than", 11},
      {"more elements than allowed", withHeader({0x75, 0x01, 0x96, 0x88, 0x13, 0x81, 0x02, 0xC0}), "more than 4096 elements", 11},
      {"usage maximum alone", {0x29, 0x05}, "usage maximum without a usage minimum", 0},
      {"usage range backwards", {0x05, 0x09, 0x19, 0x05, 0x29, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02}, "runs backwards", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseReportDescriptor(c.bytes);
      ADD_FAILURE() << "parsed";
    } catch (const ReportDescriptorError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
      EXPECT_EQ(e.offset(), c.offset);
    }
  }
  Bytes deep;
  for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {0xA1, 0x00});
  EXPECT_THROW(parseReportDescriptor(deep), ReportDescriptorError);
  Bytes pushes(20, 0xA4);
  EXPECT_THROW(parseReportDescriptor(pushes), ReportDescriptorError);
}

// Every cut of real descriptors either parses or fails with the parser's error; nothing else.
TEST(ReportDescriptor, EveryTruncationFailsCleanly) {
  const auto screenHandset = handsets::makeHandset("Kite-2v2", 0x14100000);
  for (const Bytes& full : {kKeyboard, kLevelHeadset, screenHandset->description().interfaces[1].reportDescriptor}) {
    for (size_t n = 0; n < full.size(); ++n) {
      try {
        parseReportDescriptor(full.data(), n);
      } catch (const ReportDescriptorError& e) {
        EXPECT_LE(e.offset(), n);
      }
    }
  }
  EXPECT_NO_THROW(parseReportDescriptor(nullptr, 0));
}
