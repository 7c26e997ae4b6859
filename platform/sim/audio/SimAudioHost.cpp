// The simulated audio hardware: devices with their properties, and one paced I/O thread per
// running unit. Property reads and writes take the host's lock; a cycle only takes the lock of
// its own device's signal and played-output record, never the host's.
#include "platform/sim/audio/SimAudioHost.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/coreaudio/AudioConverter.h"
#include "platform/coreaudio/AudioFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/Thread.h"
#include "platform/sim/audio/Loopback.h"
#include "platform/sim/audio/SessionDevices.h"

namespace sim {

using namespace coreaudio;

namespace {

uint32_t sum(const std::vector<uint32_t>& v) {
  uint32_t s = 0;
  for (uint32_t x : v) s += x;
  return s;
}

// A WAV file as interleaved float at the device's rate (in the file's own channels), for looping.
std::vector<float> loadLoop(const std::filesystem::path& path, double rate, uint32_t& channels) {
  // Both failure paths return an empty loop, which Generator::fill plays as silence. When the file
  // does not open, the caller's channel count stays as it was; when no converter can be made, it
  // already holds the file's count.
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
    // The room is for the worst case, packets asked for times the largest packet. The buffer
    // belongs to Source and not to the callback, so the pointer given to the converter is still
    // valid after the callback has returned.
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
    // The list is set up afresh for each pass, so every call is offered the whole of chunk
    // whatever the call before left in the list.
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = AudioBuffer{channels, uint32_t(chunk.size() * sizeof(float)), chunk.data()};
    uint32_t frames = 4096;
    converter->fillComplexBuffer(feed, &source, &frames, &list);
    if (frames == 0) break;
    // Only the frames produced are kept. A last pass of 1000 stereo frames appends 2000 floats and
    // leaves the rest of chunk out.
    out.insert(out.end(), chunk.begin(), chunk.begin() + size_t(frames) * channels);
  }
  return out;
}

// What a device's input produces on its own.
struct Generator {
  // The position runs on from call to call, so a sine keeps its phase and a file its place across
  // buffers. Installing a new signal replaces the whole generator and starts again at position 0.
  InputSignal signal;
  double rate = 48000;
  uint32_t channels = 1;
  uint64_t position = 0;
  std::vector<float> loop;
  uint32_t loopChannels = 1;  // device channel c plays the file's channel c modulo this

