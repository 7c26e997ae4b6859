// The simulated audio hardware: devices with their properties, and one paced I/O thread per
// running unit. Property reads and writes take the host's lock; a cycle only takes the lock of
// its own device's signal and played-output record, never the host's.
#include "platform/sim/audio/SimAudioHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/coreaudio/AudioConverter.h"
#include "platform/coreaudio/AudioFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/Thread.h"
#include "platform/sim/audio/Loopback.h"

namespace sim {

using namespace coreaudio;

namespace {

uint32_t sum(const std::vector<uint32_t>& v) {
  uint32_t s = 0;
  for (uint32_t x : v) s += x;
  return s;
}

bool contains(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// A WAV file as interleaved float at the device's rate (in the file's own channels), for looping.
std::vector<float> loadLoop(const std::filesystem::path& path, double rate, uint32_t& channels) {
  std::unique_ptr<AudioFile> file;
  if (AudioFile::open(path.string(), file) != noErr) return {};
  channels = file->dataFormat().mChannelsPerFrame;
  const AudioStreamBasicDescription target = makeLinearPCM(rate, channels, 32, true, true);
  std::unique_ptr<AudioConverter> converter;
  if (AudioConverter::create(file->dataFormat(), target, converter) != noErr) return {};
  struct Source {
    AudioFile* file;
    int64_t next = 0;
    std::vector<uint8_t> buffer;
  } source{file.get(), 0, {}};
  auto feed = [](void*, uint32_t* ioPackets, AudioBufferList* ioData, AudioStreamPacketDescription** desc,
                 void* user) -> OSStatus {
    auto* s = static_cast<Source*>(user);
    if (desc) *desc = nullptr;
    s->buffer.resize(size_t(*ioPackets) * s->file->maximumPacketSize());
    uint32_t bytes = 0;
    s->file->readPackets(false, bytes, nullptr, s->next, *ioPackets, s->buffer.data());
    s->next += *ioPackets;
    ioData->mBuffers[0].mData = s->buffer.data();
    ioData->mBuffers[0].mDataByteSize = bytes;
    return noErr;
  };
  std::vector<float> out;
  std::vector<float> chunk(4096 * channels);
  for (;;) {
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = AudioBuffer{channels, uint32_t(chunk.size() * sizeof(float)), chunk.data()};
    uint32_t frames = 4096;
    converter->fillComplexBuffer(feed, &source, &frames, &list);
    if (frames == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + size_t(frames) * channels);
  }
  return out;
}

// What a device's input produces on its own.
struct Generator {
  InputSignal signal;
  double rate = 48000;
  uint32_t channels = 1;
  uint64_t position = 0;
  std::vector<float> loop;
  uint32_t loopChannels = 1;  // device channel c plays the file's channel c modulo this

  void fill(float* out, uint32_t frames) {
    switch (signal.kind) {
      case InputSignal::Kind::Silence:
        std::fill(out, out + size_t(frames) * channels, 0.0f);
        break;
      case InputSignal::Kind::Sine:
        for (uint32_t f = 0; f < frames; ++f) {
          const double t = double(position + f) / rate;
          const float v = float(signal.level * std::sin(2.0 * std::numbers::pi * signal.frequency * t));
          for (uint32_t c = 0; c < channels; ++c) out[size_t(f) * channels + c] = v;
        }
        break;
      case InputSignal::Kind::File: {
        const size_t loopFrames = loop.size() / loopChannels;
        for (uint32_t f = 0; f < frames; ++f)
          for (uint32_t c = 0; c < channels; ++c)
            out[size_t(f) * channels + c] =
                loopFrames ? loop[((position + f) % loopFrames) * loopChannels + c % loopChannels] : 0.0f;
        break;
      }
    }
    position += frames;
  }
};

struct Device {
  AudioDeviceID id = 0;
  AudioDeviceDescription desc;
  std::map<std::pair<bool, uint32_t>, float> volumes;  // (input, channel)
  std::map<std::pair<bool, uint32_t>, uint32_t> mutes;
  std::shared_ptr<Loopback> loopback;

  std::mutex signalLock;  // the generator, shared by the runs that capture this device
  Generator generator;

  mutable std::mutex playedLock;
  std::vector<float> played;
  uint64_t playedFrames = 0;
  size_t capFrames = 0;
  int runs = 0;  // guarded by the host's lock
};

struct Run {
  uint64_t handle = 0;
  std::shared_ptr<Device> device;
  AudioBackend::IOProc proc = nullptr;
  void* context = nullptr;
  bool input = false, output = false;
  std::mutex lock;
  foundation::Condition wake;
  bool stop = false;
  bool finished = false;  // the loop has returned; nothing of the unit is touched any more
  std::atomic<std::thread::id> threadId{};
  // This run's ends of the device's loopback, opened at start so that a cycle allocates nothing.
  std::unique_ptr<Loopback::Reader> loopIn;
  std::unique_ptr<Loopback::Writer> loopOut;

  // Ends the run from another thread and waits until its loop has returned.
  void end() {
    std::unique_lock<std::mutex> guard(lock);
    stop = true;
    wake.notifyAll();
    wake.wait(guard, [&] { return finished; });
  }
};

void runCycles(const std::shared_ptr<Run>& run);

// The thread is detached: the run's record (held by the thread) outlives it, and whoever stops
// the run from outside waits for `finished` instead of joining, so a run stopped from inside its
// own cycle leaves no thread behind to join.
void runLoop(const std::shared_ptr<Run>& run) {
  runCycles(run);
  std::lock_guard<std::mutex> guard(run->lock);
  run->finished = true;
  run->wake.notifyAll();
}

void runCycles(const std::shared_ptr<Run>& run) {
  run->threadId = std::this_thread::get_id();
  Device& dev = *run->device;
  const double rate = dev.desc.sampleRate > 0 ? dev.desc.sampleRate : 48000.0;
  const uint32_t frames = std::max<uint32_t>(dev.desc.bufferFrameSize, 1);
  const uint32_t inChannels = dev.desc.inputChannels(), outChannels = dev.desc.outputChannels();
  std::vector<float> in(size_t(frames) * std::max<uint32_t>(inChannels, 1));
  std::vector<float> out(size_t(frames) * std::max<uint32_t>(outChannels, 1));
  AudioBufferList inList, outList;
  inList.mNumberBuffers = outList.mNumberBuffers = 1;
  const auto period = foundation::seconds(double(frames) / rate);
  auto next = foundation::Clock::now() + period;
  AudioTimeStamp time;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(run->lock);
      if (run->wake.waitUntil(lock, next, [&] { return run->stop; })) return;
    }
    time.mHostTime = uint64_t(foundation::Clock::now().time_since_epoch().count());
    if (run->input) {
      uint32_t looped = run->loopIn ? run->loopIn->read(in.data(), frames, inChannels) : 0;
      if (looped < frames) {
        std::lock_guard<std::mutex> guard(dev.signalLock);
        dev.generator.fill(in.data() + size_t(looped) * inChannels, frames - looped);
      }
      inList.mBuffers[0] = AudioBuffer{inChannels, uint32_t(frames * inChannels * sizeof(float)), in.data()};
    }
    if (run->output) {
      std::fill(out.begin(), out.end(), 0.0f);
      outList.mBuffers[0] = AudioBuffer{outChannels, uint32_t(frames * outChannels * sizeof(float)), out.data()};
    }
    run->proc(run->context, time, frames, run->input ? &inList : nullptr, run->output ? &outList : nullptr);
    if (run->output) {
      {
        std::lock_guard<std::mutex> guard(dev.playedLock);
        const size_t keep = std::min<size_t>(frames, dev.capFrames - std::min(dev.capFrames, dev.played.size() / outChannels));
        dev.played.insert(dev.played.end(), out.begin(), out.begin() + keep * outChannels);
        dev.playedFrames += frames;
      }
      if (run->loopOut) run->loopOut->write(out.data(), frames, outChannels);
    }
    time.mSampleTime += frames;
    next += period;
    std::lock_guard<std::mutex> lock(run->lock);
    if (run->stop) return;
  }
}

AudioStreamBasicDescription floatFormat(const AudioDeviceDescription& d, uint32_t channels) {
  return makeLinearPCM(d.sampleRate, channels, 32, true, true);
}

}  // namespace

