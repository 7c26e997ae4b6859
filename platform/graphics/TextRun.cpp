/*
 * Holds text as UTF-16 with a list of distinct styles and, for each unit, an index into that list.
 * UTF-8 is converted on the way in and out, with malformed input replaced rather than refused.
 * Restyling only rewrites indexes, and sizes are laid out afresh on each call.
 */
#include "platform/graphics/TextRun.h"

#include <algorithm>
#include <stdexcept>

#include "platform/graphics/TextLayout.h"

namespace graphics {

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits tell how many bytes follow; -1 marks a byte that cannot start a
    // sequence. For E2 82 AC two follow, and the payload bits 2, 02 and 2C join to 0x20AC.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    char32_t code = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0 && i + extra < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for 0, along with surrogates and values beyond
    // Unicode.
    if (valid && (code < kSmallest[extra > 0 ? extra : 0] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(u'\uFFFD');
      // Only one byte is skipped, so decoding resumes at the very next one: a text ending in a
      // cut-off E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    i += extra + 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // An unpaired surrogate has no valid UTF-8 form, so it is written as U+FFFD.
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

TextRun::TextRun(std::u16string text, const TextStyle& style)
    : m_text(std::move(text)), m_styles{style}, m_styleOfUnit(m_text.size(), 0) {}

TextRun::TextRun(std::string_view utf8, const TextStyle& style) : TextRun(toUtf16(utf8), style) {}

std::string TextRun::utf8() const { return toUtf8(m_text); }

void TextRun::setStyle(std::size_t position, std::size_t count, const TextStyle& style) {
  if (position >= m_text.size()) return;
  // Clamping against the remaining length avoids adding position and count, which could overflow
  // when a caller passes a huge count to mean "to the end".
  count = std::min(count, m_text.size() - position);
  auto found = std::find(m_styles.begin(), m_styles.end(), style);
  if (found == m_styles.end()) {
    // Indexes are 16 bits wide, so 65536 styles fit, numbered 0 to 65535. Styles no longer used by
    // any unit stay in the list and still count.
    if (m_styles.size() > 0xFFFF) throw std::length_error("too many styles in one text run");
    found = m_styles.insert(m_styles.end(), style);
  }
  const auto index = static_cast<uint16_t>(found - m_styles.begin());
  std::fill_n(m_styleOfUnit.begin() + position, count, index);
}

Size TextRun::size() const { return measureLines(layOutText(*this)); }

Size TextRun::size(float wrapWidth) const {
  // Snapped like any other coordinate, so 95.5 wraps at 95. A negative width becomes 0, which
  // still wraps.
  return measureLines(layOutText(*this, std::max(0, snap(wrapWidth))));
}

// Groups neighbouring units by style index, which works because setStyle reuses the entry of an
// equal style. Two units in one style read like "ab" [Courier 12 black on clear left max 0 x2],
// where the last number counts UTF-16 units, so a surrogate pair adds 2.
std::string TextRun::describe() const {
  static constexpr const char* kAlignments[] = {"left", "right", "centred"};
  std::string out = "\"" + utf8() + "\" [";
  for (std::size_t start = 0; start < m_text.size();) {
    std::size_t end = start;
    while (end < m_text.size() && m_styleOfUnit[end] == m_styleOfUnit[start]) ++end;
    const TextStyle& s = m_styles[m_styleOfUnit[start]];
    if (start > 0) out += " | ";
    out += s.font.name() + " " + formatNumber(s.font.pointSize()) + " " + colourName(s.foreground) + " on " +
           (s.background ? colourName(*s.background) : "clear") + " " +
           kAlignments[static_cast<int>(s.paragraph.alignment)] + " max " +
           formatNumber(s.paragraph.maximumLineHeight) + " x" + std::to_string(end - start);
    start = end;
  }
  return out + "]";
}

}  // namespace graphics
