// The session's device table in POSIX shared memory: a header (identity, the lock, the futex word,
// the default devices, the processes using the table, a ring of change records) followed by the
// device slots.
#include "platform/sim/audio/SessionDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/sim/audio/Loopback.h"

namespace sim {

using namespace coreaudio;

namespace {

constexpr uint32_t kMagic = 0x4B484F53u;  // "KHOS"
constexpr uint32_t kVersion = 2;  // 2: devices name their owner
constexpr uint32_t kUserSlots = 64;
constexpr uint32_t kChanges = 256;
constexpr uint32_t kAddressesPerChange = 8;
constexpr AudioDeviceID kFirstDeviceID = 100;

constexpr AudioObjectPropertySelector kDefaultSelectors[3] = {
    kAudioHardwarePropertyDefaultInputDevice, kAudioHardwarePropertyDefaultOutputDevice,
    kAudioHardwarePropertyDefaultSystemOutputDevice};

// One change, as other processes hear it. No addresses: nothing to announce to listeners, but
// local state may have to follow (an input signal).
struct Change {
  int32_t origin;  // the changing process
  AudioObjectID object;
  uint32_t count;
  AudioObjectPropertyAddress addresses[kAddressesPerChange];
};

bool processAlive(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

void futexWakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Waits while the word holds `expected`, a second at the most.
void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
  const timespec second{1, 0};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, &second, nullptr, 0);
}

void copyText(char* to, size_t room, const std::string& from) {
  const size_t n = std::min(from.size(), room - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

struct SessionDevices::Header {
  std::atomic<uint32_t> magic;  // written last: a table with the magic is complete
  uint32_t version;
  uint64_t totalBytes;
  pthread_mutex_t mutex;
  std::atomic<uint32_t> sequence;  // the futex word: bumped by every change record
  uint64_t changeCount;            // change records ever written
  AudioDeviceID nextID;
  uint64_t nextOrder;
  AudioDeviceID defaults[3];  // in the order of kDefaultSelectors
  std::atomic<int32_t> users[kUserSlots];
  Change changes[kChanges];
  Device devices[kMaxDevices];
};

// --- Device ------------------------------------------------------------------------------------

uint32_t SessionDevices::Device::channels(bool input) const {
  uint32_t sum = 0;
  const uint32_t count = input ? inputStreamCount : outputStreamCount;
  for (uint32_t i = 0; i < count; ++i) sum += input ? inputStreams[i] : outputStreams[i];
  return sum;
}

SessionDevices::Control* SessionDevices::Device::control(bool input, uint32_t channel) {
  if (channel > kMaxChannels || channel > channels(input)) return nullptr;
  return &controls[input ? 1 : 0][channel];
}

AudioDeviceDescription SessionDevices::Device::description() const {
  AudioDeviceDescription d;
  d.name = name;
  d.uid = uid;
  d.inputStreams.assign(inputStreams, inputStreams + inputStreamCount);
  d.outputStreams.assign(outputStreams, outputStreams + outputStreamCount);
  d.sampleRate = sampleRate;
  d.bufferFrameSize = bufferFrameSize;
  d.safetyOffset = safetyOffset;
  d.loopback = loopback != 0;
  d.input.kind = InputSignal::Kind(signalKind);
  d.input.frequency = signalFrequency;
  d.input.level = signalLevel;
  d.input.file = signalFile;
  for (int side = 0; side < 2; ++side) {
    const bool input = side == 1;
    const uint32_t n = channels(input);
    if (n == 0) continue;
    for (uint32_t c = 0; c <= n; ++c) {
      if (!controls[side][c].hasVolume)
        (input ? d.inputChannelsWithoutVolume : d.outputChannelsWithoutVolume).push_back(c);
      if (!controls[side][c].hasMute) (input ? d.inputChannelsWithoutMute : d.outputChannelsWithoutMute).push_back(c);
    }
  }
  return d;
}

std::string SessionDevices::whyNotStorable(const AudioDeviceDescription& d) {
  if (d.name.size() > kMaxText) return "Name is longer than " + std::to_string(kMaxText) + " bytes";
  if (d.uid.size() > kMaxText) return "UID is longer than " + std::to_string(kMaxText) + " bytes";
  if (d.inputStreams.size() > kMaxStreams) return "InputChannels lists more than " + std::to_string(kMaxStreams) + " streams";
  if (d.outputStreams.size() > kMaxStreams)
    return "OutputChannels lists more than " + std::to_string(kMaxStreams) + " streams";
  if (d.inputChannels() > kMaxChannels) return "InputChannels add up to more than " + std::to_string(kMaxChannels);
  if (d.outputChannels() > kMaxChannels) return "OutputChannels add up to more than " + std::to_string(kMaxChannels);
  if (d.input.file.string().size() > kMaxPath) return "Input.File is longer than " + std::to_string(kMaxPath) + " bytes";
  return "";
}

// --- opening and closing -----------------------------------------------------------------------

std::string SessionDevices::sharedMemoryName() { return SharedLoopback::sessionPrefix() + "-host"; }

namespace {
// The process's open tables. Never destroyed: a host that another library keeps in a static
// closes its table at exit, after this library's own statics would be gone.
struct OpenTables {
  std::mutex lock;
  std::weak_ptr<SessionDevices> open;  // this process's table, shared by its hosts
  std::string openName;
  std::vector<SessionDevices*> living;  // every table this process has open; under lock
};
OpenTables& openTables() {
  static auto* tables = new OpenTables;
  return *tables;
}
}  // namespace

namespace {

// How old a segment must be before it can be judged: a younger one may still be in the making
// (created, its users not yet signed in).
constexpr time_t kSegmentSettleSeconds = 10;

// Whether a mapped segment is a host table that no living process uses. The users' place is the
// same in every version of the layout so far.
bool isAbandonedTable(const void* base, size_t bytes) {
  if (bytes < sizeof(SessionDevices::Header)) return false;
  const auto& h = *static_cast<const SessionDevices::Header*>(base);
  if (h.magic.load(std::memory_order_acquire) != kMagic || h.version == 0 || h.version > kVersion) return false;
  for (const auto& user : h.users)
    if (processAlive(user.load(std::memory_order_acquire))) return false;
  return true;
}

// Removes this user's segments (of any session) that killed processes left behind: host tables
// and loopback rings whose users are all gone, and segments left empty by a process that died
// while it created them. Segments of other layouts and young ones are left alone.
void removeAbandonedSegments() {
  const std::string prefix = SharedLoopback::userPrefix().substr(1);  // without the leading "/"
  DIR* folder = opendir("/dev/shm");
  if (!folder) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(entry->d_name);
  }
  closedir(folder);
  const time_t now = time(nullptr);
  for (const std::string& file : names) {
    const std::string name = "/" + file;
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) continue;
    struct stat st {};
    bool abandoned = false;
    if (fstat(fd, &st) == 0 && now - st.st_mtime >= kSegmentSettleSeconds) {
      const size_t bytes = size_t(st.st_size);
      if (bytes == 0) {
        abandoned = true;
      } else if (void* base = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0); base != MAP_FAILED) {
        abandoned = isAbandonedTable(base, bytes) || SharedLoopback::isAbandonedRing(base, bytes);
        munmap(base, bytes);
      }
    }
    if (abandoned) {
      // Only the segment judged: the name may have been given to a new one meanwhile.
      struct stat named {};
      const int again = shm_open(name.c_str(), O_RDONLY, 0);
      if (again >= 0) {
        if (fstat(again, &named) == 0 && named.st_ino == st.st_ino && named.st_dev == st.st_dev) shm_unlink(name.c_str());
        close(again);
      }
    }
    close(fd);
  }
}

}  // namespace

