/*
 * Turns a settings record into bytes and back, and supplies the defaults and the checks that
 * stored values must pass. encodeSettings and decodeSettings walk the same fixed field order
 * through a small writer and reader; the bytes carry no names or tags, so both must change
 * together. Decoding starts from a record already filled in and overwrites a field only with an
 * acceptable value. Doubles pass through encodeExtended and decodeExtended, which assemble the
 * bits by hand.
 */
#include "recorder/app/recSettings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace recorder {

namespace {

// A braced list of literals deduces const char* for T, which conflicts with a std::string value,
// so the string checks name T explicitly.
template <class T>
bool oneOf(const T& value, std::initializer_list<T> accepted) {
  for (const T& a : accepted)
    if (a == value) return true;
  return false;
}

class settingsWriter {
 public:
  void u32(uint32_t v) {
    // 44100 (0xAC44) becomes 44 AC 00 00; shifting keeps the result independent of the machine's
    // byte order.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void str(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
  }
  void real(double d) {
    uint8_t b[10];
    encodeExtended(d, b);
    m_bytes.insert(m_bytes.end(), b, b + 10);
  }
  std::vector<uint8_t> take() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Every read checks the bytes left first, so a count field can never send it past the end.
class settingsReader {
 public:
  // Keeps a reference, not a copy: the vector must outlive the reader.
  explicit settingsReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(m_bytes[m_pos + i]) << (8 * i);
    m_pos += 4;
    return true;
  }
  bool str(std::string& s) {
    uint32_t n = 0;
    // With a count of 50 and 10 bytes left this fails with the position already past the count, so
    // the caller must stop reading there.
    if (!u32(n) || n > left()) return false;
    s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
    m_pos += n;
    return true;
  }
  bool real(double& d) {
    if (left() < 10) return false;
    d = decodeExtended(m_bytes.data() + m_pos);
    m_pos += 10;
    return true;
  }

 private:
  // Cannot wrap below zero, because m_pos advances only after a check against this value.
  size_t left() const { return m_bytes.size() - m_pos; }
  const std::vector<uint8_t>& m_bytes;
  size_t m_pos = 0;
};

}  // namespace

std::string recSettings::defaultRecordFolder(const std::string& home) {
  return home + "/Documents/KAVRO Audio/";
}

std::optional<std::string> recSettings::cleanFileName(const std::string& name) {
  std::string clean;
  // A NUL would end the name early in every file call: the file would be the folder itself.
  for (char c : name)
    if (c != '\0' && std::string_view("/\\@!#$%").find(c) == std::string_view::npos) clean += c;
  // Tested after the removal, since "/.." becomes ".." only then. An empty result is accepted.
  if (clean == "." || clean == "..") return std::nullopt;
  return clean;
}

double recSettings::volumeLevel(double stored) {
  // Must come before the clamp: comparisons with NaN are false, so clamp would hand NaN back and
  // volumePercent would convert it to int, which is undefined.
  if (std::isnan(stored)) return recSettings().playVolume;
  return std::clamp(stored, 0.0, 1.0);
}

int recSettings::volumePercent(double stored) { return int(volumeLevel(stored) * 100); }

recSettings recSettings::defaults(const std::string& preferredLanguage, const std::string& home) {
  recSettings s;
  s.language = preferredLanguage == "zh-Hant" ? "Traditional Chinese" : "English";
  s.recordFolder = defaultRecordFolder(home);
  return s;
}

std::vector<uint8_t> encodeSettings(const recSettings& s) {
  settingsWriter w;
  w.str(s.fileType);
  w.u32(s.channels);
  w.u32(s.bitsPerSample);
  w.u32(s.sampleRate);
  w.u32(s.bitrate);
  w.u32(s.useTimestampName);
  w.str(s.customFileName);
  w.u32(s.repeatSeconds);
  w.str(s.recordDeviceUID);
  w.str(s.playDeviceUID);
  // decodeSettings drops this field, but it must be written to keep the later ones in place.
  w.str(s.language);
  w.str(s.skin);
  w.str(s.recordFolder);
  w.real(s.savedMicVolume);
  w.real(s.playVolume);
  w.u32(s.reservedFlag);
  w.u32(s.agcOn);
  w.u32(s.audioQuality);
  return w.take();
}