  void fill(float* out, uint32_t frames) {
    switch (signal.kind) {
      case InputSignal::Kind::Silence:
        std::memset(out, 0, size_t(frames) * channels * sizeof(float));
        break;
      case InputSignal::Kind::Sine:
        // Time comes from the absolute frame position, not from a phase that is added up, so
        // rounding errors do not pile up. With 512 frames per call at 48000 Hz the second call
        // starts at t = 512/48000. All channels carry the same value.
        for (uint32_t f = 0; f < frames; ++f) {
          const double t = double(position + f) / rate;
          const float v = float(signal.level * std::sin(2.0 * std::numbers::pi * signal.frequency * t));
          for (uint32_t c = 0; c < channels; ++c) out[size_t(f) * channels + c] = v;
        }
        break;
      case InputSignal::Kind::File: {
        // An empty loop gives 0 frames here, and the test below then writes silence instead of
        // dividing by zero. With a loop of 1000 stereo frames, position 990 and f = 15 read loop
        // frame 1005 % 1000 = 5, and device channel 2 plays file channel 0.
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

// What this process keeps of a device it runs units on or inspects: the rest (names, controls)
// is the session's (SessionDevices).
struct Device {
  // The id and the description are written once, in localDevice, before the record is shared,
  // which is why runs may read them without a lock. The description is a snapshot: a later rename
  // in the session does not reach it.
  AudioDeviceID id = 0;
  AudioDeviceDescription desc;
  std::atomic<uint64_t> signalGeneration{0};  // of the session's signal this generator plays
  std::shared_ptr<Loopback> loopback;

  std::mutex signalLock;  // the generator, shared by the runs that capture this device
  Generator generator;

  mutable std::mutex playedLock;
  // Interleaved samples in the device's output channels, while playedFrames and capFrames count
  // whole frames. Recording stops at capFrames but playedFrames goes on counting. All three are
  // guarded by playedLock.
  std::vector<float> played;
  uint64_t playedFrames = 0;
  size_t capFrames = 0;
};

// One started unit. The host's list and the I/O thread share ownership, so the record lasts until
// both have let go. The lock guards stop and finished, and the one condition serves both ways: it
// wakes the loop to stop, and wakes whoever waits for the loop's end.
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
  // Atomic because stopIO and the host's destructor compare it without the run's lock. Until the
  // loop stores its id it holds the default value, which equals no running thread, so an early
  // stop is treated as coming from outside.
  std::atomic<std::thread::id> threadId{};
  // This run's ends of the device's loopback, opened at start so that a cycle allocates nothing.
  std::unique_ptr<Loopback::Reader> loopIn;
  std::unique_ptr<Loopback::Writer> loopOut;

  // Ends the run from another thread and waits until its loop has returned.
  void end() {
    // Must not be called on the run's own thread: the loop could not return while it waits here,
    // and finished would never be set. Callers compare threadId first.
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
  // Both ways out of runCycles come through here, after the last call of proc. Once end() has seen
  // finished, the caller may therefore free the context.
  std::lock_guard<std::mutex> guard(run->lock);
  run->finished = true;
  run->wake.notifyAll();
}

// Each cycle waits for its deadline, gathers input, calls proc and then records what proc played.
// Rate, buffer size and channel counts are read once, so they hold for the life of the run.
void runCycles(const std::shared_ptr<Run>& run) {
  run->threadId = std::this_thread::get_id();
  Device& dev = *run->device;
  const double rate = dev.desc.sampleRate > 0 ? dev.desc.sampleRate : 48000.0;
  // At least one frame, since a buffer size of 0 would make the period zero and the loop would
  // spin without waiting.
  const uint32_t frames = std::max<uint32_t>(dev.desc.bufferFrameSize, 1);
  const uint32_t inChannels = dev.desc.inputChannels(), outChannels = dev.desc.outputChannels();
  // The buffers are sized once, before the first cycle, so the cycles reuse them without
  // allocating. A direction without channels still gets one sample per frame, which keeps the
  // pointer usable.
  std::vector<float> in(size_t(frames) * std::max<uint32_t>(inChannels, 1));
  std::vector<float> out(size_t(frames) * std::max<uint32_t>(outChannels, 1));
  AudioBufferList inList, outList;
  inList.mNumberBuffers = outList.mNumberBuffers = 1;
  // The real-time length of one buffer: 512 frames at 48000 Hz last about 10.67 ms. The first
  // callback comes one period after the start.
  const auto period = foundation::seconds(double(frames) / rate);
  auto next = foundation::Clock::now() + period;
  AudioTimeStamp time;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(run->lock);
      // The wait gives true only when stop is set; reaching the deadline gives false and the cycle
      // runs. The run's lock is let go before proc is called, because a proc that stops its own
      // unit takes that lock in stopIO.
      if (run->wake.waitUntil(lock, next, [&] { return run->stop; })) return;
    }
    time.mHostTime = uint64_t(foundation::Clock::now().time_since_epoch().count());
    if (run->input) {
      // Loopback data comes first and the generator fills what is missing. With 512 stereo frames
      // wanted and 300 read, the generator writes 212 frames starting at sample 600. A full read
      // leaves the generator's position where it was.
      uint32_t looped = run->loopIn ? run->loopIn->read(in.data(), frames, inChannels) : 0;
      if (looped < frames) {
        std::lock_guard<std::mutex> guard(dev.signalLock);
        dev.generator.fill(in.data() + size_t(looped) * inChannels, frames - looped);
      }
      // The buffer descriptions are written anew each cycle, so changes that proc made to a size
      // or pointer do not carry over into the next one.
      inList.mBuffers[0] = AudioBuffer{inChannels, uint32_t(frames * inChannels * sizeof(float)), in.data()};
    }
    if (run->output) {
      // Clearing first means that whatever proc leaves unwritten is played and recorded as
      // silence, not as the previous cycle's sound.
      std::memset(out.data(), 0, out.size() * sizeof(float));
      outList.mBuffers[0] = AudioBuffer{outChannels, uint32_t(frames * outChannels * sizeof(float)), out.data()};
    }
    // A direction the unit was not started with is passed as null. None of the host's, table's or
    // run's locks is held during the call, so proc can call back into the host.
    run->proc(run->context, time, frames, run->input ? &inList : nullptr, run->output ? &outList : nullptr);
    if (run->output) {
      {
        std::lock_guard<std::mutex> guard(dev.playedLock);
        // Room left under the cap, in frames. With a cap of 48000 and 47800 recorded, 200 of 512
        // frames are kept. The inner min matters when a later start lowered the cap below what is
        // recorded: the unsigned difference becomes 0 instead of wrapping round. The channel count
        // is not 0 here, as startIO refuses output on a device without output channels.
        const size_t keep = std::min<size_t>(frames, dev.capFrames - std::min(dev.capFrames, dev.played.size() / outChannels));
        dev.played.insert(dev.played.end(), out.begin(), out.begin() + keep * outChannels);
        dev.playedFrames += frames;
      }
      // The loopback gets the whole buffer, also when the recording is full, and the write happens
      // after playedLock is released so that an inspecting thread does not wait for it.
      if (run->loopOut) run->loopOut->write(out.data(), frames, outChannels);
    }
    time.mSampleTime += frames;
    // The deadline moves on by one period from the last deadline, not from the present time. A
    // late cycle is followed by a shorter wait, and the average rate holds.
    next += period;
    std::lock_guard<std::mutex> lock(run->lock);
    // Catches a stop made while the callback ran, including one made by the callback itself.
    if (run->stop) return;
  }
}

}  // namespace

// An empty stream list gives 0, and 0 channels is how the host recognises a device that lacks the
// direction. Streams of 2 and 2 channels give 4.
uint32_t AudioDeviceDescription::inputChannels() const { return sum(inputStreams); }
uint32_t AudioDeviceDescription::outputChannels() const { return sum(outputStreams); }

// Where two of this process's locks are needed together, the state's lock is taken before a run's
// lock, as in runningIO and stopIO. Keep that order; the I/O loop takes the run's lock without the
// state's.
struct SimAudioHost::State {
  std::shared_ptr<SessionDevices> table;
  uint64_t subscription = 0;