void SessionDevices::leaveAllAtExit() {
  std::lock_guard<std::mutex> guard(openTables().lock);
  for (SessionDevices* table : openTables().living) table->leave();
}

std::shared_ptr<SessionDevices> SessionDevices::open(const HostDescription& description, bool fresh) {
  // A table held by objects a program never destroys (a player, say) is left at exit all the
  // same. The notification centre the watcher posts to is made first, so that it is still there
  // while the exit handler runs (handlers and statics end in the reverse order of their making).
  static const bool leavesAtExit = (waitForNotifications(), std::atexit(leaveAllAtExit), true);
  (void)leavesAtExit;
  removeAbandonedSegments();
  std::lock_guard<std::mutex> openGuard(openTables().lock);
  const std::string name = sharedMemoryName();
  if (!fresh) {
    if (auto table = openTables().open.lock(); table && openTables().openName == name) return table;
  }
  std::shared_ptr<SessionDevices> table(new SessionDevices());
  table->m_name = name;
  const size_t bytes = (sizeof(Header) + 4095) / 4096 * 4096;
  const int32_t self = getpid();
  auto map = [&](int fd) {
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, fd >= 0 ? MAP_SHARED : MAP_SHARED | MAP_ANONYMOUS, fd, 0);
    if (base == MAP_FAILED) return false;
    table->m_header = static_cast<Header*>(base);
    table->m_bytes = bytes;
    table->m_fd = fd;
    return true;
  };
  auto unmap = [&] {
    if (table->m_header) munmap(table->m_header, bytes);
    table->m_header = nullptr;
  };
  // A table found under the name: one to join (complete, of our layout, used by a live process),
  // one still being built, or one to replace.
  enum class Found { Usable, Building, Stale };
  auto judge = [&](const Header& h) {
    if (h.magic.load(std::memory_order_acquire) != kMagic) return Found::Building;
    if (h.version != kVersion || h.totalBytes != bytes) return Found::Stale;
    for (const auto& user : h.users)
      if (processAlive(user.load(std::memory_order_acquire))) return Found::Usable;
    return Found::Stale;
  };

  if (fresh) shm_unlink(name.c_str());  // processes still on the old table keep it to themselves
  for (int attempt = 0; attempt < 4 && !table->m_header; ++attempt) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      if (ftruncate(fd, off_t(bytes)) != 0 || !map(fd)) {
        close(fd);
        shm_unlink(name.c_str());
        break;
      }
      table->build(description);
      table->m_shared = true;
      break;
    }
    if (errno != EEXIST) break;  // no shared memory here
    fd = shm_open(name.c_str(), O_RDWR, 0600);
    if (fd < 0) continue;  // removed meanwhile: create it
    // Another process may be building it right now: wait (boundedly) for its magic.
    bool ok = false;
    for (int spin = 0; spin < 20000; ++spin) {
      struct stat st {};
      if (fstat(fd, &st) != 0 || size_t(st.st_size) > bytes) break;
      if (size_t(st.st_size) == bytes) {
        if (!table->m_header && !map(fd)) break;
        const Found found = judge(*table->m_header);
        ok = found == Found::Usable;
        if (found != Found::Building) break;
      }
      sched_yield();
    }
    if (ok) {
      table->m_shared = true;
      break;
    }
    // Of another layout, left half-built, or left by processes that are all gone: start afresh.
    if (table->m_header) unmap();
    close(fd);
    table->m_fd = -1;
    shm_unlink(name.c_str());
  }
  if (!table->m_header) {
    if (!map(-1)) throw std::bad_alloc();
    table->build(description);
  }

  // Sign in as a user (a builder is signed in already).
  Header& h = *table->m_header;
  for (uint32_t i = 0; i < kUserSlots && table->m_userIndex < 0; ++i)
    if (h.users[i].load(std::memory_order_acquire) == self) table->m_userIndex = int(i);
  for (int pass = 0; pass < 2 && table->m_userIndex < 0; ++pass) {
    for (uint32_t i = 0; i < kUserSlots; ++i) {
      int32_t current = h.users[i].load(std::memory_order_acquire);
      if (pass == 0 ? current != 0 : processAlive(current)) continue;
      if (h.users[i].compare_exchange_strong(current, self)) {
        table->m_userIndex = int(i);
        break;
      }
    }
  }

  table->m_watcher = std::thread([t = table.get()] { t->watch(); });
  openTables().open = table;
  openTables().openName = name;
  openTables().living.push_back(table.get());
  return table;
}

