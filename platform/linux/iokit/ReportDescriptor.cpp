/*
 * Parses a HID report descriptor into a tree of elements with cookies and bit positions, and uses
 * those positions to read and write values in report payloads. The parser walks the items once:
 * global items stay in force until changed or popped, local items gather for the next main item,
 * and a main item turns both into elements or opens or closes a collection. Each report, told
 * apart by type and id, has its own running bit count, from which its fields get their offsets.
 * These offsets leave out the report id byte, so payloads are passed without it. Malformed input
 * ends the parse with a ReportDescriptorError.
 */
#include "platform/linux/iokit/ReportDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace linuxiokit {

using iokit::HIDReportType;

namespace {

// Item types and tags of the short item format.
enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };
// Tags are the upper four bits of an item's prefix byte. 0x81, for example, is tag 8, type 0, size
// 1: an input item with one data byte.
enum MainTag { kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC };
enum GlobalTag {
  kUsagePage = 0x0,
  kLogicalMinimum = 0x1,
  kLogicalMaximum = 0x2,
  kPhysicalMinimum = 0x3,
  kPhysicalMaximum = 0x4,
  kUnitExponent = 0x5,
  kUnit = 0x6,
  kReportSize = 0x7,
  kReportID = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB,
};
enum LocalTag { kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2 };
constexpr uint8_t kLongItemPrefix = 0xFE;

// Main item bits.
constexpr uint32_t kConstant = 1u << 0;
constexpr uint32_t kVariable = 1u << 1;
constexpr uint32_t kRelative = 1u << 2;
constexpr uint32_t kWrap = 1u << 3;
constexpr uint32_t kNonLinear = 1u << 4;
constexpr uint32_t kNoPreferred = 1u << 5;
constexpr uint32_t kNullState = 1u << 6;
constexpr uint32_t kBufferedBytes = 1u << 8;

constexpr uint32_t kGenericDesktopPage = 0x01;

struct Globals {
  uint32_t usagePage = 0;
  int32_t logicalMin = 0, logicalMax = 0;
  // The bytes as written are kept because whether a maximum is signed can be told only at the main
  // item, when the minimum is known. Minimum 0 with maximum 25 FF gives logicalMax -1 and raw
  // 0xFF, which field() turns into 255.
  uint32_t logicalMaxRaw = 0, logicalMaxSize = 0;
  int32_t physicalMin = 0, physicalMax = 0;
  uint32_t physicalMaxRaw = 0, physicalMaxSize = 0;
  int32_t unitExponent = 0;
  uint32_t unit = 0;
  uint32_t reportSize = 0;
  uint32_t reportID = 0;
  uint32_t reportCount = 0;
};

// A usage as written: 1 or 2 data bytes take the usage page in force at the main item, 4 bytes
// carry their own page in the upper half.
struct LocalUsage {
  uint32_t value = 0;
  bool extended = false;
};

struct Locals {
  std::vector<LocalUsage> usages;
  bool haveMinimum = false;
  LocalUsage minimum, maximum;
  size_t rangeStart = 0;  // where the range's usages go among the explicit ones
};

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// An item without data has raw 0 and gives 0. One byte 0xFF gives -1, while the two bytes FF 00
// give 255.
int32_t signExtend(uint32_t raw, uint32_t bytes) {
  switch (bytes) {
    case 1: return int8_t(raw);
    case 2: return int16_t(raw);
    default: return int32_t(raw);
  }
}

// Puts the page in the upper half and the usage in the lower: page 0x01 with usage 0x30 gives
// 0x00010030.
uint32_t resolve(const LocalUsage& usage, uint32_t page) {
  return usage.extended ? usage.value : (page << 16) | (usage.value & 0xFFFF);
}