  // This process's own part, guarded by `lock` (never taken while the table's lock is held).
  mutable std::mutex lock;
  std::map<AudioDeviceID, std::shared_ptr<Device>> local;  // devices this process ran or inspected
  struct Failure {
    AudioDeviceID device;
    AudioObjectPropertySelector selector;
    AudioObjectPropertyScope scope;
    OSStatus status;
  };
  // Searched in the order they were added, so the earliest matching entry decides until
  // clearFailures.
  std::vector<Failure> failures;
  bool outputUnit = true;
  double capSeconds = kDefaultOutputCaptureSeconds;
  std::map<uint64_t, std::shared_ptr<Run>> runs;
  // Handles count up from 1 and are not reused, so a stale handle cannot stop a later unit.
  uint64_t nextHandle = 1;

  // Runs at each start with output, which is when a changed cap takes effect. Two seconds at 48000
  // Hz in stereo set 96000 frames and reserve 192000 floats, so the inserts in the I/O cycle need
  // no allocation. What is already recorded stays.
  void reserveCapture(Device& d) {
    double seconds;
    {
      std::lock_guard<std::mutex> guard(lock);
      seconds = capSeconds;
    }
    std::lock_guard<std::mutex> guard(d.playedLock);
    d.capFrames = size_t(seconds * d.desc.sampleRate);
    d.played.reserve(d.capFrames * std::max<uint32_t>(d.desc.outputChannels(), 1));
  }

  static void setSignal(Device& d, const InputSignal& signal) {
    // The new generator is built completely, file loading included, before signalLock is taken. A
    // running cycle waits only for the move and not for the disk. A file that cannot be loaded
    // leaves the loop empty, which plays as silence.
    Generator g;
    g.signal = signal;
    g.rate = d.desc.sampleRate;
    g.channels = std::max<uint32_t>(d.desc.inputChannels(), 1);
    if (signal.kind == InputSignal::Kind::File) g.loop = loadLoop(signal.file, g.rate, g.loopChannels);
    std::lock_guard<std::mutex> guard(d.signalLock);
    d.generator = std::move(g);
  }

  // The process's record of a device of the session, made on first use; null when the session
  // has no such device.
  std::shared_ptr<Device> localDevice(AudioDeviceID id) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (auto it = local.find(id); it != local.end()) return it->second;
    }
    // Built without the state's lock, because the table's lock is needed below and the two must
    // not be nested, and because loading a signal file may take long.
    auto d = std::make_shared<Device>();
    {
      SessionDevices::Lock shared(*table);
      const SessionDevices::Device* record = table->find(id);
      if (!record) return nullptr;
      d->id = id;
      d->desc = record->description();
      // Read under the same table lock as the description, so the two belong together and
      // followSession can tell any later change of signal from this one.
      d->signalGeneration = record->signalGeneration;
    }
    if (d->desc.loopback && d->desc.outputChannels() > 0)
      d->loopback = SharedLoopback::open(d->desc.uid, d->desc.outputChannels(), d->desc.sampleRate,
                                         uint32_t(d->desc.sampleRate));
    setSignal(*d, d->desc.input);
    std::lock_guard<std::mutex> guard(lock);
    // When two threads raced, emplace keeps the record that got in first and both callers receive
    // that one; the other is dropped. Units on one device thus share one generator and one
    // recording.
    return local.emplace(id, d).first->second;  // another thread may have made it meanwhile
  }

