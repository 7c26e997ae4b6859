// The host description file (keys in docs/host-description.md), read with libplist; XML and
// binary property lists are both accepted.
#include <plist/plist.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/sim/audio/SimAudioHost.h"

namespace sim {

namespace {

struct PlistDeleter {
  void operator()(plist_t p) const { plist_free(p); }
};

class Reader {
 public:
  explicit Reader(std::filesystem::path file) : m_file(std::move(file)) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("host description " + m_file.string() + ": " + what);
  }

  std::string string(plist_t dict, const char* key, const std::string& fallback, const std::string& where) const {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node) return fallback;
    if (plist_get_node_type(node) != PLIST_STRING) fail(where + key + " must be a string");
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string s = value ? value : "";
    free(value);
    return s;
  }

  double number(plist_t dict, const char* key, double fallback, const std::string& where) const {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node) return fallback;
    return numberOf(node, where + key);
  }

  double numberOf(plist_t node, const std::string& where) const {
    if (plist_get_node_type(node) == PLIST_REAL) {
      double v = 0;
      plist_get_real_val(node, &v);
      return v;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return double(int64_t(v));
    }
    fail(where + " must be a number");
  }

  uint32_t count(plist_t node, const std::string& where) const {
    const double v = numberOf(node, where);
    if (v < 0 || v > 64 || v != double(uint32_t(v))) fail(where + " must be a whole number from 0 to 64");
    return uint32_t(v);
  }

  bool boolean(plist_t dict, const char* key, bool fallback, const std::string& where) const {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node) return fallback;
    if (plist_get_node_type(node) != PLIST_BOOLEAN) fail(where + key + " must be true or false");
    uint8_t v = 0;
    plist_get_bool_val(node, &v);
    return v != 0;
  }

  // A channel count (one stream) or an array of them (one per stream).
  std::vector<uint32_t> streams(plist_t dict, const char* key, const std::string& where) const {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node) return {};
    std::vector<uint32_t> out;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
        out.push_back(count(plist_array_get_item(node, i), where + key));
    } else {
      const uint32_t n = count(node, where + key);
      if (n > 0) out.push_back(n);
    }
    return out;
  }

  std::vector<uint32_t> channels(plist_t dict, const char* key, const std::string& where) const {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node) return {};
    if (plist_get_node_type(node) != PLIST_ARRAY) fail(where + key + " must be an array of channel numbers");
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
      out.push_back(count(plist_array_get_item(node, i), where + key));
    return out;
  }

  InputSignal signal(plist_t dict, const std::string& where) const {
    InputSignal s;
    plist_t node = plist_dict_get_item(dict, "Input");
    if (!node) return s;
    if (plist_get_node_type(node) != PLIST_DICT) fail(where + "Input must be a dictionary");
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
    } else {
      fail(inner + "Signal must be silence, sine or file");
    }
    return s;
  }

  AudioDeviceDescription device(plist_t dict, size_t index) const {
    const std::string where = "Devices[" + std::to_string(index) + "].";
    if (plist_get_node_type(dict) != PLIST_DICT) fail(where + " must be a dictionary");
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
    d.safetyOffset = uint32_t(number(dict, "SafetyOffset", 0, where));
    d.loopback = boolean(dict, "Loopback", false, where);
    d.input = signal(dict, where);
    d.inputChannelsWithoutVolume = channels(dict, "InputChannelsWithoutVolume", where);
    d.outputChannelsWithoutVolume = channels(dict, "OutputChannelsWithoutVolume", where);
    d.inputChannelsWithoutMute = channels(dict, "InputChannelsWithoutMute", where);
    d.outputChannelsWithoutMute = channels(dict, "OutputChannelsWithoutMute", where);
    return d;
  }

  HostDescription read() const {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) fail("cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    plist_t root = nullptr;
    plist_from_memory(text.data(), uint32_t(text.size()), &root);
    std::unique_ptr<void, PlistDeleter> owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) fail("is not a property list dictionary");
    HostDescription host;
    plist_t devices = plist_dict_get_item(root, "Devices");
    if (devices) {
      if (plist_get_node_type(devices) != PLIST_ARRAY) fail("Devices must be an array");
      for (uint32_t i = 0; i < plist_array_get_size(devices); ++i)
        host.devices.push_back(device(plist_array_get_item(devices, i), i));
    }
    host.defaultInput = string(root, "DefaultInput", "", "");
    host.defaultOutput = string(root, "DefaultOutput", "", "");
    host.defaultSystemOutput = string(root, "DefaultSystemOutput", host.defaultOutput, "");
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