int decodeSettings(const std::vector<uint8_t>& bytes, recSettings& s) {
  settingsReader r(bytes);
  int fields = 0;
  uint32_t u = 0;
  std::string text;
  double d = 0;
  // Each step reads one field and applies it when accepted; a short read ends the file.
  auto number = [&](uint32_t& field, std::initializer_list<uint32_t> accepted) {
    if (!r.u32(u)) return false;
    // A refused value leaves the field as it was yet still counts as read, so a sample rate of
    // 12345 does not stop the fields after it.
    if (oneOf(u, accepted)) field = u;
    ++fields;
    return true;
  };
  auto string = [&](auto apply) {
    if (!r.str(text)) return false;
    apply(text);
    ++fields;
    return true;
  };
  auto real = [&](double& field) {
    if (!r.real(d)) return false;
    field = d;
    ++fields;
    return true;
  };
  auto anything = [](std::string& field) { return [&field](const std::string& v) { field = v; }; };

  (void)(string([&](const std::string& v) {
           if (oneOf<std::string>(v, {"WAV", "MP3", "M4A"})) s.fileType = v;
         }) &&
         number(s.channels, {1, 2}) && number(s.bitsPerSample, {8, 16, 32}) &&
         number(s.sampleRate, {8000, 22050, 44100, 48000}) && number(s.bitrate, {128, 192, 320}) &&
         number(s.useTimestampName, {0, 1}) && string([&](const std::string& v) {
           if (auto clean = recSettings::cleanFileName(v)) s.customFileName = *clean;
         }) &&
         number(s.repeatSeconds, {3, 6, 10}) && string(anything(s.recordDeviceUID)) &&
         string(anything(s.playDeviceUID)) &&
         string([](const std::string&) {}) &&  // the language follows the system, never the file
         string([&](const std::string& v) {
           if (oneOf<std::string>(v, {"Black", "White"})) s.skin = v;
         }) &&
         string([&](const std::string& v) {
           // With an error_code, a path that cannot be examined gives false instead of an
           // exception.
           std::error_code ec;
           // With a NUL inside, the folder checked would not be the folder written to.
           if (!v.empty() && v.find('\0') == std::string::npos && std::filesystem::is_directory(v, ec))
             s.recordFolder = v;
         }) &&
         real(s.savedMicVolume) && real(s.playVolume) && number(s.reservedFlag, {0, 1}) &&
         number(s.agcOn, {0, 1}) && number(s.audioQuality, {0, 1, 2}));
  return fields;
}

void encodeExtended(double value, uint8_t out[10]) {
  // signbit also catches -0.0, which value < 0 would miss.
  uint16_t signExp = std::signbit(value) ? 0x8000 : 0;
  uint64_t mantissa = 0;
  if (std::isnan(value)) {
    signExp |= 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    signExp |= 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    // For 1.0, frexp gives m = 0.5 and exp = 1, so the mantissa is 0x8000000000000000 and the
    // exponent 1 - 1 + 16383 = 0x3FFF.
    int exp = 0;
    const double m = std::frexp(std::fabs(value), &exp);  // m in [0.5, 1)
    // m * 2^64 is exact: the double's 53 bits land at the top of the 64-bit mantissa.
    mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    signExp |= static_cast<uint16_t>(exp - 1 + 16383);
  }
  out[0] = uint8_t(signExp >> 8);
  out[1] = uint8_t(signExp);
  for (int i = 0; i < 8; ++i) out[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

double decodeExtended(const uint8_t in[10]) {
  const uint16_t signExp = uint16_t(in[0] << 8 | in[1]);
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | in[2 + i];
  const bool negative = signExp & 0x8000;
  const int exp = signExp & 0x7FFF;
  double value;
  if (exp == 0 && mantissa == 0) {
    value = 0;
  } else if (exp == 0x7FFF) {
    // The shift drops the explicit integer bit: 0x8000000000000000 becomes zero and means
    // infinity, while the 0xC000000000000000 written for NaN leaves a bit set.
    value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
  } else {
    // The mantissa is taken as a whole number, hence the extra 63: 2^63 with exponent 16383 gives
    // 2^63 * 2^-63 = 1.
    value = std::ldexp(static_cast<double>(mantissa), exp - 16383 - 63);
  }
  return negative ? -value : value;
}

}  // namespace recorder
