/*
 * Turns the bytes of a string table into a map of keys and values. The bytes are first brought to
 * UTF-8 by their byte-order mark, then a Parser walks the text once with a single position that
 * its methods share and move forward. A syntax error at any depth is thrown as a std::string and
 * caught in run(), which returns the entries completed so far. Reading from a path adds the file
 * access and puts the path before the message.
 */
#include "platform/foundation/StringsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace foundation {

namespace {

// Surrogates and values above 0x10FFFF become U+FFFD, so the output is well-formed for whatever
// number comes in. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 (after its byte-order mark) to UTF-8; unpaired surrogates become U+FFFD.
std::string fromUtf16(const std::string& bytes, size_t start, bool bigEndian) {
  std::string out;
  auto unit = [&](size_t i) {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return static_cast<uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  // A single byte left over at the end is ignored.
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The extra step of 2 skips the low half.
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendUtf8(out, u);
  }
  return out;
}

// Without a mark the bytes pass through unchanged and are taken as UTF-8; they are not validated.
std::string decode(const std::string& bytes) {
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) return fromUtf16(bytes, 2, false);
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) return fromUtf16(bytes, 2, true);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
  return bytes;
}

// The slash belongs to this set, so a//b is one unquoted token: comments are recognized only where
// skipSpace() looks, between tokens.
bool isBareChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("_$+-/:.", c) != nullptr;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::string text) : m_text(std::move(text)) {}

  StringsFile::Table run(std::string* error) {
    StringsFile::Table table;
    try {
      while (skipSpace()) {
        std::string key = token();
        std::string value = key;
        if (!skipSpace()) fail("';' expected at the end of the text");
        if (m_text[m_pos] == '=') {
          ++m_pos;
          if (!skipSpace()) fail("a value is expected after '='");
          value = token();
          skipSpace();
        }
        if (m_pos >= m_text.size() || m_text[m_pos] != ';') fail("';' expected");
        ++m_pos;
        // Reached only after the ';', so an unfinished entry is not stored. A repeated key
        // replaces the earlier value.
        table[std::move(key)] = std::move(value);
      }
      if (error) error->clear();
    } catch (const std::string& message) {
      if (error) *error = message;
    }
    return table;
  }

 private:
  // The line is one more than the line feeds before m_pos. An unterminated comment is reported
  // where it opens, because m_pos has not moved past its start.
  [[noreturn]] void fail(const std::string& what) {
    size_t line = 1;
    for (size_t i = 0; i < m_pos && i < m_text.size(); ++i) line += m_text[i] == '\n';
    throw "line " + std::to_string(line) + ": " + what;
  }

  // Skips blanks and comments; false at the end of the text.
  bool skipSpace() {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++m_pos;
      } else if (m_text.compare(m_pos, 2, "//") == 0) {
        m_pos = m_text.find('\n', m_pos);
        if (m_pos == std::string::npos) m_pos = m_text.size();
      } else if (m_text.compare(m_pos, 2, "/*") == 0) {
        const size_t end = m_text.find("*/", m_pos + 2);
        if (end == std::string::npos) fail("unterminated comment");
        m_pos = end + 2;
      } else {
        return true;
      }
    }
    return false;
  }

  // Needs m_pos inside the text, which callers ensure with skipSpace(). An empty unquoted token is
  // an error, while an empty quoted one is accepted.
  std::string token() {
    if (m_text[m_pos] == '"') return quoted();
    const size_t start = m_pos;
    while (m_pos < m_text.size() && isBareChar(m_text[m_pos])) ++m_pos;
    if (m_pos == start) fail(std::string("unexpected character '") + m_text[m_pos] + "'");
    return m_text.substr(start, m_pos - start);
  }

  // Takes exactly four digits; a fifth is left as ordinary text.
  uint32_t hex4() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = m_pos < m_text.size() ? hexDigit(m_text[m_pos]) : -1;
      if (d < 0) fail("four hexadecimal digits expected after \\u");
      v = v << 4 | static_cast<uint32_t>(d);
      ++m_pos;
    }
    return v;
  }

  std::string quoted() {
    ++m_pos;  // opening quote
    std::string out;
    while (true) {
      if (m_pos >= m_text.size()) fail("unterminated text");
      const char c = m_text[m_pos++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_pos >= m_text.size()) fail("unterminated text");
      const char e = m_text[m_pos++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'u':
        case 'U': {
          uint32_t cp = hex4();
          const bool escapeFollows = m_pos + 1 < m_text.size() && m_text[m_pos] == '\\' &&
                                     (m_text[m_pos + 1] == 'u' || m_text[m_pos + 1] == 'U');
          // A high half followed by a low one is joined into one character. If the second escape
          // is something else, m_pos returns to it so that it is read again by itself, and the
          // lone half becomes U+FFFD in appendUtf8().
          if (cp >= 0xD800 && cp <= 0xDBFF && escapeFollows) {
            const size_t save = m_pos;
            m_pos += 2;
            const uint32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
              m_pos = save;
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          // Up to three octal digits make one byte, not a code point: \101 gives (1 * 8 + 0) * 8 +
          // 1 = 65, the letter A. Three digits can reach 511, so the value is cut to its low eight
          // bits.
          if (e >= '0' && e <= '7') {
            unsigned v = static_cast<unsigned>(e - '0');
            for (int i = 0; i < 2 && m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '7'; ++i)
              v = v * 8 + static_cast<unsigned>(m_text[m_pos++] - '0');
            out += static_cast<char>(v & 0xFF);
          } else {
            out += e;  // \" \\ \' and any other character stand for themselves
          }
      }
    }
  }

  std::string m_text;
  size_t m_pos = 0;
};

}  // namespace

StringsFile::Table StringsFile::parse(const std::string& bytes, std::string* error) {
  return Parser(decode(bytes)).run(error);
}

std::optional<StringsFile::Table> StringsFile::read(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Collected even when the caller passes no error pointer; an empty message means the whole text
  // was parsed.
  std::string parseError;
  Table table = parse(buffer.str(), &parseError);
  if (error) *error = parseError.empty() ? std::string() : path.string() + ": " + parseError;
  return table;
}

}  // namespace foundation