void SessionDevices::build(const HostDescription& description) {
  Header& h = *m_header;
  std::memset(static_cast<void*>(&h), 0, sizeof(Header));
  h.version = kVersion;
  h.totalBytes = m_bytes;
  h.nextID = kFirstDeviceID;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&h.mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  for (const auto& d : description.devices) add(d);
  auto byUID = [&](const std::string& uid) {
    for (Device* d : devices())
      if (uid == d->uid) return d->id;
    return kAudioObjectUnknown;
  };
  h.defaults[0] = byUID(description.defaultInput);
  h.defaults[1] = byUID(description.defaultOutput);
  h.defaults[2] = byUID(description.defaultSystemOutput);
  fixDefaults();
  // The builder counts as a user before the table is complete, so that nobody takes it for one
  // whose processes are gone.
  h.users[0].store(getpid(), std::memory_order_release);
  m_userIndex = 0;
  h.magic.store(kMagic, std::memory_order_release);
}

SessionDevices::~SessionDevices() {
  {
    std::lock_guard<std::mutex> guard(openTables().lock);
    std::erase(openTables().living, this);
  }
  leave();
  if (m_header) munmap(m_header, m_bytes);
  if (m_fd >= 0) close(m_fd);
}

void SessionDevices::leave() {
  if (m_left || !m_header) return;
  m_left = true;
  if (m_watcher.joinable()) {
    m_quit = true;
    m_header->sequence.fetch_add(1);
    futexWakeAll(m_header->sequence);
    m_watcher.join();
  }
  Header& h = *m_header;
  if (m_userIndex >= 0) h.users[m_userIndex].store(0, std::memory_order_release);
  bool last = true;
  for (const auto& user : h.users) last = last && !processAlive(user.load(std::memory_order_acquire));
  if (m_shared && last) {
    // The last user removes the table, unless the name has meanwhile been given to another one.
    struct stat mine {}, named {};
    const int fd = shm_open(m_name.c_str(), O_RDONLY, 0);
    if (fd >= 0) {
      const bool same = fstat(m_fd, &mine) == 0 && fstat(fd, &named) == 0 && mine.st_ino == named.st_ino &&
                        mine.st_dev == named.st_dev;
      close(fd);
      if (same) shm_unlink(m_name.c_str());
    }
  }
}