  // After another process changed the session's devices: forget the devices that are gone and
  // take over changed input signals.
  void followSession() {
    // Works on a copy of the list, since the state's lock must be free before the table's lock is
    // taken. The shared pointers keep the records alive even if removeDevice erases them
    // meanwhile.
    std::vector<std::shared_ptr<Device>> known;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (const auto& [id, d] : local) known.push_back(d);
    }
    for (const auto& d : known) {
      std::optional<AudioDeviceDescription> changed;
      bool gone = false;
      {
        SessionDevices::Lock shared(*table);
        const SessionDevices::Device* record = table->find(d->id);
        gone = !record;
        // A changed generation means a changed signal. If the record here has 3 and the session is
        // at 5, two changes were made and only the latest is loaded. Changes made by this process
        // store their generation in setInputSignal.
        if (record && record->signalGeneration != d->signalGeneration) {
          changed = record->description();
          d->signalGeneration = record->signalGeneration;
        }
      }
      // The description was copied out, so a slow file load happens after the table's lock is
      // released and does not hold up the other processes.
      if (changed) setSignal(*d, changed->input);
      if (gone) {
        std::lock_guard<std::mutex> guard(lock);
        local.erase(d->id);  // a unit still running on it keeps its own reference
      }
    }
  }

  OSStatus failure(AudioDeviceID id, const AudioObjectPropertyAddress& a) const {
    std::lock_guard<std::mutex> guard(lock);
    // The element is not compared, so a failure covers every channel of the property. A wildcard
    // scope matches any scope asked for.
    for (const auto& f : failures)
      if (f.device == id && f.selector == a.mSelector &&
          (f.scope == kAudioObjectPropertyScopeWildcard || f.scope == a.mScope))
        return f.status;
    return noErr;
  }

  // A device this process knows, also after its removal while a unit runs on it.
  std::shared_ptr<Device> inspected(AudioDeviceID id) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (auto it = local.find(id); it != local.end()) return it->second;
      // Removal erases the device from the local map while a unit may still run on it. The run's
      // reference is then the way to what it has played.
      for (const auto& [handle, run] : runs)
        if (run->device->id == id) return run->device;
    }
    return localDevice(id);
  }
};

namespace {
std::mutex g_instanceLock;
std::shared_ptr<SimAudioHost> g_instance;

void installInstance(std::shared_ptr<SimAudioHost> host) {
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    // Between tests the host goes (the audio stand-in lets go of its backend too), and with it
    // the session's table when nobody else uses it.
    foundation::addResetHook([] {
      // Declared before the guard, so it is destroyed after it: if this was the last reference,
      // the host's destructor, which waits for running units, runs with g_instanceLock already
      // released.
      std::shared_ptr<SimAudioHost> old;
      std::lock_guard<std::mutex> guard(g_instanceLock);
      old.swap(g_instance);
    });
  });
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_instance = host;
  }
  // Called after g_instanceLock is let go, so code reached from there can call instance() without
  // a deadlock.
  installBackend(std::move(host));
}
}  // namespace

std::shared_ptr<SimAudioHost> SimAudioHost::install() {
  // An unset and an empty variable both select the built-in description. This form joins the
  // session's table when there is one, so the description counts only when the table has to be
  // built.
  const char* file = std::getenv("KAVRO_HOST");
  auto host = std::make_shared<SimAudioHost>(
      file && *file ? HostDescription::load(file) : HostDescription::builtInDefault(), false);
  installInstance(host);
  return host;
}

std::shared_ptr<SimAudioHost> SimAudioHost::install(const HostDescription& description) {
  // Asks for a fresh table, so the session gets exactly this description even when a table already
  // exists.
  auto host = std::make_shared<SimAudioHost>(description, true);
  installInstance(host);
  return host;
}

