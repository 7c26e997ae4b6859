// The session's loopback rings in POSIX shared memory. The layout is one header (identity, sizes,
// the processes using the ring, one record per writer lane) followed by the lanes' frames. Every
// index is an atomic in the mapping; there is no lock a dead process could keep.
#include "platform/sim/audio/Loopback.h"

#include "platform/foundation/LoginSession.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sim {

namespace {

constexpr uint32_t kMagic = 0x4B4C4F4Fu;  // "KLOO"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kUserSlots = 32;

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the ring's indices must be lock-free to live in shared memory");

// One writer's lane.
struct alignas(64) Lane {
  std::atomic<int32_t> owner;        // pid of the process writing, 0 = free
  std::atomic<uint64_t> generation;  // bumped at every claim, so readers notice a new writer
  std::atomic<uint64_t> claimedAt;   // `written` when the current writer claimed the lane
  std::atomic<uint64_t> written;     // frames ever written to the lane
};

bool processAlive(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

uint64_t fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string hex(uint64_t value, int digits) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace

struct SharedLoopback::Header {
  std::atomic<uint32_t> magic;  // written last: a ring with the magic is complete
  uint32_t version;
  uint32_t channels;
  uint32_t capacityFrames;
  uint32_t lanes;
  uint32_t userSlots;
  double sampleRate;
  uint64_t totalBytes;
  std::atomic<int32_t> users[kUserSlots];  // pids of the processes that have the ring open
  Lane lane[kWriterLanes];
};

namespace {

size_t headerBytes() { return (sizeof(SharedLoopback::Header) + 63) / 64 * 64; }

size_t totalBytes(uint32_t channels, uint32_t capacity) {
  return headerBytes() + size_t(SharedLoopback::kWriterLanes) * capacity * channels * sizeof(float);
}

}  // namespace

struct SharedLoopback::Mapping {
  void* base = MAP_FAILED;
  size_t bytes = 0;
  int fd = -1;  // kept open so that closing can tell whether the name still means this ring
  Header* header = nullptr;
  float* frames = nullptr;
  uint32_t channels = 1, capacity = 1;

  ~Mapping() {
    if (base != MAP_FAILED) munmap(base, bytes);
    if (fd >= 0) close(fd);
  }
  bool map(int descriptor, size_t size) {
    base = mmap(nullptr, size, PROT_READ | PROT_WRITE, descriptor >= 0 ? MAP_SHARED : MAP_SHARED | MAP_ANONYMOUS,
                descriptor, 0);
    if (base == MAP_FAILED) return false;
    bytes = size;
    fd = descriptor;
    header = static_cast<Header*>(base);
    frames = reinterpret_cast<float*>(static_cast<char*>(base) + headerBytes());
    return true;
  }
  // A new ring: the header is built in place and its magic set last.
  void build(uint32_t ch, double rate, uint32_t cap) {
    Header* h = new (base) Header{};
    h->version = kVersion;
    h->channels = ch;
    h->capacityFrames = cap;
    h->lanes = kWriterLanes;
    h->userSlots = kUserSlots;
    h->sampleRate = rate;
    h->totalBytes = bytes;
    h->magic.store(kMagic, std::memory_order_release);
  }
  bool fits(uint32_t ch, double rate, uint32_t cap) const {
    const Header& h = *header;
    return h.magic.load(std::memory_order_acquire) == kMagic && h.version == kVersion && h.channels == ch &&
           h.capacityFrames == cap && h.lanes == kWriterLanes && h.userSlots == kUserSlots && h.sampleRate == rate &&
           h.totalBytes == bytes;
  }
  Lane& lane(uint32_t i) const { return header->lane[i]; }
  float* laneFrames(uint32_t i) const { return frames + size_t(i) * capacity * channels; }
};

namespace {

// Takes a free lane, or one whose writer's process is gone. -1 when all are busy.
int claimLane(SharedLoopback::Mapping& m) {
  const int32_t self = getpid();
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < SharedLoopback::kWriterLanes; ++i) {
      Lane& lane = m.lane(i);
      int32_t owner = lane.owner.load(std::memory_order_acquire);
      if (pass == 0 ? owner != 0 : (owner != 0 && processAlive(owner))) continue;
      if (!lane.owner.compare_exchange_strong(owner, self, std::memory_order_acq_rel)) continue;
      lane.claimedAt.store(lane.written.load(std::memory_order_acquire), std::memory_order_relaxed);
      lane.generation.fetch_add(1, std::memory_order_release);
      return int(i);
    }
  }
  return -1;
}

class LaneWriter : public Loopback::Writer {
 public:
  explicit LaneWriter(std::shared_ptr<SharedLoopback::Mapping> mapping)
      : m_mapping(std::move(mapping)), m_lane(claimLane(*m_mapping)) {}
  ~LaneWriter() override {
    if (m_lane >= 0) m_mapping->lane(uint32_t(m_lane)).owner.store(0, std::memory_order_release);
  }

