// The host description file (keys in docs/host-description.md); XML and binary property lists
// are both accepted.
#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/coreaudio/AudioFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/sim/audio/SessionDevices.h"
#include "platform/sim/audio/SimAudioHost.h"

namespace sim {

namespace {

using foundation::Value;

class Reader {
 public:
  explicit Reader(std::filesystem::path file) : m_file(std::move(file)) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("host description " + m_file.string() + ": " + what);
  }

  std::string string(const Value& dict, const char* key, const std::string& fallback, const std::string& where) const {
    if (!dict.contains(key)) return fallback;
    const Value& v = dict[key];
    if (!v.isString()) fail(where + key + " must be a string");
    return v.stringValue();
  }

  double number(const Value& dict, const char* key, double fallback, const std::string& where) const {
    if (!dict.contains(key)) return fallback;
    return numberOf(dict[key], where + key);
  }

  double numberOf(const Value& v, const std::string& where) const {
    if (!v.isInteger() && !v.isReal()) fail(where + " must be a number");
    if (!std::isfinite(v.doubleValue())) fail(where + " must be a finite number");
    return v.doubleValue();
  }

  uint32_t count(const Value& v, const std::string& where) const {
    const double n = numberOf(v, where);
    if (n < 0 || n > 64 || n != double(uint32_t(n))) fail(where + " must be a whole number from 0 to 64");
    return uint32_t(n);
  }

  bool boolean(const Value& dict, const char* key, bool fallback, const std::string& where) const {
    if (!dict.contains(key)) return fallback;
    if (!dict[key].isBoolean()) fail(where + key + " must be true or false");
    return dict[key].boolValue();
  }

  // A channel count (one stream) or an array of them (one per stream).
  std::vector<uint32_t> streams(const Value& dict, const char* key, const std::string& where) const {
    if (!dict.contains(key)) return {};
    const Value& v = dict[key];
    std::vector<uint32_t> out;
    if (v.isArray()) {
      for (const Value& item : v.arrayValue()) out.push_back(count(item, where + key));
    } else if (const uint32_t n = count(v, where + key); n > 0) {
      out.push_back(n);
    }
    return out;
  }

  std::vector<uint32_t> channels(const Value& dict, const char* key, const std::string& where) const {
    if (!dict.contains(key)) return {};
    if (!dict[key].isArray()) fail(where + key + " must be an array of channel numbers");
    std::vector<uint32_t> out;
    for (const Value& item : dict[key].arrayValue()) out.push_back(count(item, where + key));
    return out;
  }

  InputSignal signal(const Value& dict, const std::string& where) const {
    InputSignal s;
    if (!dict.contains("Input")) return s;
    const Value& node = dict["Input"];
    if (!node.isDictionary()) fail(where + "Input must be a dictionary");
    const std::string inner = where + "Input.";
    const std::string kind = string(node, "Signal", "silence", inner);
    if (kind == "silence") {
      s.kind = InputSignal::Kind::Silence;
    } else if (kind == "sine") {
      s.kind = InputSignal::Kind::Sine;
      s.frequency = number(node, "Frequency", s.frequency, inner);
      s.level = number(node, "Level", s.level, inner);
      if (s.frequency <= 0 || s.level < 0 || s.level > 1) fail(inner + "Frequency or Level out of range");
    } else if (kind == "file") {
      s.kind = InputSignal::Kind::File;
      std::filesystem::path file = string(node, "File", "", inner);
      if (file.empty()) fail(inner + "File is missing");
      s.file = file.is_absolute() ? file : m_file.parent_path() / file;
      // A file that cannot be played would only record silence.
      std::error_code ec;
      if (!std::filesystem::is_regular_file(s.file, ec)) fail(inner + "File " + s.file.string() + " does not exist");
      std::unique_ptr<coreaudio::AudioFile> audio;
      if (coreaudio::AudioFile::open(s.file.string(), audio) != coreaudio::noErr)
        fail(inner + "File " + s.file.string() + " cannot be read as sound");
    } else {
      fail(inner + "Signal must be silence, sine or file");
    }
    return s;
  }