uint32_t AudioDeviceDescription::inputChannels() const { return sum(inputStreams); }
uint32_t AudioDeviceDescription::outputChannels() const { return sum(outputStreams); }

struct SimAudioHost::State {
  mutable std::mutex lock;
  std::vector<std::shared_ptr<Device>> devices;
  AudioDeviceID nextID = 100;
  std::map<AudioObjectPropertySelector, AudioDeviceID> defaults;
  struct Failure {
    AudioDeviceID device;
    AudioObjectPropertySelector selector;
    AudioObjectPropertyScope scope;
    OSStatus status;
  };
  std::vector<Failure> failures;
  bool outputUnit = true;
  double capSeconds = 120.0;
  std::map<uint64_t, std::shared_ptr<Run>> runs;
  uint64_t nextHandle = 1;

  std::shared_ptr<Device> find(AudioDeviceID id) const {
    for (const auto& d : devices)
      if (d->id == id) return d;
    return nullptr;
  }

  void reserveCapture(Device& d) {
    std::lock_guard<std::mutex> guard(d.playedLock);
    d.capFrames = size_t(capSeconds * d.desc.sampleRate);
    d.played.reserve(d.capFrames * std::max<uint32_t>(d.desc.outputChannels(), 1));
  }

  std::shared_ptr<Device> make(const AudioDeviceDescription& description) {
    auto d = std::make_shared<Device>();
    d->id = nextID++;
    d->desc = description;
    for (int side = 0; side < 2; ++side) {
      const bool input = side == 0;
      const uint32_t channels = input ? description.inputChannels() : description.outputChannels();
      if (channels == 0) continue;
      const auto& noVolume = input ? description.inputChannelsWithoutVolume : description.outputChannelsWithoutVolume;
      const auto& noMute = input ? description.inputChannelsWithoutMute : description.outputChannelsWithoutMute;
      for (uint32_t c = 0; c <= channels; ++c) {
        if (!contains(noVolume, c)) d->volumes[{input, c}] = 1.0f;
        if (!contains(noMute, c)) d->mutes[{input, c}] = 0;
      }
    }
    if (description.loopback && description.outputChannels() > 0)
      d->loopback = SharedLoopback::open(description.uid, description.outputChannels(), description.sampleRate,
                                         uint32_t(description.sampleRate));
    setSignal(*d, description.input);
    return d;
  }

