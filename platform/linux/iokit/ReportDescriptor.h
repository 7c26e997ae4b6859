// HID report descriptors: our own parser, from the descriptor's bytes to the element tree that a
// HID device's registry entry shows under "Elements", and the packing of element values into
// reports and back.
//
// How fields become elements (every element has a cookie, numbered from 1 in tree order):
//   a collection                      one element of type collection holding its children;
//   a constant field (padding)        none: it only takes up bits;
//   a variable field with the         one element holding all its values as bytes (Size is
//     buffered-bytes flag             report size x report count; the value comes as a long value);
//   any other variable field          one element per value, each with the next usage of the field
//                                     (the last usage repeats when there are fewer usages than values);
//   an array field                    one element per value (slot), with the field's first usage and
//                                     its usage range in "UsageMin"/"UsageMax"; its value is the index.
// Input elements are buttons (1-bit variable fields), axes (generic desktop X to wheel), scan codes
// (array fields) or misc; output and feature fields give output and feature elements.
//
// parseReportDescriptor() is a plain function over bytes: it never reads past `size`, and a
// malformed descriptor (a truncated item, unbalanced collections or push and pop, report id 0, a
// report or a field out of bounds, too many elements) throws ReportDescriptorError naming the
// fault and the offset of the item at fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/iokit/HIDTypes.h"

namespace linuxiokit {

class ReportDescriptorError : public std::runtime_error {
 public:
  ReportDescriptorError(const std::string& what, size_t offset);
  // Offset of the item at fault (the descriptor's size for a fault found at its end).
  size_t offset() const { return m_offset; }

 private:
  size_t m_offset;
};

struct HIDElement {
  uint32_t cookie = 0;
  uint32_t type = 0;  // iokit::HIDElementType
  uint32_t usagePage = 0;
  uint32_t usage = 0;
  uint32_t collectionType = 0;  // collections only: 0 physical, 1 application, 2 logical, ...
  std::vector<HIDElement> children;

  // Where the value sits (not for collections): the report, the first bit after the report id
  // byte, bits per value and values (more than one only for a byte buffer).
  iokit::HIDReportType reportType = iokit::HIDReportType::Input;
  uint8_t reportID = 0;
  uint32_t bitOffset = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 1;
  uint32_t flags = 0;  // the main item's bits (constant, variable, relative, wrap, ...)
  int32_t logicalMin = 0, logicalMax = 0;
  int32_t physicalMin = 0, physicalMax = 0;
  uint32_t unit = 0;
  int32_t unitExponent = 0;
  uint32_t usageMin = 0, usageMax = 0;  // array fields

  bool isCollection() const { return type == iokit::kIOHIDElementTypeCollection; }
  bool isBuffer() const { return reportCount > 1; }
  // Bits the element takes in its report.
  uint32_t sizeBits() const { return reportSize * reportCount; }
};

struct HIDReportInfo {
  iokit::HIDReportType type = iokit::HIDReportType::Input;
  uint8_t id = 0;
  uint32_t bits = 0;  // without the report id byte
  uint32_t bytes() const { return (bits + 7) / 8; }
};

struct ReportDescriptor {
  std::vector<HIDElement> elements;  // the top level, in descriptor order
  std::vector<HIDReportInfo> reports;
  bool usesReportIDs = false;
  // The usage of the first top-level collection (the device's application collection).
  uint32_t primaryUsagePage = 0, primaryUsage = 0;

  // Every element that carries a value, depth first.
  std::vector<const HIDElement*> valueElements() const;
  const HIDElement* element(uint32_t cookie) const;
  const HIDReportInfo* report(iokit::HIDReportType type, uint8_t id) const;
  // The longest report of the type, in bytes as they travel: the report id byte included where
  // the device uses report ids.
  uint32_t maxReportBytes(iokit::HIDReportType type) const;
};

// Limits that keep a hostile descriptor from exhausting memory.
constexpr size_t kMaxElements = 4096;
constexpr uint32_t kMaxReportBits = 16384 * 8;  // the kernel's largest HID report
constexpr uint32_t kMaxReportSize = 256;        // bits of one value
constexpr int kMaxCollectionDepth = 32;
constexpr int kMaxPushDepth = 16;

ReportDescriptor parseReportDescriptor(const uint8_t* data, size_t size);
inline ReportDescriptor parseReportDescriptor(std::span<const uint8_t> bytes) {
  return parseReportDescriptor(bytes.data(), bytes.size());
}

// The "Elements" array of a HID device's registry entry: one dictionary per element with "Type",
// "UsagePage", "Usage", "ElementCookie", "Size" (bits), "ReportID", "ReportSize", "ReportCount",
// "Min", "Max", "ScaledMin", "ScaledMax" (physical), "Unit", "UnitExponent", "IsRelative",
// "IsWrapping", "IsNonLinear", "HasPreferredState", "HasNullState", "IsArray"; a collection with
// "CollectionType" and its own "Elements".
foundation::Array elementTree(const ReportDescriptor& descriptor);

// Reads `bits` bits (at most 32) from `bitOffset` of the payload, least significant bit first;
// bits past the payload's end read as 0.
uint32_t extractBits(std::span<const uint8_t> payload, uint32_t bitOffset, uint32_t bits);
void insertBits(std::span<uint8_t> payload, uint32_t bitOffset, uint32_t bits, uint32_t value);

// An element's value in a report's payload (the bytes after the report id): `value` (sign
// extended when the logical minimum is negative) and, for a buffer or a value wider than 32
// bits, its bytes least significant first in `longValue`.
void readElement(const HIDElement& element, std::span<const uint8_t> payload, int32_t& value,
                 std::vector<uint8_t>& longValue);
void writeElement(const HIDElement& element, std::span<uint8_t> payload, int32_t value,
                  const std::vector<uint8_t>& longValue);

}  // namespace linuxiokit