std::shared_ptr<SimAudioHost> SimAudioHost::instance() {
  // Null before the first install and again after a reset.
  std::lock_guard<std::mutex> guard(g_instanceLock);
  return g_instance;
}

SimAudioHost::SimAudioHost(const HostDescription& description, bool fresh) : m_state(std::make_shared<State>()) {
  m_state->table = SessionDevices::open(description, fresh);
  // The callback holds a plain pointer, because a shared one would form a cycle: the state owns
  // the table and the table keeps the callback. The destructor's unsubscribe ends its use before
  // the state can go.
  m_state->subscription = m_state->table->subscribe([state = m_state.get()] { state->followSession(); });
}

SimAudioHost::~SimAudioHost() {
  // First, because it waits for a followSession call in progress; after it the watcher no longer
  // touches the state.
  m_state->table->unsubscribe(m_state->subscription);
  std::map<uint64_t, std::shared_ptr<Run>> runs;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // The runs are taken out under the lock but ended without it, since a callback still in
    // progress may need that lock, for example in stopIO, before its loop can return.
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
    SessionDevices::Lock shared(*m_state->table);
    // Plugged in by this process: it goes with the process, even when the process is killed.
    const SessionDevices::Device* d = m_state->table->add(description, int32_t(getpid()));
    if (!d) return kAudioObjectUnknown;
    // Copied while the lock is held, because the pointer leads into the shared table and may not
    // be used afterwards.
    id = d->id;
    // A new device can also become a default, for instance the first one with inputs when there
    // was no default input. Those changes go out in the same notice as the device list.
    auto more = m_state->table->fixDefaults();
    changed.insert(changed.end(), more.begin(), more.end());
    m_state->table->announce(kAudioObjectSystemObject, changed);
  }
  // Sent after the table's lock is released, since listeners commonly read properties in response
  // and getProperty takes that lock.
  notifyPropertiesChanged(kAudioObjectSystemObject, changed);
  return id;
}

void SimAudioHost::removeDevice(AudioDeviceID device) {
  std::vector<AudioObjectPropertyAddress> changed{{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}};
  {
    SessionDevices::Lock shared(*m_state->table);
    SessionDevices::Device* d = m_state->table->find(device);
    if (!d) return;
    m_state->table->remove(d);
    auto more = m_state->table->fixDefaults();
    changed.insert(changed.end(), more.begin(), more.end());
    m_state->table->announce(kAudioObjectSystemObject, changed);
  }
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->local.erase(device);  // a unit running on it keeps its own reference and runs on
  }
  notifyPropertiesChanged(kAudioObjectSystemObject, changed);
}

void SimAudioHost::renameDevice(AudioDeviceID device, const std::string& name) {
  // Two selectors answer with the same name in getProperty, so listeners of either are told.
  const std::vector<AudioObjectPropertyAddress> changed{{kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, 0},
                                                        {kAudioDevicePropertyDeviceName, kAudioObjectPropertyScopeGlobal, 0}};
  if (name.size() > SessionDevices::kMaxText) return;
  {
    SessionDevices::Lock shared(*m_state->table);
    SessionDevices::Device* d = m_state->table->find(device);
    if (!d) return;
    // Copies the terminating zero too: a name of the longest allowed 255 bytes fills the array's
    // 256 bytes exactly.
    std::memcpy(d->name, name.c_str(), name.size() + 1);
    m_state->table->announce(device, changed);
  }
  notifyPropertiesChanged(device, changed);
}

void SimAudioHost::setDefaultDevice(AudioObjectPropertySelector which, AudioDeviceID device) {
  // The status is dropped: an unknown device, or one without the needed direction, leaves the
  // default as it was.
  setProperty(kAudioObjectSystemObject, {which, kAudioObjectPropertyScopeGlobal, 0}, PropertyValue(uint32_t(device)));
}

void SimAudioHost::failProperty(AudioDeviceID device, AudioObjectPropertySelector selector, OSStatus status,
                                AudioObjectPropertyScope scope) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Consulted when a device's property is read, and so by isPropertySettable too. Setting volume
  // or mute does not look here, nor do properties of the system object.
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
  uint64_t generation;
  {
    SessionDevices::Lock shared(*m_state->table);
    SessionDevices::Device* d = m_state->table->find(device);
    if (!d) return;
    m_state->table->setSignal(*d, signal);
    generation = d->signalGeneration;
    m_state->table->announce(device, {});  // no listener hears it; the other processes follow
  }
  std::shared_ptr<Device> d;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (auto it = m_state->local.find(device); it != m_state->local.end()) d = it->second;
  }
  // Without a local record there is nothing to update: localDevice takes the signal from the table
  // on first use. With one, storing the generation lets followSession see that this change is
  // already known.
  if (d) {
    d->signalGeneration = generation;
    State::setSignal(*d, signal);
  }
}