  static void setSignal(Device& d, const InputSignal& signal) {
    Generator g;
    g.signal = signal;
    g.rate = d.desc.sampleRate;
    g.channels = std::max<uint32_t>(d.desc.inputChannels(), 1);
    if (signal.kind == InputSignal::Kind::File) g.loop = loadLoop(signal.file, g.rate, g.loopChannels);
    std::lock_guard<std::mutex> guard(d.signalLock);
    d.generator = std::move(g);
  }

  // A default that no longer fits falls back to the first device with that direction.
  std::vector<AudioObjectPropertyAddress> fixDefaults() {
    std::vector<AudioObjectPropertyAddress> changed;
    for (auto selector : {kAudioHardwarePropertyDefaultInputDevice, kAudioHardwarePropertyDefaultOutputDevice,
                          kAudioHardwarePropertyDefaultSystemOutputDevice}) {
      const bool input = selector == kAudioHardwarePropertyDefaultInputDevice;
      auto fits = [&](const std::shared_ptr<Device>& d) {
        return d && (input ? d->desc.inputChannels() : d->desc.outputChannels()) > 0;
      };
      AudioDeviceID& current = defaults[selector];
      if (fits(find(current))) continue;
      AudioDeviceID replacement = kAudioObjectUnknown;
      for (const auto& d : devices)
        if (fits(d)) {
          replacement = d->id;
          break;
        }
      if (replacement != current) {
        current = replacement;
        changed.push_back({selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMaster});
      }
    }
    return changed;
  }

  OSStatus failure(AudioDeviceID id, const AudioObjectPropertyAddress& a) const {
    for (const auto& f : failures)
      if (f.device == id && f.selector == a.mSelector &&
          (f.scope == kAudioObjectPropertyScopeWildcard || f.scope == a.mScope))
        return f.status;
    return noErr;
  }
};

namespace {
std::mutex g_instanceLock;
std::shared_ptr<SimAudioHost> g_instance;
}  // namespace

std::shared_ptr<SimAudioHost> SimAudioHost::install() {
  const char* file = std::getenv("KAVRO_HOST");
  return install(file && *file ? HostDescription::load(file) : HostDescription::builtInDefault());
}

std::shared_ptr<SimAudioHost> SimAudioHost::install(const HostDescription& description) {
  auto host = std::make_shared<SimAudioHost>(description);
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_instance = host;
  }
  installBackend(host);
  return host;
}

std::shared_ptr<SimAudioHost> SimAudioHost::instance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  return g_instance;
}