class Parser {
 public:
  Parser(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  ReportDescriptor run() {
    // The bottom entry stands for the root, so a stack of size 1 means that no collection is open.
    m_stack.push_back(&m_result.elements);
    size_t at = 0;
    while (at < m_size) {
      m_itemOffset = at;
      const uint8_t prefix = m_data[at];
      // Tested before the short format: read as a short item, 0xFE would be a reserved item with
      // two data bytes, and the rest of the long item would be parsed as items.
      if (prefix == kLongItemPrefix) {
        // A long item: its size, its tag, its data. No long item tags are defined; skip it.
        if (m_size - at < 3) fail("truncated long item");
        const size_t length = m_data[at + 1];
        if (m_size - at - 3 < length) fail("truncated long item");
        at += 3 + length;
        continue;
      }
      const uint32_t sizeCode = prefix & 0x3;
      // Size code 3 stands for four bytes; a three-byte item does not exist.
      const uint32_t bytes = sizeCode == 3 ? 4 : sizeCode;
      if (m_size - at - 1 < bytes) fail("truncated item " + hex(prefix));
      uint32_t raw = 0;
      // Data is little-endian: 26 FF 00 is a logical maximum of 0x00FF, that is 255.
      for (uint32_t i = 0; i < bytes; ++i) raw |= uint32_t(m_data[at + 1 + i]) << (8 * i);
      at += 1 + bytes;
      const uint32_t type = (prefix >> 2) & 0x3, tag = prefix >> 4;
      switch (type) {
        case kMain: main(tag, raw); break;
        case kGlobal: global(tag, raw, bytes); break;
        case kLocal: local(tag, raw, bytes); break;
        default: break;  // reserved: nothing is defined for it
      }
    }
    // An unclosed collection is reported at the end of the data instead of at the last item.
    m_itemOffset = m_size;
    if (m_stack.size() > 1) fail("collection not closed");
    return std::move(m_result);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw ReportDescriptorError(what, m_itemOffset); }

  void main(uint32_t tag, uint32_t raw) {
    switch (tag) {
      case kInput: field(HIDReportType::Input, raw); break;
      case kOutput: field(HIDReportType::Output, raw); break;
      case kFeature: field(HIDReportType::Feature, raw); break;
      case kCollection: collection(raw); break;
      case kEndCollection:
        if (m_stack.size() <= 1) fail("end of collection without a collection");
        m_stack.pop_back();
        break;
      default: break;  // a reserved main item carries no field
    }
    // Local items hold for one main item. This runs for collections, their ends and reserved tags
    // too, so no usage leaks into the next field.
    m_locals = Locals{};
    m_ranges.clear();
  }

  void global(uint32_t tag, uint32_t raw, uint32_t bytes) {
    Globals& g = m_globals;
    switch (tag) {
      case kUsagePage: g.usagePage = raw & 0xFFFF; break;
      case kLogicalMinimum: g.logicalMin = signExtend(raw, bytes); break;
      case kLogicalMaximum:
        g.logicalMax = signExtend(raw, bytes);
        g.logicalMaxRaw = raw;
        g.logicalMaxSize = bytes;
        break;
      case kPhysicalMinimum: g.physicalMin = signExtend(raw, bytes); break;
      case kPhysicalMaximum:
        g.physicalMax = signExtend(raw, bytes);
        g.physicalMaxRaw = raw;
        g.physicalMaxSize = bytes;
        break;
      case kUnitExponent: {
        // Four bits, two's complement (a whole signed byte from some devices).
        const int32_t v = signExtend(raw, bytes);
        // One byte 0x0E reads as 14, outside the four-bit range, so it becomes 6 - 8 = -2. One
        // byte 0xFE is already -2 and is taken as it is.
        g.unitExponent = (v >= -8 && v <= 7) ? v : int32_t(raw & 0x7) - int32_t(raw & 0x8);
        break;
      }
      case kUnit: g.unit = raw; break;
      case kReportSize:
        if (raw > kMaxReportSize) fail("report size " + std::to_string(raw) + " is out of range");
        g.reportSize = raw;
        break;
      case kReportID:
        if (raw == 0) fail("report id 0 is reserved");
        if (raw > 0xFF) fail("report id " + std::to_string(raw) + " is out of range");
        g.reportID = raw;
        // Holds for the whole descriptor and makes maxReportBytes count one more byte per report.
        m_result.usesReportIDs = true;
        break;
      case kReportCount:
        if (raw > kMaxReportBits) fail("report count " + std::to_string(raw) + " is out of range");
        g.reportCount = raw;
        break;
      case kPush:
        if (m_pushed.size() >= kMaxPushDepth) fail("too many pushes");
        // Saves the whole global state, including the report id, and a pop brings all of it back.
        m_pushed.push_back(g);
        break;
      case kPop:
        if (m_pushed.empty()) fail("pop without push");
        g = m_pushed.back();
        m_pushed.pop_back();
        break;
      default: break;
    }
  }

  void local(uint32_t tag, uint32_t raw, uint32_t bytes) {
    Locals& l = m_locals;
    const LocalUsage usage{raw, bytes == 4};
    switch (tag) {
      case kUsage:
        if (l.usages.size() >= kMaxElements) fail("too many usages");
        l.usages.push_back(usage);
        break;
      case kUsageMinimum:
        l.minimum = usage;
        l.haveMinimum = true;
        // Notes how many explicit usages came before the minimum, so that usages() can put the
        // range in its written place.
        l.rangeStart = l.usages.size();
        break;
      case kUsageMaximum:
        if (!l.haveMinimum) fail("usage maximum without a usage minimum");
        l.maximum = usage;
        m_ranges.push_back({l.minimum, l.maximum, l.rangeStart});
        // The maximum uses up its minimum, so the next range needs a new one. A minimum left
        // without a maximum is dropped at the main item.
        l.haveMinimum = false;
        break;
      default: break;  // designators, strings, delimiters: not used by the element tree
    }
  }

  // The usages of the item, ranges expanded, at most `limit` of them; the first of a range and its
  // bounds for array fields.
  struct Usages {
    std::vector<uint32_t> list;
    uint32_t first = 0, rangeMin = 0, rangeMax = 0;
  };
  // Merges explicit usages and ranges in written order: usage A, range 1 to 3, usage B gives A, 1,
  // 2, 3, B. Short usages take the page in force now, even if it was set after them. The limit
  // keeps a huge range from filling memory.
  Usages usages(size_t limit) {
    const uint32_t page = m_globals.usagePage;
    Usages out;
    std::vector<LocalUsage> explicitUsages = m_locals.usages;
    size_t rangeIndex = 0;
    auto addRange = [&](const Range& r) {
      const uint32_t lo = resolve(r.minimum, page), hi = resolve(r.maximum, page);
      if (hi < lo) fail("usage range " + hex(lo) + " to " + hex(hi) + " runs backwards");
      // The bounds are noted before the limit cuts the list, so an array field that asks for one
      // usage still learns its whole range.
      if (out.list.empty() && out.rangeMin == 0 && out.rangeMax == 0) {
        out.rangeMin = lo;
        out.rangeMax = hi;
      }
      // The counter has 64 bits so that the loop also ends when hi is 0xFFFFFFFF.
      for (uint64_t u = lo; u <= hi && out.list.size() < limit; ++u) out.list.push_back(uint32_t(u));
    };
    // Goes one step past the last explicit usage to reach the ranges written after it.
    for (size_t i = 0; i <= explicitUsages.size(); ++i) {
      while (rangeIndex < m_ranges.size() && m_ranges[rangeIndex].at == i) addRange(m_ranges[rangeIndex++]);
      if (i < explicitUsages.size() && out.list.size() < limit) out.list.push_back(resolve(explicitUsages[i], page));
    }
    m_ranges.clear();
    if (!out.list.empty()) out.first = out.list.front();
    if (out.rangeMin == 0 && out.rangeMax == 0 && !out.list.empty()) {
      out.rangeMin = out.list.front();
      out.rangeMax = out.list.back();
    }
    return out;
  }

  // Cookies count up from 1 in document order, collections included, so 0 is no element's cookie.
  // The returned reference holds only until the same list grows.
  HIDElement& add(HIDElement element) {
    if (++m_count > kMaxElements) fail("more than " + std::to_string(kMaxElements) + " elements");
    element.cookie = uint32_t(m_count);
    m_stack.back()->push_back(std::move(element));
    return m_stack.back()->back();
  }

  void collection(uint32_t raw) {
    // The root entry is part of the size, so at most kMaxCollectionDepth collections can be open.
    // This also bounds the recursion of the functions that walk the tree.
    if (int(m_stack.size()) > kMaxCollectionDepth) fail("collections nested too deep");
    const Usages u = usages(1);
    HIDElement element;
    element.type = iokit::kIOHIDElementTypeCollection;
    element.usagePage = u.first >> 16;
    element.usage = u.first & 0xFFFF;
    element.collectionType = raw & 0xFF;
    const bool topLevel = m_stack.size() == 1;
    HIDElement& added = add(std::move(element));
    // The first top-level collection gives the primary usage; later ones leave it alone.
    if (topLevel && !m_sawTopLevel) {
      m_sawTopLevel = true;
      m_result.primaryUsagePage = added.usagePage;
      m_result.primaryUsage = added.usage;
    }
    // This pointer into the parent's list stays valid because new elements go into the innermost
    // open collection: the parent's list cannot grow until this entry is popped.
    m_stack.push_back(&added.children);
  }

  // Finds the report by type and id or starts one at zero bits, so fields of one report may be
  // spread over collections or interleaved with those of other reports. A new entry may move the
  // others, so the reference must not be kept past the next call.
  HIDReportInfo& reportOf(HIDReportType type) {
    const uint8_t id = uint8_t(m_globals.reportID);
    for (auto& r : m_result.reports)
      if (r.type == type && r.id == id) return r;
    m_result.reports.push_back({type, id, 0});
    return m_result.reports.back();
  }

  // The order of the tests matters: an array is scan codes whatever its size, and a one-bit
  // variable is a button even with an axis usage. An eight-bit variable with page 0x01, usage 0x31
  // is an axis.
  static uint32_t inputType(uint32_t flags, uint32_t size, uint32_t usage) {
    if (!(flags & kVariable)) return iokit::kIOHIDElementTypeInput_ScanCodes;
    if (size == 1) return iokit::kIOHIDElementTypeInput_Button;
    if ((usage >> 16) == kGenericDesktopPage && (usage & 0xFFFF) >= 0x30 && (usage & 0xFFFF) <= 0x38)
      return iokit::kIOHIDElementTypeInput_Axis;
    return iokit::kIOHIDElementTypeInput_Misc;
  }

  void field(HIDReportType type, uint32_t flags) {
    const Globals& g = m_globals;
    HIDReportInfo& report = reportOf(type);
    // Multiplied in 64 bits, so the limit is checked before the sum is narrowed to 32.
    const uint64_t bits = uint64_t(g.reportSize) * g.reportCount;
    if (report.bits + bits > kMaxReportBits) fail("report longer than " + std::to_string(kMaxReportBits / 8) + " bytes");
    const uint32_t offset = report.bits;
    // Counted before constant fields are left out, since padding makes no element but still moves
    // what follows: after three one-bit buttons and five constant bits, the next field starts at
    // bit 8.
    report.bits += uint32_t(bits);
    if (bits == 0 || (flags & kConstant)) {
      m_ranges.clear();
      return;
    }

    HIDElement base;
    base.reportType = type;
    base.reportID = uint8_t(g.reportID);
    base.reportSize = g.reportSize;
    base.flags = flags;
    base.logicalMin = g.logicalMin;
    // A maximum that reads negative over a minimum that does not is meant unsigned (0 to 255
    // written in one byte).
    base.logicalMax = (g.logicalMin >= 0 && g.logicalMax < 0 && g.logicalMaxSize < 4)
                          ? int32_t(g.logicalMaxRaw & ((1u << (8 * g.logicalMaxSize)) - 1))
                          : g.logicalMax;
    base.physicalMin = g.physicalMin;
    base.physicalMax = (g.physicalMin >= 0 && g.physicalMax < 0 && g.physicalMaxSize < 4)
                           ? int32_t(g.physicalMaxRaw & ((1u << (8 * g.physicalMaxSize)) - 1))
                           : g.physicalMax;
    // A physical range of 0 to 0, which is also what a descriptor that sets none has, means that
    // physical units equal logical ones.
    if (base.physicalMin == 0 && base.physicalMax == 0) {
      base.physicalMin = base.logicalMin;
      base.physicalMax = base.logicalMax;
    }
    base.unit = g.unit;
    base.unitExponent = g.unitExponent;
    const bool variable = flags & kVariable;
    const bool buffer = variable && (flags & kBufferedBytes);
    // A buffered variable field becomes one element over all its values; other fields get one
    // element per value, arrays included.
    const size_t values = buffer ? 1 : g.reportCount;
    // Checked before usages are expanded and elements made, so a large report count fails without
    // the work.
    if (m_count + values > kMaxElements) fail("more than " + std::to_string(kMaxElements) + " elements");
    const Usages u = usages(variable && !buffer ? g.reportCount : 1);

    for (size_t i = 0; i < values; ++i) {
      HIDElement element = base;
      uint32_t usage = u.first;
      // With fewer usages than values the last usage repeats: three usages for five values give
      // the fourth and fifth the third usage.
      if (variable && !buffer && !u.list.empty()) usage = u.list[std::min(i, u.list.size() - 1)];
      element.usagePage = usage >> 16;
      element.usage = usage & 0xFFFF;
      // A field at bit 8 with three values of eight bits puts them at 8, 16 and 24.
      element.bitOffset = offset + uint32_t(i) * g.reportSize;
      element.reportCount = buffer ? g.reportCount : 1;
      if (!variable) {
        element.usageMin = u.rangeMin;
        element.usageMax = u.rangeMax;
      }
      switch (type) {
        case HIDReportType::Input: element.type = inputType(flags, g.reportSize, usage); break;
        case HIDReportType::Output: element.type = iokit::kIOHIDElementTypeOutput; break;
        case HIDReportType::Feature: element.type = iokit::kIOHIDElementTypeFeature; break;
      }
      add(std::move(element));
    }
  }

  struct Range {
    LocalUsage minimum, maximum;
    size_t at;
  };

  // Borrowed, not copied; the bytes must outlive run().
  const uint8_t* m_data;
  const size_t m_size;
  size_t m_itemOffset = 0;
  ReportDescriptor m_result;
  Globals m_globals;
  std::vector<Globals> m_pushed;
  Locals m_locals;
  std::vector<Range> m_ranges;
  std::vector<std::vector<HIDElement>*> m_stack;  // the open collections' children
  // Collections count too; this is also the last cookie given out.
  size_t m_count = 0;
  bool m_sawTopLevel = false;
};

// Gathers the non-collection elements depth first, in the order they were declared. The pointers
// lead into the tree and hold while it is neither changed nor destroyed.
void collectValues(const std::vector<HIDElement>& elements, std::vector<const HIDElement*>& out) {
  for (const auto& e : elements) {
    if (e.isCollection()) collectValues(e.children, out);
    else out.push_back(&e);
  }
}

const HIDElement* findElement(const std::vector<HIDElement>& elements, uint32_t cookie) {
  for (const auto& e : elements) {
    if (e.cookie == cookie) return &e;
    if (const HIDElement* found = findElement(e.children, cookie)) return found;
  }
  return nullptr;
}

foundation::Array treeOf(const std::vector<HIDElement>& elements) {
  foundation::Array out;
  for (const auto& e : elements) {
    foundation::Dictionary d{{iokit::kIOHIDElementTypeKey, e.type},
                             {"UsagePage", e.usagePage},
                             {"Usage", e.usage},
                             {iokit::kIOHIDElementCookieKey, e.cookie}};
    if (e.isCollection()) {
      d["CollectionType"] = e.collectionType;
      d[iokit::kIOHIDElementSizeKey] = 0;
      d[iokit::kIOHIDElementKey] = treeOf(e.children);
    } else {
      d[iokit::kIOHIDElementSizeKey] = e.sizeBits();
      d["ReportID"] = e.reportID;
      d["ReportSize"] = e.reportSize;
      d["ReportCount"] = e.reportCount;
      d["Min"] = e.logicalMin;
      d["Max"] = e.logicalMax;
      d["ScaledMin"] = e.physicalMin;
      d["ScaledMax"] = e.physicalMax;
      d["Unit"] = e.unit;
      d["UnitExponent"] = e.unitExponent;
      d["IsRelative"] = bool(e.flags & kRelative);
      d["IsWrapping"] = bool(e.flags & kWrap);
      d["IsNonLinear"] = bool(e.flags & kNonLinear);
      d["HasPreferredState"] = !(e.flags & kNoPreferred);
      d["HasNullState"] = bool(e.flags & kNullState);
      d["IsArray"] = !(e.flags & kVariable);
      if (!(e.flags & kVariable)) {
        // The bounds carry the usage page in their upper half; the published value is the usage
        // alone.
        d["UsageMin"] = e.usageMin & 0xFFFF;
        d["UsageMax"] = e.usageMax & 0xFFFF;
      }
    }
    out.emplace_back(std::move(d));
  }
  return out;
}

}  // namespace