// --- access under the lock ---------------------------------------------------------------------

SessionDevices::Lock::Lock(SessionDevices& table) : m_table(table), m_mutex(&table.m_header->mutex) {
  // A process that died holding the lock may have left a change half made; the table stays
  // usable all the same.
  if (pthread_mutex_lock(m_mutex) == EOWNERDEAD) pthread_mutex_consistent(m_mutex);
}

SessionDevices::Lock::~Lock() {
  const bool wake = std::exchange(m_table.m_wakePending, false);
  pthread_mutex_unlock(m_mutex);
  if (wake) futexWakeAll(m_table.m_header->sequence);
}

SessionDevices::Device* SessionDevices::find(AudioDeviceID id) {
  if (id == kAudioObjectUnknown) return nullptr;
  for (Device& d : m_header->devices)
    if (d.id == id) return &d;
  return nullptr;
}

std::vector<SessionDevices::Device*> SessionDevices::devices() {
  std::vector<Device*> list;
  for (Device& d : m_header->devices)
    if (d.id != kAudioObjectUnknown) list.push_back(&d);
  std::sort(list.begin(), list.end(), [](const Device* a, const Device* b) { return a->order < b->order; });
  return list;
}

SessionDevices::Device* SessionDevices::add(const AudioDeviceDescription& description, int32_t owner) {
  if (!whyNotStorable(description).empty()) return nullptr;
  Header& h = *m_header;
  Device* slot = nullptr;
  for (Device& d : h.devices)
    if (d.id == kAudioObjectUnknown) {
      slot = &d;
      break;
    }
  if (!slot) return nullptr;
  std::memset(static_cast<void*>(slot), 0, sizeof(Device));
  Device& d = *slot;
  copyText(d.name, sizeof d.name, description.name);
  copyText(d.uid, sizeof d.uid, description.uid);
  d.inputStreamCount = uint32_t(description.inputStreams.size());
  std::copy(description.inputStreams.begin(), description.inputStreams.end(), d.inputStreams);
  d.outputStreamCount = uint32_t(description.outputStreams.size());
  std::copy(description.outputStreams.begin(), description.outputStreams.end(), d.outputStreams);
  d.sampleRate = description.sampleRate;
  d.bufferFrameSize = description.bufferFrameSize;
  d.safetyOffset = description.safetyOffset;
  d.loopback = description.loopback ? 1 : 0;
  setSignal(d, description.input);
  auto listed = [](const std::vector<uint32_t>& v, uint32_t c) { return std::find(v.begin(), v.end(), c) != v.end(); };
  for (int side = 0; side < 2; ++side) {
    const bool input = side == 1;
    const auto& noVolume = input ? description.inputChannelsWithoutVolume : description.outputChannelsWithoutVolume;
    const auto& noMute = input ? description.inputChannelsWithoutMute : description.outputChannelsWithoutMute;
    const uint32_t n = d.channels(input);
    for (uint32_t c = 0; n > 0 && c <= n; ++c) {
      Control& control = d.controls[side][c];
      control.hasVolume = listed(noVolume, c) ? 0 : 1;
      control.hasMute = listed(noMute, c) ? 0 : 1;
      control.volume = 1.0f;
    }
  }
  d.owner = owner;
  d.order = h.nextOrder++;
  d.id = h.nextID++;
  return slot;
}

std::vector<AudioObjectPropertyAddress> SessionDevices::removeDevicesOfGoneOwners() {
  bool removed = false;
  for (Device& d : m_header->devices) {
    if (d.id == kAudioObjectUnknown || d.owner == 0 || processAlive(d.owner)) continue;
    remove(&d);
    removed = true;
  }
  if (!removed) return {};
  std::vector<AudioObjectPropertyAddress> changed{{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}};
  const auto defaults = fixDefaults();
  changed.insert(changed.end(), defaults.begin(), defaults.end());
  return changed;
}