std::optional<AudioDeviceID> SimAudioHost::deviceByName(const std::string& name) const {
  SessionDevices::Lock shared(*m_state->table);
  // The match is exact, and when several devices share a name the first in list order wins.
  for (const auto* d : m_state->table->devices())
    if (name == d->name) return d->id;
  return std::nullopt;
}

std::optional<AudioDeviceID> SimAudioHost::deviceByUID(const std::string& uid) const {
  SessionDevices::Lock shared(*m_state->table);
  for (const auto* d : m_state->table->devices())
    if (uid == d->uid) return d->id;
  return std::nullopt;
}

std::vector<AudioDeviceID> SimAudioHost::devices() const {
  SessionDevices::Lock shared(*m_state->table);
  std::vector<AudioDeviceID> ids;
  for (const auto* d : m_state->table->devices()) ids.push_back(d->id);
  return ids;
}

std::vector<float> SimAudioHost::playedOutput(AudioDeviceID device) const {
  std::shared_ptr<Device> d = m_state->inspected(device);
  if (!d) return {};
  std::lock_guard<std::mutex> guard(d->playedLock);
  // A copy, which may hold fewer frames than playedFrames reports: with a cap of 96000 and 100000
  // frames played, it holds the first 96000.
  return d->played;
}

uint64_t SimAudioHost::playedFrames(AudioDeviceID device) const {
  std::shared_ptr<Device> d = m_state->inspected(device);
  if (!d) return 0;
  std::lock_guard<std::mutex> guard(d->playedLock);
  return d->playedFrames;
}

void SimAudioHost::clearPlayedOutput(AudioDeviceID device) {
  std::shared_ptr<Device> d = m_state->inspected(device);
  if (!d) return;
  std::lock_guard<std::mutex> guard(d->playedLock);
  // Recording resumes after this even if the cap had been reached, because the room left is worked
  // out from the size of this vector.
  d->played.clear();  // keeps the reserved room
  d->playedFrames = 0;
}

void SimAudioHost::setOutputCaptureCap(double seconds) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->capSeconds = seconds;
}

std::optional<float> SimAudioHost::volume(AudioDeviceID device, bool input, uint32_t channel) const {
  SessionDevices::Lock shared(*m_state->table);
  SessionDevices::Device* d = m_state->table->find(device);
  const SessionDevices::Control* c = d ? d->control(input, channel) : nullptr;
  if (!c || !c->hasVolume) return std::nullopt;
  return c->volume;
}

std::optional<bool> SimAudioHost::mute(AudioDeviceID device, bool input, uint32_t channel) const {
  SessionDevices::Lock shared(*m_state->table);
  SessionDevices::Device* d = m_state->table->find(device);
  const SessionDevices::Control* c = d ? d->control(input, channel) : nullptr;
  if (!c || !c->hasMute) return std::nullopt;
  return c->mute != 0;
}

int SimAudioHost::runningIO(AudioDeviceID device) const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  int n = 0;
  for (const auto& [handle, run] : m_state->runs) {
    std::lock_guard<std::mutex> runGuard(run->lock);
    // A unit stopped from inside its own cycle stays in the list until a stop from another thread,
    // so it is left out of the count here.
    if (run->device->id == device && !run->stop) ++n;
  }
  return n;
}