ReportDescriptorError::ReportDescriptorError(const std::string& what, size_t offset)
    : std::runtime_error("report descriptor: " + what + " at byte " + std::to_string(offset)), m_offset(offset) {}

ReportDescriptor parseReportDescriptor(const uint8_t* data, size_t size) {
  // Null with size 0 is accepted and gives a descriptor without elements or reports.
  if (!data && size > 0) throw ReportDescriptorError("no bytes", 0);
  return Parser(data, size).run();
}

std::vector<const HIDElement*> ReportDescriptor::valueElements() const {
  std::vector<const HIDElement*> out;
  collectValues(elements, out);
  return out;
}

const HIDElement* ReportDescriptor::element(uint32_t cookie) const { return findElement(elements, cookie); }

// Fields declared before any report id item are found under id 0. The result is null for a report
// the descriptor does not declare.
const HIDReportInfo* ReportDescriptor::report(HIDReportType type, uint8_t id) const {
  for (const auto& r : reports)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

// The id byte is added for every report once the descriptor uses ids. The result is 0 when no
// report has this type.
uint32_t ReportDescriptor::maxReportBytes(HIDReportType type) const {
  uint32_t most = 0;
  for (const auto& r : reports)
    if (r.type == type) most = std::max(most, r.bytes() + (usesReportIDs ? 1 : 0));
  return most;
}

foundation::Array elementTree(const ReportDescriptor& descriptor) { return treeOf(descriptor.elements); }

// Bit 0 is the lowest bit of the first byte. From the bytes 34 12, eight bits at offset 4 give
// 0x23. Bits past the payload read as 0, and at most 32 are taken.
uint32_t extractBits(std::span<const uint8_t> payload, uint32_t bitOffset, uint32_t bits) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < bits && i < 32; ++i) {
    const uint64_t bit = uint64_t(bitOffset) + i;
    const size_t byte = size_t(bit / 8);
    if (byte >= payload.size()) break;
    if (payload[byte] >> (bit % 8) & 1) value |= 1u << i;
  }
  return value;
}