  void write(const float* frames, uint32_t count, uint32_t channels) override {
    if (m_lane < 0) return;  // every lane busy: this writer is not heard
    const SharedLoopback::Mapping& m = *m_mapping;
    Lane& lane = m.lane(uint32_t(m_lane));
    float* ring = m.laneFrames(uint32_t(m_lane));
    const uint64_t w = lane.written.load(std::memory_order_relaxed);
    for (uint32_t f = 0; f < count; ++f) {
      float* slot = ring + size_t((w + f) % m.capacity) * m.channels;
      for (uint32_t c = 0; c < m.channels; ++c) slot[c] = c < channels ? frames[size_t(f) * channels + c] : 0.0f;
    }
    lane.written.store(w + count, std::memory_order_release);
  }

 private:
  std::shared_ptr<SharedLoopback::Mapping> m_mapping;
  int m_lane;
};

// A reader keeps its own position in every lane. After an underrun it waits until two cycles are
// queued, so a writer and a reader with the same period pass the audio on without gaps (one to two
// cycles late); one that fell more than half the ring behind skips ahead to that latency.
class LaneReader : public Loopback::Reader {
 public:
  explicit LaneReader(std::shared_ptr<SharedLoopback::Mapping> mapping) : m_mapping(std::move(mapping)) {
    // Only what is written from now on: a reader joins the stream live.
    for (uint32_t i = 0; i < SharedLoopback::kWriterLanes; ++i) {
      const Lane& lane = m_mapping->lane(i);
      m_state[i].generation = lane.generation.load(std::memory_order_acquire);
      m_state[i].position = lane.written.load(std::memory_order_acquire);
    }
  }

  uint32_t read(float* out, uint32_t count, uint32_t channels) override {
    const SharedLoopback::Mapping& m = *m_mapping;
    // First what each lane gives, then the mix: only the frames some writer fills are cleared
    // (the rest is the caller's), so a ring nobody plays to costs no pass over the buffer.
    uint64_t from[SharedLoopback::kWriterLanes];
    uint32_t take[SharedLoopback::kWriterLanes] = {};
    uint32_t heard = 0;
    for (uint32_t i = 0; i < SharedLoopback::kWriterLanes; ++i) {
      const Lane& lane = m.lane(i);
      State& s = m_state[i];
      const uint64_t generation = lane.generation.load(std::memory_order_acquire);
      const uint64_t written = lane.written.load(std::memory_order_acquire);
      if (generation != s.generation) {  // a new writer: hear it from its first frame
        s.generation = generation;
        s.position = lane.claimedAt.load(std::memory_order_relaxed);
        s.primed = false;
      }
      s.position = std::min(s.position, written);
      if (written - s.position > m.capacity / 2) {
        s.position = written - std::min<uint64_t>(written - s.position, 2ull * count);
      }
      const uint64_t available = written - s.position;
      if (!s.primed) {
        if (available < 2ull * count) continue;
        s.primed = true;
      }
      const uint32_t n = uint32_t(std::min<uint64_t>(count, available));
      if (n < count) s.primed = false;
      from[i] = s.position;
      take[i] = n;
      s.position += n;
      heard = std::max(heard, n);
    }
    if (heard == 0) return 0;
    std::memset(out, 0, size_t(heard) * channels * sizeof(float));
    for (uint32_t i = 0; i < SharedLoopback::kWriterLanes; ++i) {
      const float* ring = m.laneFrames(i);
      for (uint32_t f = 0; f < take[i]; ++f) {
        const float* slot = ring + size_t((from[i] + f) % m.capacity) * m.channels;
        for (uint32_t c = 0; c < channels; ++c) out[size_t(f) * channels + c] += slot[c % m.channels];
      }
    }
    return heard;
  }

 private:
  struct State {
    uint64_t generation = 0;
    uint64_t position = 0;
    bool primed = false;
  };
  std::shared_ptr<SharedLoopback::Mapping> m_mapping;
  State m_state[SharedLoopback::kWriterLanes];
};

// Waits (boundedly) for another process to finish building a ring it has just created.
bool waitUntilBuilt(int fd, size_t bytes, SharedLoopback::Mapping& m, uint32_t ch, double rate, uint32_t cap) {
  for (int spin = 0; spin < 20000; ++spin) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (size_t(st.st_size) == bytes) {
      if (m.base == MAP_FAILED && !m.map(fd, bytes)) return false;
      if (m.fits(ch, rate, cap)) return true;
    } else if (size_t(st.st_size) > bytes) {
      return false;  // another layout
    }
    sched_yield();
  }
  return false;
}

}  // namespace

