#include "platform/foundation/PropertyListLimits.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace foundation {

namespace {

std::string tooDeep() { return "property list nested deeper than " + std::to_string(kPropertyListMaxNesting) + " levels"; }

// The characters that end an element's name: '>', '/' and white space.
constexpr std::array<bool, 256> kNameEnd = [] {
  std::array<bool, 256> ends{};
  for (const char c : {'>', '/', ' ', '\t', '\r', '\n'}) ends[uint8_t(c)] = true;
  return ends;
}();

// XML: the depth of <array> and <dict> elements, as the parser will build them. Comments,
// processing instructions, declarations and character data sections hold no elements.
std::optional<std::string> xmlLimitsExceeded(std::string_view text) {
  size_t depth = 0;
  size_t at = 0;
  const auto skipPast = [&](std::string_view end) {
    const size_t found = text.find(end, at);
    at = found == std::string_view::npos ? text.size() : found + end.size();
  };
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    // The character after '<' tells markup that holds no elements ("<!", "<?") from an element.
    const char kind = rest.size() > 1 ? rest[1] : '\0';
    if (kind == '!' && rest.starts_with("<!--")) {
      at += 4;
      skipPast("-->");
    } else if (kind == '!' && rest.starts_with("<![CDATA[")) {
      at += 9;
      skipPast("]]>");
    } else if (kind == '?') {
      at += 2;
      skipPast("?>");
    } else if (kind == '!') {
      at += 2;
      skipPast(">");
    } else {
      // Only <array> and <dict> count; the name ends at '>', '/' or white space, so the element
      // ends at the first '>' after its opening.
      const size_t nameAt = kind == '/' ? 2 : 1;
      const auto named = [&](std::string_view name) {
        return rest.substr(nameAt).starts_with(name) &&
               (rest.size() == nameAt + name.size() || kNameEnd[uint8_t(rest[nameAt + name.size()])]);
      };
      const bool container = named("array") || named("dict");
      const size_t close = text.find('>', at + nameAt);
      const bool selfClosing = close != std::string_view::npos && close > 0 && text[close - 1] == '/';
      at = close == std::string_view::npos ? text.size() : close + 1;
      if (!container) continue;
      if (kind == '/') {
        if (depth > 0) --depth;
      } else if (!selfClosing && ++depth > kPropertyListMaxNesting) {
        return tooDeep();
      }
    }
  }
  return std::nullopt;
}

// Binary: the trailer, the offset table and every container's references are read as the parser
// reads them; the depth and the written-out size of every object are worked out once each.
class BinaryScan {
 public:
  explicit BinaryScan(std::string_view bytes) : m_bytes(bytes) {}

  std::optional<std::string> run() {
    constexpr size_t kHeader = 8, kTrailer = 32;
    if (m_bytes.size() < kHeader + kTrailer) return damaged();
    const size_t trailer = m_bytes.size() - kTrailer;
    m_offsetSize = uint8_t(m_bytes[trailer + 6]);
    m_refSize = uint8_t(m_bytes[trailer + 7]);
    const uint64_t count = number(trailer + 8, 8);
    const uint64_t root = number(trailer + 16, 8);
    m_tableAt = number(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) return damaged();
    // Every object takes a byte and an offset at least: counts beyond the file are damage.
    if (count == 0 || count > m_bytes.size() || root >= count) return damaged();
    if (m_tableAt > trailer || (trailer - m_tableAt) / m_offsetSize < count) return damaged();
    m_count = count;
    m_state.assign(count, kUnseen);
    m_depth.assign(count, 0);
    m_size.assign(count, 0);
    m_keyChecked.assign(count, 0);
    return walk(root);
  }

 private:
  enum State : uint8_t { kUnseen, kOpen, kDone };
  struct Container {
    size_t refsAt = 0;    // first reference
    uint64_t refs = 0;    // references (a dictionary's keys, then its values)
    uint64_t keys = 0;    // references that are keys
  };
  struct Frame {
    uint64_t object;
    Container container;
    uint64_t next = 0;
    size_t depth = 0;
    uint64_t size = 1;
  };

  static std::optional<std::string> damaged() { return std::string("damaged binary property list"); }

  uint64_t number(size_t at, size_t width) const {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | uint8_t(m_bytes[at + i]);
    return v;
  }

  // The count of the object at `at` (the marker's low four bits, or the integer after the marker
  // when they are all set) and where its contents begin; false when that runs past the objects.
  bool countOf(size_t at, uint64_t& count, size_t& contentAt) const {
    count = uint8_t(m_bytes[at]) & 0x0F;
    contentAt = at + 1;
    if (count != 0x0F) return true;
    if (contentAt >= m_tableAt) return false;
    const uint8_t intMarker = uint8_t(m_bytes[contentAt]);
    if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
    const size_t width = size_t(1) << (intMarker & 0x0F);
    if (contentAt + 1 + width > m_tableAt) return false;
    count = number(contentAt + 1, width);
    contentAt += 1 + width;
    return true;
  }