  AudioDeviceDescription device(const Value& dict, size_t index) const {
    const std::string where = "Devices[" + std::to_string(index) + "].";
    if (!dict.isDictionary()) fail("Devices[" + std::to_string(index) + "] must be a dictionary");
    AudioDeviceDescription d;
    d.name = string(dict, "Name", "", where);
    if (d.name.empty()) fail(where + "Name is missing");
    d.uid = string(dict, "UID", d.name, where);
    d.inputStreams = streams(dict, "InputChannels", where);
    d.outputStreams = streams(dict, "OutputChannels", where);
    d.sampleRate = number(dict, "SampleRate", d.sampleRate, where);
    if (d.sampleRate < 1000 || d.sampleRate > 384000) fail(where + "SampleRate out of range");
    const double frames = number(dict, "BufferFrameSize", d.bufferFrameSize, where);
    if (frames < 1 || frames > 65536) fail(where + "BufferFrameSize out of range");
    d.bufferFrameSize = uint32_t(frames);
    const double offset = number(dict, "SafetyOffset", 0, where);
    if (offset < 0 || offset > 65536) fail(where + "SafetyOffset out of range");
    d.safetyOffset = uint32_t(offset);
    d.loopback = boolean(dict, "Loopback", false, where);
    d.input = signal(dict, where);
    d.inputChannelsWithoutVolume = channels(dict, "InputChannelsWithoutVolume", where);
    d.outputChannelsWithoutVolume = channels(dict, "OutputChannelsWithoutVolume", where);
    d.inputChannelsWithoutMute = channels(dict, "InputChannelsWithoutMute", where);
    d.outputChannelsWithoutMute = channels(dict, "OutputChannelsWithoutMute", where);
    if (const std::string why = SessionDevices::whyNotStorable(d); !why.empty()) fail(where + why);
    return d;
  }

  HostDescription read() const {
    std::string error;
    const auto root = foundation::PropertyList::read(m_file, &error);
    if (!root) fail("cannot be read: " + error);
    if (!root->isDictionary()) fail("is not a property list dictionary");
    HostDescription host;
    if (root->contains("Devices")) {
      const Value& devices = (*root)["Devices"];
      if (!devices.isArray()) fail("Devices must be an array");
      if (devices.count() > SessionDevices::kMaxDevices)
        fail("Devices lists more than " + std::to_string(SessionDevices::kMaxDevices) + " devices");
      for (size_t i = 0; i < devices.count(); ++i) {
        host.devices.push_back(device(devices.at(i), i));
        for (size_t j = 0; j < i; ++j)
          if (host.devices[j].uid == host.devices[i].uid)
            fail("Devices[" + std::to_string(i) + "].UID \"" + host.devices[i].uid + "\" is already the UID of Devices[" +
                 std::to_string(j) + "]");
      }
    }
    host.defaultInput = string(*root, "DefaultInput", "", "");
    host.defaultOutput = string(*root, "DefaultOutput", "", "");
    host.defaultSystemOutput = string(*root, "DefaultSystemOutput", host.defaultOutput, "");
    return host;
  }

 private:
  std::filesystem::path m_file;
};

}  // namespace

HostDescription HostDescription::load(const std::filesystem::path& file) { return Reader(file).read(); }

HostDescription HostDescription::builtInDefault() {
  auto device = [](std::string name, std::string uid, uint32_t in, uint32_t out, bool loopback) {
    AudioDeviceDescription d;
    d.name = std::move(name);
    d.uid = std::move(uid);
    if (in) d.inputStreams = {in};
    if (out) d.outputStreams = {out};
    d.sampleRate = 48000;
    d.bufferFrameSize = 512;
    d.loopback = loopback;
    return d;
  };
  HostDescription host;
  host.devices.push_back(device("KAVRO Microphone with tovaCAP", "KAVROVirtualMicrophone", 2, 2, true));
  host.devices.push_back(device("KAVRO Speaker with tovaCAP", "KAVROVirtualSpeaker", 2, 2, true));
  host.devices.push_back(device("Built-in Microphone", "BuiltInMicrophone", 2, 0, false));
  host.devices.push_back(device("Built-in Output", "BuiltInOutput", 0, 2, false));
  host.defaultInput = "BuiltInMicrophone";
  host.defaultOutput = host.defaultSystemOutput = "BuiltInOutput";
  return host;
}

}  // namespace sim