SimAudioHost::SimAudioHost(const HostDescription& description) : m_state(std::make_shared<State>()) {
  State& s = *m_state;
  for (const auto& d : description.devices) s.devices.push_back(s.make(d));
  auto byUID = [&](const std::string& uid) {
    for (const auto& d : s.devices)
      if (d->desc.uid == uid) return d->id;
    return kAudioObjectUnknown;
  };
  s.defaults[kAudioHardwarePropertyDefaultInputDevice] = byUID(description.defaultInput);
  s.defaults[kAudioHardwarePropertyDefaultOutputDevice] = byUID(description.defaultOutput);
  s.defaults[kAudioHardwarePropertyDefaultSystemOutputDevice] = byUID(description.defaultSystemOutput);
  s.fixDefaults();
}

SimAudioHost::~SimAudioHost() {
  std::map<uint64_t, std::shared_ptr<Run>> runs;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    runs.swap(m_state->runs);
  }
  for (auto& [handle, run] : runs) {
    if (run->threadId.load() != std::this_thread::get_id()) run->end();
  }
}

AudioDeviceID SimAudioHost::addDevice(const AudioDeviceDescription& description) {
  std::vector<AudioObjectPropertyAddress> changed{{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}};
  AudioDeviceID id;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto d = m_state->make(description);
    id = d->id;
    m_state->devices.push_back(d);
    auto more = m_state->fixDefaults();
    changed.insert(changed.end(), more.begin(), more.end());
  }
  notifyPropertiesChanged(kAudioObjectSystemObject, changed);
  return id;
}

void SimAudioHost::removeDevice(AudioDeviceID device) {
  std::vector<AudioObjectPropertyAddress> changed{{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}};
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto& list = m_state->devices;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d->id == device; });
    if (it == list.end()) return;
    list.erase(it);  // a unit running on it keeps its own reference and runs on
    auto more = m_state->fixDefaults();
    changed.insert(changed.end(), more.begin(), more.end());
  }
  notifyPropertiesChanged(kAudioObjectSystemObject, changed);
}

void SimAudioHost::renameDevice(AudioDeviceID device, const std::string& name) {
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto d = m_state->find(device);
    if (!d) return;
    d->desc.name = name;
  }
  notifyPropertiesChanged(device, {{kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, 0},
                                   {kAudioDevicePropertyDeviceName, kAudioObjectPropertyScopeGlobal, 0}});
}

void SimAudioHost::setDefaultDevice(AudioObjectPropertySelector which, AudioDeviceID device) {
  setProperty(kAudioObjectSystemObject, {which, kAudioObjectPropertyScopeGlobal, 0}, PropertyValue(uint32_t(device)));
}

void SimAudioHost::failProperty(AudioDeviceID device, AudioObjectPropertySelector selector, OSStatus status,
                                AudioObjectPropertyScope scope) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->failures.push_back({device, selector, scope, status});
}

void SimAudioHost::clearFailures() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->failures.clear();
}

void SimAudioHost::setOutputUnitAvailable(bool available) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->outputUnit = available;
}

void SimAudioHost::setInputSignal(AudioDeviceID device, const InputSignal& signal) {
  std::shared_ptr<Device> d;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    d = m_state->find(device);
  }
  if (d) State::setSignal(*d, signal);
}

std::optional<AudioDeviceID> SimAudioHost::deviceByName(const std::string& name) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  for (const auto& d : m_state->devices)
    if (d->desc.name == name) return d->id;
  return std::nullopt;
}

std::optional<AudioDeviceID> SimAudioHost::deviceByUID(const std::string& uid) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  for (const auto& d : m_state->devices)
    if (d->desc.uid == uid) return d->id;
  return std::nullopt;
}

std::vector<AudioDeviceID> SimAudioHost::devices() const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  std::vector<AudioDeviceID> ids;
  for (const auto& d : m_state->devices) ids.push_back(d->id);
  return ids;
}

namespace {
// Devices stay reachable for inspection after their removal, through the runs that hold them.
std::shared_ptr<Device> findAny(const SimAudioHost::State& s, AudioDeviceID id) {
  if (auto d = s.find(id)) return d;
  for (const auto& [handle, run] : s.runs)
    if (run->device->id == id) return run->device;
  return nullptr;
}
}  // namespace

std::vector<float> SimAudioHost::playedOutput(AudioDeviceID device) const {
  std::shared_ptr<Device> d;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    d = findAny(*m_state, device);
  }
  if (!d) return {};
  std::lock_guard<std::mutex> guard(d->playedLock);
  return d->played;
}

uint64_t SimAudioHost::playedFrames(AudioDeviceID device) const {
  std::shared_ptr<Device> d;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    d = findAny(*m_state, device);
  }
  if (!d) return 0;
  std::lock_guard<std::mutex> guard(d->playedLock);
  return d->playedFrames;
}