void SessionDevices::removeOrphans() {
  std::vector<AudioObjectPropertyAddress> changed;
  {
    Lock lock(*this);
    changed = removeDevicesOfGoneOwners();
    if (!changed.empty()) announce(kAudioObjectSystemObject, changed);
  }
  if (changed.empty()) return;
  // The other processes hear the announcement; this one is told here, as by its own unplug.
  notifyPropertiesChanged(kAudioObjectSystemObject, changed);
  std::lock_guard<std::mutex> guard(m_subscriberLock);
  for (const auto& [id, callback] : m_subscribers) callback();
}

void SessionDevices::remove(Device* device) {
  if (device) device->id = kAudioObjectUnknown;
}

AudioDeviceID& SessionDevices::defaultDevice(AudioObjectPropertySelector which) {
  for (int i = 0; i < 3; ++i)
    if (kDefaultSelectors[i] == which) return m_header->defaults[i];
  return m_header->defaults[0];
}

std::vector<AudioObjectPropertyAddress> SessionDevices::fixDefaults() {
  std::vector<AudioObjectPropertyAddress> changed;
  for (auto selector : kDefaultSelectors) {
    const bool input = selector == kAudioHardwarePropertyDefaultInputDevice;
    AudioDeviceID& current = defaultDevice(selector);
    if (const Device* d = find(current); d && d->channels(input) > 0) continue;
    AudioDeviceID replacement = kAudioObjectUnknown;
    for (const Device* d : devices())
      if (d->channels(input) > 0) {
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

void SessionDevices::setSignal(Device& d, const InputSignal& signal) {
  d.signalKind = uint32_t(signal.kind);
  d.signalFrequency = signal.frequency;
  d.signalLevel = signal.level;
  copyText(d.signalFile, sizeof d.signalFile, signal.file.string());
  ++d.signalGeneration;
}

void SessionDevices::announce(AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses) {
  Header& h = *m_header;
  size_t next = 0;
  do {
    Change& c = h.changes[h.changeCount % kChanges];
    c.origin = getpid();
    c.object = object;
    c.count = uint32_t(std::min<size_t>(addresses.size() - next, kAddressesPerChange));
    std::copy_n(addresses.begin() + long(next), c.count, c.addresses);
    next += c.count;
    ++h.changeCount;
  } while (next < addresses.size());
  h.sequence.fetch_add(1, std::memory_order_release);
  m_wakePending = true;  // the watchers are woken as the lock is let go
}

// --- the watcher -------------------------------------------------------------------------------

uint64_t SessionDevices::subscribe(std::function<void()> onForeignChange) {
  std::lock_guard<std::mutex> guard(m_subscriberLock);
  m_subscribers.emplace_back(m_nextSubscriber, std::move(onForeignChange));
  return m_nextSubscriber++;
}

void SessionDevices::unsubscribe(uint64_t id) {
  std::lock_guard<std::mutex> guard(m_subscriberLock);  // waits while the watcher calls out
  std::erase_if(m_subscribers, [id](const auto& s) { return s.first == id; });
}

void SessionDevices::watch() {
  Header& h = *m_header;
  const int32_t self = getpid();
  uint64_t seen;
  {
    Lock lock(*this);
    seen = h.changeCount;
  }
  while (!m_quit) {
    const uint32_t word = h.sequence.load(std::memory_order_acquire);
    std::vector<Change> foreign;
    bool lost = false;
    {
      Lock lock(*this);
      lost = h.changeCount - seen > kChanges;
      for (uint64_t i = lost ? h.changeCount : seen; i < h.changeCount; ++i)
        if (h.changes[i % kChanges].origin != self) foreign.push_back(h.changes[i % kChanges]);
      seen = h.changeCount;
    }
    if (m_quit) break;
    for (const Change& c : foreign)
      if (c.count) notifyPropertiesChanged(c.object, {c.addresses, c.addresses + c.count});
    if (lost) {
      // Too many changes at once to tell them apart: everything of the system may have changed.
      std::vector<AudioObjectPropertyAddress> all{{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}};
      for (auto selector : kDefaultSelectors) all.push_back({selector, kAudioObjectPropertyScopeGlobal, 0});
      notifyPropertiesChanged(kAudioObjectSystemObject, all);
    }
    if (lost || !foreign.empty()) {
      std::lock_guard<std::mutex> guard(m_subscriberLock);
      for (const auto& [id, callback] : m_subscribers) callback();
    }
    if (m_shared) removeOrphans();
    futexWait(h.sequence, word);
  }
}

}  // namespace sim