std::string SharedLoopback::userPrefix() { return "/kavro-" + std::to_string(getuid()) + "-"; }

bool SharedLoopback::isAbandonedRing(const void* base, size_t bytes) {
  if (bytes < sizeof(Header)) return false;
  const Header& h = *static_cast<const Header*>(base);
  if (h.magic.load(std::memory_order_acquire) != kMagic || h.version != kVersion) return false;
  for (const auto& user : h.users)
    if (processAlive(user.load(std::memory_order_acquire))) return false;
  return true;
}

std::string SharedLoopback::sessionPrefix() { return userPrefix() + foundation::loginSessionTag(); }

std::string SharedLoopback::sharedMemoryName(const std::string& uid) {
  std::string safe;
  for (char c : uid.substr(0, 120)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    safe.push_back(plain ? c : '_');
  }
  std::string name = sessionPrefix() + "-" + safe;
  // Two uids that read the same once made safe keep apart.
  if (safe != uid) name += "-" + hex(fnv1a(uid) & 0xFFFFFFFFull, 8);
  return name;
}

std::shared_ptr<SharedLoopback> SharedLoopback::open(const std::string& uid, uint32_t channels, double sampleRate,
                                                     uint32_t capacityFrames) {
  channels = std::max<uint32_t>(channels, 1);
  capacityFrames = std::max<uint32_t>(capacityFrames, 1);
  const size_t bytes = totalBytes(channels, capacityFrames);
  std::shared_ptr<SharedLoopback> loopback(new SharedLoopback());
  loopback->m_name = sharedMemoryName(uid);
  const char* name = loopback->m_name.c_str();

  std::shared_ptr<Mapping> mapping;
  for (int attempt = 0; attempt < 4 && !mapping; ++attempt) {
    auto m = std::make_shared<Mapping>();
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      if (ftruncate(fd, off_t(bytes)) != 0 || !m->map(fd, bytes)) {
        close(fd);
        shm_unlink(name);
        break;
      }
      m->build(channels, sampleRate, capacityFrames);
    } else if (errno == EEXIST) {
      fd = shm_open(name, O_RDWR, 0600);
      if (fd < 0) continue;  // removed meanwhile: create it
      if (!waitUntilBuilt(fd, bytes, *m, channels, sampleRate, capacityFrames)) {
        // Left half-built by a process that died, or of another layout: start afresh.
        if (m->base == MAP_FAILED) close(fd);
        shm_unlink(name);
        continue;
      }
    } else {
      break;  // no shared memory here
    }
    mapping = m;
    loopback->m_shared = true;
  }
  if (!mapping) {
    mapping = std::make_shared<Mapping>();
    if (!mapping->map(-1, bytes)) throw std::bad_alloc();
    mapping->build(channels, sampleRate, capacityFrames);
  }
  mapping->channels = channels;
  mapping->capacity = capacityFrames;
  loopback->m_mapping = mapping;

  // Sign in as a user of the ring (reclaiming the place of a process that is gone if need be).
  const int32_t self = getpid();
  for (int pass = 0; pass < 2 && loopback->m_userIndex < 0; ++pass) {
    for (uint32_t i = 0; i < kUserSlots; ++i) {
      int32_t current = mapping->header->users[i].load(std::memory_order_acquire);
      if (pass == 0 ? current != 0 : processAlive(current)) continue;
      if (mapping->header->users[i].compare_exchange_strong(current, self)) {
        loopback->m_userIndex = int(i);
        break;
      }
    }
  }
  return loopback;
}

SharedLoopback::~SharedLoopback() {
  if (!m_mapping) return;
  Header& h = *m_mapping->header;
  if (m_userIndex >= 0) h.users[m_userIndex].store(0, std::memory_order_release);
  if (!m_shared) return;
  for (const auto& user : h.users) {
    if (processAlive(user.load(std::memory_order_acquire))) return;
  }
  // The last user removes the ring, unless the name has meanwhile been given to another one.
  struct stat mine {}, named {};
  const int fd = shm_open(m_name.c_str(), O_RDONLY, 0);
  if (fd < 0) return;
  const bool same = fstat(m_mapping->fd, &mine) == 0 && fstat(fd, &named) == 0 && mine.st_ino == named.st_ino &&
                    mine.st_dev == named.st_dev;
  close(fd);
  if (same) shm_unlink(m_name.c_str());
}

std::unique_ptr<Loopback::Writer> SharedLoopback::openWriter() { return std::make_unique<LaneWriter>(m_mapping); }

std::unique_ptr<Loopback::Reader> SharedLoopback::openReader() { return std::make_unique<LaneReader>(m_mapping); }

}  // namespace sim