void SimAudioHost::clearPlayedOutput(AudioDeviceID device) {
  std::shared_ptr<Device> d;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    d = findAny(*m_state, device);
  }
  if (!d) return;
  std::lock_guard<std::mutex> guard(d->playedLock);
  d->played.clear();  // keeps the reserved room
  d->playedFrames = 0;
}

void SimAudioHost::setOutputCaptureCap(double seconds) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->capSeconds = seconds;
}

std::optional<float> SimAudioHost::volume(AudioDeviceID device, bool input, uint32_t channel) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  auto d = m_state->find(device);
  if (!d) return std::nullopt;
  auto it = d->volumes.find({input, channel});
  if (it == d->volumes.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> SimAudioHost::mute(AudioDeviceID device, bool input, uint32_t channel) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  auto d = m_state->find(device);
  if (!d) return std::nullopt;
  auto it = d->mutes.find({input, channel});
  if (it == d->mutes.end()) return std::nullopt;
  return it->second != 0;
}

int SimAudioHost::runningIO(AudioDeviceID device) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  int n = 0;
  for (const auto& [handle, run] : m_state->runs) {
    std::lock_guard<std::mutex> runGuard(run->lock);
    if (run->device->id == device && !run->stop) ++n;
  }
  return n;
}

OSStatus SimAudioHost::getProperty(AudioObjectID object, const AudioObjectPropertyAddress& a, PropertyValue& out) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  State& s = *m_state;
  if (object == kAudioObjectSystemObject) {
    switch (a.mSelector) {
      case kAudioHardwarePropertyDevices: {
        std::vector<AudioObjectID> ids;
        for (const auto& d : s.devices) ids.push_back(d->id);
        out = ids;
        return noErr;
      }
      case kAudioHardwarePropertyDefaultInputDevice:
      case kAudioHardwarePropertyDefaultOutputDevice:
      case kAudioHardwarePropertyDefaultSystemOutputDevice:
        out = uint32_t(s.defaults[a.mSelector]);
        return noErr;
      default:
        return kAudioHardwareUnknownPropertyError;
    }
  }
  auto d = s.find(object);
  if (!d) return kAudioHardwareBadObjectError;
  if (OSStatus rc = s.failure(object, a); rc != noErr) return rc;
  const AudioDeviceDescription& desc = d->desc;
  const bool input = a.mScope == kAudioObjectPropertyScopeInput;
  const bool directed = input || a.mScope == kAudioObjectPropertyScopeOutput;
  const uint32_t channels = input ? desc.inputChannels() : desc.outputChannels();
  switch (a.mSelector) {
    case kAudioObjectPropertyName:
    case kAudioDevicePropertyDeviceName:
      out = desc.name;
      return noErr;
    case kAudioDevicePropertyDeviceUID:
      out = desc.uid;
      return noErr;
    case kAudioDevicePropertyNominalSampleRate:
      out = desc.sampleRate;
      return noErr;
    case kAudioDevicePropertyStreamConfiguration:
      if (!directed) return kAudioHardwareUnknownPropertyError;
      out = StreamConfiguration{input ? desc.inputStreams : desc.outputStreams};
      return noErr;
    case kAudioDevicePropertySafetyOffset:
      if (!directed || channels == 0) return kAudioHardwareUnknownPropertyError;
      out = desc.safetyOffset;
      return noErr;
    case kAudioDevicePropertyBufferFrameSize:
      out = desc.bufferFrameSize;
      return noErr;
    case kAudioDevicePropertyStreamFormat:
      if (!directed || channels == 0) return kAudioHardwareUnknownPropertyError;
      out = floatFormat(desc, channels);
      return noErr;
    case kAudioDevicePropertyVolumeScalar: {
      auto it = d->volumes.find({input, a.mElement});
      if (!directed || it == d->volumes.end()) return kAudioHardwareUnknownPropertyError;
      out = it->second;
      return noErr;
    }
    case kAudioDevicePropertyMute: {
      auto it = d->mutes.find({input, a.mElement});
      if (!directed || it == d->mutes.end()) return kAudioHardwareUnknownPropertyError;
      out = it->second;
      return noErr;
    }
    default:
      return kAudioHardwareUnknownPropertyError;
  }
}

OSStatus SimAudioHost::isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& a, bool& out) {
  PropertyValue value;
  if (OSStatus rc = getProperty(object, a, value); rc != noErr) return rc;
  if (object == kAudioObjectSystemObject) {
    out = a.mSelector != kAudioHardwarePropertyDevices;
  } else {
    out = a.mSelector == kAudioDevicePropertyVolumeScalar || a.mSelector == kAudioDevicePropertyMute;
  }
  return noErr;
}