// Clears bits as well as setting them and leaves the neighbours alone: writing 5 in three bits at
// offset 2 of 0xFF gives 0xF7. Bits past the payload are dropped.
void insertBits(std::span<uint8_t> payload, uint32_t bitOffset, uint32_t bits, uint32_t value) {
  for (uint32_t i = 0; i < bits && i < 32; ++i) {
    const uint64_t bit = uint64_t(bitOffset) + i;
    const size_t byte = size_t(bit / 8);
    if (byte >= payload.size()) break;
    const uint8_t mask = uint8_t(1u << (bit % 8));
    if (value >> i & 1) payload[byte] |= mask;
    else payload[byte] &= uint8_t(~mask);
  }
}

void readElement(const HIDElement& element, std::span<const uint8_t> payload, int32_t& value,
                 std::vector<uint8_t>& longValue) {
  longValue.clear();
  const uint32_t total = element.sizeBits();
  if (element.isBuffer() || element.reportSize > 32) {
    // Rounded up to whole bytes: twelve bits take two, the second holding the last four bits with
    // zeros above them. The value below is still filled, from the element's first 32 bits at most.
    longValue.resize((total + 7) / 8);
    for (uint32_t bit = 0; bit < total; bit += 8)
      longValue[bit / 8] = uint8_t(extractBits(payload, element.bitOffset + bit, std::min(8u, total - bit)));
  }
  uint32_t raw = extractBits(payload, element.bitOffset, std::min(32u, element.reportSize));
  // Only a negative minimum makes a field signed: eight bits 0xFE give -2 with minimum -127 but
  // 254 with minimum 0. Full 32-bit fields need no extension, and the shift would be undefined for
  // them.
  if (element.logicalMin < 0 && element.reportSize > 0 && element.reportSize < 32 && (raw >> (element.reportSize - 1) & 1))
    raw |= ~0u << element.reportSize;
  value = int32_t(raw);
}

void writeElement(const HIDElement& element, std::span<uint8_t> payload, int32_t value,
                  const std::vector<uint8_t>& longValue) {
  const uint32_t total = element.sizeBits();
  // A non-empty longValue takes precedence over value. If it is shorter than the element the rest
  // is written as zeros, and bytes beyond the element are ignored.
  if (!longValue.empty()) {
    for (uint32_t bit = 0; bit < total; bit += 8) {
      const uint8_t byte = bit / 8 < longValue.size() ? longValue[bit / 8] : 0;
      insertBits(payload, element.bitOffset + bit, std::min(8u, total - bit), byte);
    }
    return;
  }
  // The value is cut to the field's width, not clamped to its range: -2 in eight bits is written
  // as 0xFE.
  insertBits(payload, element.bitOffset, std::min(32u, element.reportSize), uint32_t(value));
}

}  // namespace linuxiokit