OSStatus SimAudioHost::getProperty(AudioObjectID object, const AudioObjectPropertyAddress& a, PropertyValue& out) {
  SessionDevices& table = *m_state->table;
  if (object == kAudioObjectSystemObject) {
    SessionDevices::Lock shared(table);
    switch (a.mSelector) {
      case kAudioHardwarePropertyDevices: {
        std::vector<AudioObjectID> ids;
        for (const auto* d : table.devices()) ids.push_back(d->id);
        out = ids;
        return noErr;
      }
      case kAudioHardwarePropertyDefaultInputDevice:
      case kAudioHardwarePropertyDefaultOutputDevice:
      case kAudioHardwarePropertyDefaultSystemOutputDevice:
        out = uint32_t(table.defaultDevice(a.mSelector));
        return noErr;
      default:
        return kAudioHardwareUnknownPropertyError;
    }
  }
  // Looked up before the table's lock is taken, because the state's lock may not be taken under
  // it. The result is used only once the device is found, so a device that is gone reports a bad
  // object and not the arranged failure.
  const OSStatus failed = m_state->failure(object, a);
  SessionDevices::Lock shared(table);
  SessionDevices::Device* d = table.find(object);
  if (!d) return kAudioHardwareBadObjectError;
  if (failed != noErr) return failed;
  const bool input = a.mScope == kAudioObjectPropertyScopeInput;
  // Properties that belong to a direction are refused for any scope other than input or output,
  // the global one included.
  const bool directed = input || a.mScope == kAudioObjectPropertyScopeOutput;
  const uint32_t channels = d->channels(input);
  switch (a.mSelector) {
    case kAudioObjectPropertyName:
    case kAudioDevicePropertyDeviceName:
      out = std::string(d->name);
      return noErr;
    case kAudioDevicePropertyDeviceUID:
      out = std::string(d->uid);
      return noErr;
    case kAudioDevicePropertyNominalSampleRate:
      out = d->sampleRate;
      return noErr;
    case kAudioDevicePropertyStreamConfiguration: {
      if (!directed) return kAudioHardwareUnknownPropertyError;
      const uint32_t* streams = input ? d->inputStreams : d->outputStreams;
      // A direction without streams gives an empty configuration and success, unlike the safety
      // offset and the stream format, which are refused when there are no channels.
      out = StreamConfiguration{{streams, streams + (input ? d->inputStreamCount : d->outputStreamCount)}};
      return noErr;
    }
    case kAudioDevicePropertySafetyOffset:
      if (!directed || channels == 0) return kAudioHardwareUnknownPropertyError;
      out = d->safetyOffset;
      return noErr;
    case kAudioDevicePropertyBufferFrameSize:
      out = d->bufferFrameSize;
      return noErr;
    case kAudioDevicePropertyStreamFormat:
      if (!directed || channels == 0) return kAudioHardwareUnknownPropertyError;
      // One interleaved float format across all streams of the direction: streams of 2 and 2
      // channels are described as 4 channels.
      out = makeLinearPCM(d->sampleRate, channels, 32, true, true);
      return noErr;
    case kAudioDevicePropertyVolumeScalar: {
      const SessionDevices::Control* c = directed ? d->control(input, a.mElement) : nullptr;
      if (!c || !c->hasVolume) return kAudioHardwareUnknownPropertyError;
      out = c->volume;
      return noErr;
    }
    case kAudioDevicePropertyMute: {
      const SessionDevices::Control* c = directed ? d->control(input, a.mElement) : nullptr;
      if (!c || !c->hasMute) return kAudioHardwareUnknownPropertyError;
      out = c->mute;
      return noErr;
    }
    default:
      return kAudioHardwareUnknownPropertyError;
  }
}

OSStatus SimAudioHost::isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& a, bool& out) {
  PropertyValue value;
  // Reading the property serves as the test that it exists on this object and element. On an error
  // the output flag is left untouched.
  if (OSStatus rc = getProperty(object, a, value); rc != noErr) return rc;
  if (object == kAudioObjectSystemObject) {
    // The read above has let through only the device list and the three defaults, so whatever is
    // not the list can be set.
    out = a.mSelector != kAudioHardwarePropertyDevices;
  } else {
    out = a.mSelector == kAudioDevicePropertyVolumeScalar || a.mSelector == kAudioDevicePropertyMute;
  }
  return noErr;
}

