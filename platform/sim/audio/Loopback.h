// The path from a loopback device's output back to its input.
//
// A loopback device is one for the whole login session: its ring lives in POSIX shared memory
// named by the device's uid, so what any process plays to the device's output, every process
// capturing its input hears. Each writer (a running unit playing to the device) has a lane of
// its own, and each reader (a running unit capturing it) its own read positions; a reader mixes
// the lanes. Nothing waits: a slow or dead reader never holds a writer back (it skips ahead),
// and a process that dies holding a lane only leaves a lane that the next writer reclaims.
//
// The first process to open a ring creates it; the others validate its layout (magic, version,
// sizes) and replace it when it does not fit. When shared memory cannot be had, the ring is
// private to the process and everything else works the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

class Loopback {
 public:
  // One playing unit's side. write() never blocks and never allocates.
  class Writer {
   public:
    virtual ~Writer() = default;
    // Hands one cycle of output over (interleaved float, `channels` wide).
    virtual void write(const float* frames, uint32_t count, uint32_t channels) = 0;
  };
  // One capturing unit's side. read() never blocks and never allocates.
  class Reader {
   public:
    virtual ~Reader() = default;
    // Fills `count` frames (interleaved, `channels` wide, channel i taken from the ring's channel
    // i modulo its width) with the mix of every writer; returns how many frames came from writers
    // (0 when none is playing; the rest of the buffer is then the caller's to fill).
    virtual uint32_t read(float* frames, uint32_t count, uint32_t channels) = 0;
  };

  virtual ~Loopback() = default;
  // Both may allocate: call them when a unit starts, not in a cycle.
  virtual std::unique_ptr<Writer> openWriter() = 0;
  virtual std::unique_ptr<Reader> openReader() = 0;
};

class SharedLoopback : public Loopback {
 public:
  // Lanes (concurrent writers) per ring.
  static constexpr uint32_t kWriterLanes = 8;

  // Opens (or creates) the session's ring of the device with this uid, `channels` wide, holding
  // `capacityFrames` frames per lane at `sampleRate`.
  static std::shared_ptr<SharedLoopback> open(const std::string& uid, uint32_t channels, double sampleRate,
                                              uint32_t capacityFrames);
  // The shared-memory name of a device's ring: the user, the login session's tag
  // (foundation/LoginSession.h) and the uid made safe for a name.
  static std::string sharedMemoryName(const std::string& uid);
  // The part every shared-memory name of the session begins with: "/kavro-<user>-<session hash>".
  static std::string sessionPrefix();
  // The part every shared-memory name of this user's sessions begins with: "/kavro-<user>-".
  static std::string userPrefix();
  // Whether a mapped segment is a ring that no living process has open.
  static bool isAbandonedRing(const void* base, size_t bytes);

  ~SharedLoopback() override;
  std::unique_ptr<Writer> openWriter() override;
  std::unique_ptr<Reader> openReader() override;

  // Whether the ring is in shared memory (false: private to this process).
  bool isShared() const { return m_shared; }
  const std::string& name() const { return m_name; }

  struct Header;
  struct Mapping;

 private:
  SharedLoopback() = default;
  std::shared_ptr<Mapping> m_mapping;  // shared with the writers and readers opened
  std::string m_name;
  bool m_shared = false;
  int m_userIndex = -1;
};

}  // namespace sim