  // The object's references, or nothing for a leaf; false when the object lies outside the file.
  bool containerOf(uint64_t object, std::optional<Container>& out) const {
    out.reset();
    const uint64_t at = number(m_tableAt + object * m_offsetSize, m_offsetSize);
    if (at >= m_tableAt) return false;
    const uint8_t marker = uint8_t(m_bytes[at]);
    const uint8_t type = marker >> 4;
    if (type != 0xA && type != 0xC && type != 0xD) return true;
    uint64_t entries = 0;
    size_t refsAt = 0;
    if (!countOf(at, entries, refsAt)) return false;
    const uint64_t refs = type == 0xD ? entries * 2 : entries;
    if (entries > m_bytes.size() || refs > (m_tableAt - refsAt) / m_refSize) return false;
    out = Container{refsAt, refs, type == 0xD ? entries : 0};
    return true;
  }

  // keyHoldsNul, each object looked at once however often it is used as a key.
  bool keyHoldsNulOnce(uint64_t object) {
    if (m_keyChecked[object] == 0) m_keyChecked[object] = keyHoldsNul(object) ? 2 : 1;
    return m_keyChecked[object] == 2;
  }

  // The parser library aborts on a dictionary key holding a NUL character (its text accessor
  // checks the length against strlen): such a key is damage here.
  bool keyHoldsNul(uint64_t object) const {
    const uint64_t at = number(m_tableAt + object * m_offsetSize, m_offsetSize);
    if (at >= m_tableAt) return false;
    const uint8_t marker = uint8_t(m_bytes[at]);
    const uint8_t type = marker >> 4;
    if (type != 0x5 && type != 0x6) return false;
    uint64_t units = 0;
    size_t textAt = 0;
    if (!countOf(at, units, textAt)) return false;
    const size_t unitSize = type == 0x6 ? 2 : 1;
    if (units > (m_tableAt - textAt) / unitSize) return false;
    for (uint64_t i = 0; i < units; ++i) {
      bool zero = true;
      for (size_t b = 0; b < unitSize; ++b) zero = zero && m_bytes[textAt + i * unitSize + b] == 0;
      if (zero) return true;
    }
    return false;
  }

  std::optional<std::string> walk(uint64_t root) {
    std::vector<Frame> stack;
    const auto enter = [&](uint64_t object) -> std::optional<std::string> {
      std::optional<Container> container;
      if (!containerOf(object, container)) return damaged();
      if (!container) {
        m_state[object] = kDone;
        m_depth[object] = 0;
        m_size[object] = 1;
        return std::nullopt;
      }
      if (stack.size() == kPropertyListMaxNesting)
        return tooDeep();
      m_state[object] = kOpen;
      stack.push_back(Frame{object, *container});
      return std::nullopt;
    };
    if (auto refused = enter(root)) return refused;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.container.refs) {
        // A shared container already finished may be deeper than the stack shows.
        const size_t depth = frame.depth + 1;
        if (depth > kPropertyListMaxNesting)
          return tooDeep();
        const uint64_t object = frame.object, size = frame.size;
        m_state[object] = kDone;
        m_depth[object] = depth;
        m_size[object] = size;
        stack.pop_back();
        if (!stack.empty())
          if (auto refused = add(stack.back(), depth, size)) return refused;
        continue;
      }
      const uint64_t child = number(frame.container.refsAt + frame.next * m_refSize, m_refSize);
      const bool key = frame.next < frame.container.keys;
      ++frame.next;
      if (child >= m_count) return damaged();
      if (key && keyHoldsNulOnce(child)) return std::string("property list key with a NUL character");
      if (m_state[child] == kOpen) return std::string("property list refers to itself");
      if (m_state[child] == kDone) {
        if (auto refused = add(frame, m_depth[child], m_size[child])) return refused;
        continue;
      }
      if (auto refused = enter(child)) return refused;
      if (m_state[child] == kDone)  // a leaf
        if (auto refused = add(stack.back(), 0, 1)) return refused;
    }
    return std::nullopt;
  }

  // A child's depth and size counted into its container.
  std::optional<std::string> add(Frame& parent, size_t depth, uint64_t size) {
    parent.depth = std::max(parent.depth, depth);
    parent.size += size;
    if (parent.size > kPropertyListMaxValues)
      return "property list holds more than " + std::to_string(kPropertyListMaxValues) + " values";
    return std::nullopt;
  }

  std::string_view m_bytes;
  uint8_t m_offsetSize = 0, m_refSize = 0;
  uint64_t m_tableAt = 0, m_count = 0;
  std::vector<uint8_t> m_state;
  std::vector<size_t> m_depth;
  std::vector<uint64_t> m_size;
  std::vector<uint8_t> m_keyChecked;  // 0 not yet, 1 no NUL, 2 a NUL
};

}  // namespace

std::optional<std::string> propertyListLimitsExceeded(std::string_view bytes, bool binary) {
  return binary ? BinaryScan(bytes).run() : xmlLimitsExceeded(bytes);
}

}  // namespace foundation
