// The recorder's settings record and its file, "TovaCAP.rc": the 18 fields one after the other,
// little-endian 32-bit numbers, strings as a 32-bit byte count and UTF-8 bytes, doubles as
// 80-bit extended precision, most significant byte first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recorder {

struct recSettings {
  std::string fileType = "WAV";
  uint32_t channels = 2;
  uint32_t bitsPerSample = 16;
  uint32_t sampleRate = 44100;
  uint32_t bitrate = 128;
  uint32_t useTimestampName = 1;
  std::string customFileName;
  uint32_t repeatSeconds = 3;
  std::string recordDeviceUID;
  std::string playDeviceUID;
  std::string language = "English";
  std::string skin = "White";
  std::string recordFolder;
  double savedMicVolume = 0.9;
  double playVolume = 0.9;
  uint32_t reservedFlag = 0;
  uint32_t agcOn = 1;
  uint32_t audioQuality = 0;

  bool operator==(const recSettings&) const = default;

  // The defaults: the language from the system's first preferred language, the recording
  // folder under the given home directory.
  static recSettings defaults(const std::string& preferredLanguage, const std::string& home);
  static std::string defaultRecordFolder(const std::string& home);
  // A custom file name as it may be stored and used: the characters / \ @ ! # $ % taken out, so
  // that no recording lands outside the recording folder; "." and ".." are refused (nullopt).
  static std::optional<std::string> cleanFileName(const std::string& name);
  // A stored volume as a level to use: 0 to 1 (the file may hold anything, NaN and infinities
  // included); NaN gives the default 0.9. As a bar value: 0 to 100.
  static double volumeLevel(double stored);
  static int volumePercent(double stored);
};

constexpr int kSettingsFieldCount = 18;
// The LAME quality of the recorder's MP3 files (not a setting).
constexpr uint32_t kMp3Quality = 2;

std::vector<uint8_t> encodeSettings(const recSettings& settings);

// Reads the fields in order into `settings`, which holds the defaults. A field is applied only
// when it was read completely and its value is accepted; the first field that runs past the end
// stops the reading. The stored language is read and dropped; a folder is taken only when it
// names an existing directory; the custom file name is cleaned (a refused one is dropped). Returns how many fields were read completely.
int decodeSettings(const std::vector<uint8_t>& bytes, recSettings& settings);

// 80-bit extended precision, big-endian, as the settings file stores doubles.
void encodeExtended(double value, uint8_t out[10]);
double decodeExtended(const uint8_t in[10]);

}  // namespace recorder