OSStatus SimAudioHost::setProperty(AudioObjectID object, const AudioObjectPropertyAddress& a,
                                   const PropertyValue& value) {
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    State& s = *m_state;
    if (object == kAudioObjectSystemObject) {
      if (a.mSelector != kAudioHardwarePropertyDefaultInputDevice &&
          a.mSelector != kAudioHardwarePropertyDefaultOutputDevice &&
          a.mSelector != kAudioHardwarePropertyDefaultSystemOutputDevice)
        return a.mSelector == kAudioHardwarePropertyDevices ? kAudioHardwareIllegalOperationError
                                                            : kAudioHardwareUnknownPropertyError;
      const uint32_t* id = std::get_if<uint32_t>(&value);
      if (!id) return kAudioHardwareBadPropertySizeError;
      auto d = s.find(*id);
      if (!d) return kAudioHardwareBadDeviceError;
      const bool input = a.mSelector == kAudioHardwarePropertyDefaultInputDevice;
      if ((input ? d->desc.inputChannels() : d->desc.outputChannels()) == 0) return kAudioHardwareIllegalOperationError;
      if (s.defaults[a.mSelector] == *id) return noErr;
      s.defaults[a.mSelector] = *id;
    } else {
      auto d = s.find(object);
      if (!d) return kAudioHardwareBadObjectError;
      const bool input = a.mScope == kAudioObjectPropertyScopeInput;
      if (a.mSelector == kAudioDevicePropertyVolumeScalar) {
        auto it = d->volumes.find({input, a.mElement});
        if (it == d->volumes.end() || (!input && a.mScope != kAudioObjectPropertyScopeOutput))
          return kAudioHardwareUnknownPropertyError;
        const float* v = std::get_if<float>(&value);
        if (!v) return kAudioHardwareBadPropertySizeError;
        it->second = std::clamp(*v, 0.0f, 1.0f);
      } else if (a.mSelector == kAudioDevicePropertyMute) {
        auto it = d->mutes.find({input, a.mElement});
        if (it == d->mutes.end() || (!input && a.mScope != kAudioObjectPropertyScopeOutput))
          return kAudioHardwareUnknownPropertyError;
        const uint32_t* v = std::get_if<uint32_t>(&value);
        if (!v) return kAudioHardwareBadPropertySizeError;
        it->second = *v ? 1 : 0;
      } else {
        PropertyValue current;
        m_state->lock.unlock();
        OSStatus rc = getProperty(object, a, current);
        m_state->lock.lock();
        return rc == noErr ? kAudioHardwareIllegalOperationError : rc;
      }
    }
  }
  notifyPropertiesChanged(object, {a});
  return noErr;
}

bool SimAudioHost::hasOutputUnit() const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->outputUnit;
}

OSStatus SimAudioHost::startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                               uint64_t& outHandle) {
  auto run = std::make_shared<Run>();
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto d = m_state->find(device);
    if (!d) return kAudioHardwareBadDeviceError;
    if ((input && d->desc.inputChannels() == 0) || (output && d->desc.outputChannels() == 0))
      return kAudioHardwareIllegalOperationError;
    if (output) m_state->reserveCapture(*d);
    run->handle = m_state->nextHandle++;
    run->device = d;
    run->proc = proc;
    run->context = context;
    run->input = input;
    run->output = output;
    if (d->loopback) {
      if (input) run->loopIn = d->loopback->openReader();
      if (output) run->loopOut = d->loopback->openWriter();
    }
    m_state->runs[run->handle] = run;
    outHandle = run->handle;
    foundation::Thread([run] { runLoop(run); }, "sim.audio.io").detach();
  }
  return noErr;
}

OSStatus SimAudioHost::stopIO(uint64_t handle) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto it = m_state->runs.find(handle);
    if (it == m_state->runs.end()) return kAudioHardwareNotRunningError;
    run = it->second;
    if (run->threadId.load() == std::this_thread::get_id()) {
      // From inside the cycle: mark it; the loop ends when the cycle returns. The run stays
      // listed until a stop from another thread (or the host's end) joins its thread.
      std::lock_guard<std::mutex> runGuard(run->lock);
      run->stop = true;
      return noErr;
    }
    m_state->runs.erase(it);
  }
  run->end();
  return noErr;
}

}  // namespace sim