OSStatus SimAudioHost::setProperty(AudioObjectID object, const AudioObjectPropertyAddress& a,
                                   const PropertyValue& value) {
  SessionDevices& table = *m_state->table;
  if (object == kAudioObjectSystemObject) {
    if (a.mSelector != kAudioHardwarePropertyDefaultInputDevice &&
        a.mSelector != kAudioHardwarePropertyDefaultOutputDevice &&
        a.mSelector != kAudioHardwarePropertyDefaultSystemOutputDevice)
      return a.mSelector == kAudioHardwarePropertyDevices ? kAudioHardwareIllegalOperationError
                                                          : kAudioHardwareUnknownPropertyError;
    const uint32_t* id = std::get_if<uint32_t>(&value);
    if (!id) return kAudioHardwareBadPropertySizeError;
    SessionDevices::Lock shared(table);
    const SessionDevices::Device* d = table.find(*id);
    if (!d) return kAudioHardwareBadDeviceError;
    // Only the default input needs input channels; both output defaults need output channels.
    if (d->channels(a.mSelector == kAudioHardwarePropertyDefaultInputDevice) == 0)
      return kAudioHardwareIllegalOperationError;
    AudioDeviceID& current = table.defaultDevice(a.mSelector);
    // Choosing the device that is already the default changes nothing, so no notice goes out.
    if (current == *id) return noErr;
    current = *id;
    table.announce(object, {a});
  } else {
    const bool input = a.mScope == kAudioObjectPropertyScopeInput;
    const bool directed = input || a.mScope == kAudioObjectPropertyScopeOutput;
    if (a.mSelector != kAudioDevicePropertyVolumeScalar && a.mSelector != kAudioDevicePropertyMute) {
      // Trying a read tells a property that exists but is read-only from one that does not exist,
      // and passes on the read's own error.
      PropertyValue current;
      const OSStatus rc = getProperty(object, a, current);
      return rc == noErr ? kAudioHardwareIllegalOperationError : rc;
    }
    SessionDevices::Lock shared(table);
    SessionDevices::Device* d = table.find(object);
    if (!d) return kAudioHardwareBadObjectError;
    SessionDevices::Control* c = directed ? d->control(input, a.mElement) : nullptr;
    if (a.mSelector == kAudioDevicePropertyVolumeScalar) {
      if (!c || !c->hasVolume) return kAudioHardwareUnknownPropertyError;
      const float* v = std::get_if<float>(&value);
      if (!v) return kAudioHardwareBadPropertySizeError;
      // Values outside the range are brought to its ends: 1.7 is stored as 1.0 and -0.2 as 0.0.
      c->volume = std::clamp(*v, 0.0f, 1.0f);
    } else {
      if (!c || !c->hasMute) return kAudioHardwareUnknownPropertyError;
      const uint32_t* v = std::get_if<uint32_t>(&value);
      if (!v) return kAudioHardwareBadPropertySizeError;
      c->mute = *v ? 1 : 0;
    }
    table.announce(object, {a});
  }
  // Reached only after a value was written, and with the table's lock released, so that listeners
  // can read the new value.
  notifyPropertiesChanged(object, {a});
  return noErr;
}

bool SimAudioHost::hasOutputUnit() const {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->outputUnit;
}

OSStatus SimAudioHost::startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                               uint64_t& outHandle) {
  {
    // Refuses an unknown device or a missing direction before anything is made for it. The lock
    // ends with this block because localDevice takes it again.
    SessionDevices::Lock shared(*m_state->table);
    const SessionDevices::Device* d = m_state->table->find(device);
    if (!d) return kAudioHardwareBadDeviceError;
    if ((input && d->channels(true) == 0) || (output && d->channels(false) == 0))
      return kAudioHardwareIllegalOperationError;
  }
  auto d = m_state->localDevice(device);
  if (!d) return kAudioHardwareBadDeviceError;  // removed meanwhile
  if (output) m_state->reserveCapture(*d);
  auto run = std::make_shared<Run>();
  run->device = d;
  run->proc = proc;
  run->context = context;
  run->input = input;
  run->output = output;
  if (d->loopback) {
    if (input) run->loopIn = d->loopback->openReader();
    if (output) run->loopOut = d->loopback->openWriter();
  }
  // Held until the thread has been started. A callback that stops its own unit at once waits for
  // this lock in stopIO and then finds the run listed, with the handle already given to the
  // caller.
  std::lock_guard<std::mutex> guard(m_state->lock);
  run->handle = m_state->nextHandle++;
  m_state->runs[run->handle] = run;
  outHandle = run->handle;
  foundation::Thread([run] { runLoop(run); }, "sim.audio.io").detach();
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
    // Taken off the list first, so a second stop of the same handle reports that it is not
    // running.
    m_state->runs.erase(it);
  }
  // Waits with the state's lock released, since the cycle being waited for may itself call into
  // the host. When this returns, proc will not be called again for this handle.
  run->end();
  return noErr;
}

}  // namespace sim

// The entry the audio stand-in's default choice loads this library for (DefaultBackend.cpp).
extern "C" __attribute__((visibility("default"))) int kavroSimAudioInstall(char* error, size_t size) {
  try {
    sim::SimAudioHost::install();
    return 0;
  } catch (const std::exception& e) {
    // Exceptions must not cross the C boundary, so the message is copied into the caller's buffer,
    // cut to its size and terminated, and 1 is returned.
    std::snprintf(error, size, "%s", e.what());
    return 1;
  }
}
