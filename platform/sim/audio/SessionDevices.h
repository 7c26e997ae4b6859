// The simulated host's device set, one for the whole login session, as a real machine has one.
//
// Which devices exist, their names, unique ids, channels, formats and input signals, the default
// devices and every volume and mute control live in one table in POSIX shared memory; every
// process of the session that runs the simulated host maps it. A change made by one process
// (a handset plugged in, a volume set) is seen at once by all, and each of the other processes
// hears it as a property notice on its own notification thread, as the changing process does.
// What a process plays or captures, the test controls (failures, the output-unit switch) and
// what was played for inspection stay with the process.
//
// The table is guarded by a robust process-shared mutex (a process that dies holding it leaves
// it to the next), and changes are announced in a ring of change records with a futex word that
// a watcher thread of each process waits on. The last process to close the table removes it.
// When shared memory cannot be had, the table is private to the process.
//
// A process that is killed cannot unplug what it plugged in nor sign out: each device plugged in
// at run time names its owner, and every watcher looks once a second (and at every change) for
// devices whose owner is gone, removes them and announces it, as an unplug would. Opening the
// table also removes the segments of this user's sessions that no
// living process uses any more (host tables and loopback rings left by killed processes).
//
// The watcher's wait is bounded in real time (a second): the look for gone owners is about
// processes, not about the process clock.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/sim/audio/SimAudioHost.h"

namespace sim {

class SessionDevices {
 public:
  static constexpr uint32_t kMaxDevices = 64;
  static constexpr uint32_t kMaxStreams = 8;
  static constexpr uint32_t kMaxChannels = 64;  // per direction, all streams together
  static constexpr uint32_t kMaxText = 255;     // bytes of a name or unique id
  static constexpr uint32_t kMaxPath = 1023;    // bytes of an input signal's file path

  // Volume and mute of one channel (0 = master) of one direction.
  struct Control {
    uint8_t hasVolume;
    uint8_t hasMute;
    float volume;
    uint32_t mute;
  };

  // One device as the session holds it. Plain data: it lives in shared memory.
  struct Device {
    AudioDeviceID id;  // 0: the slot is free
    uint64_t order;    // place in the device list
    int32_t owner;     // the process that plugged it in; 0 for the machine's own devices
    char name[kMaxText + 1];
    char uid[kMaxText + 1];
    uint32_t inputStreamCount, outputStreamCount;
    uint32_t inputStreams[kMaxStreams], outputStreams[kMaxStreams];
    double sampleRate;
    uint32_t bufferFrameSize;
    uint32_t safetyOffset;
    uint32_t loopback;
    uint32_t signalKind;
    double signalFrequency, signalLevel;
    char signalFile[kMaxPath + 1];
    uint64_t signalGeneration;  // bumped by every change of the input signal
    Control controls[2][kMaxChannels + 1];  // [input ? 1 : 0][channel]

    uint32_t channels(bool input) const;
    Control* control(bool input, uint32_t channel);
    AudioDeviceDescription description() const;
  };

  // Why a description cannot be held ("" when it can): a text, list or path too long.
  static std::string whyNotStorable(const AudioDeviceDescription& description);

  // Maps the session's table. `fresh` replaces the table the session has (if any) with a new one
  // built from `description`; otherwise the table in use is joined, and `description` builds it
  // only when there is none. Within one process, the same table is shared by every caller.
  static std::shared_ptr<SessionDevices> open(const HostDescription& description, bool fresh);
  // The shared-memory name of the session's table.
  static std::string sharedMemoryName();

  ~SessionDevices();
  SessionDevices(const SessionDevices&) = delete;
  SessionDevices& operator=(const SessionDevices&) = delete;

  // The table lock; everything below that reads or writes devices needs it held.
  class Lock {
   public:
    explicit Lock(SessionDevices& table);
    ~Lock();

   private:
    SessionDevices& m_table;
    pthread_mutex_t* m_mutex;
  };

  Device* find(AudioDeviceID id);
  // Devices in list order.
  std::vector<Device*> devices();
  // Adds a device; null when the table is full or the description does not fit. A device with an
  // owner (a process id) goes when that process is found gone.
  Device* add(const AudioDeviceDescription& description, int32_t owner = 0);
  // Removes the devices whose owner is gone (killed, so that it could not unplug them) and fixes
  // the defaults; returns what changed (empty when nothing did).
  std::vector<coreaudio::AudioObjectPropertyAddress> removeDevicesOfGoneOwners();
  void remove(Device* device);
  AudioDeviceID& defaultDevice(coreaudio::AudioObjectPropertySelector which);
  // A default device that is gone or lacks the direction falls back to the first device that has
  // it; returns the defaults that changed.
  std::vector<coreaudio::AudioObjectPropertyAddress> fixDefaults();
  void setSignal(Device& device, const InputSignal& signal);
  // Records a change for the other processes of the session (this process posts its own notices).
  // Their watchers are woken once the lock is let go, not while it is held and they would only
  // wait for it again.
  void announce(coreaudio::AudioObjectID object, const std::vector<coreaudio::AudioObjectPropertyAddress>& addresses);

  // Called on the watcher thread after changes by other processes were announced to this
  // process's listeners (so that local state can follow, the input signals for one). The
  // returned id ends the subscription in unsubscribe(), which waits while a call is running.
  uint64_t subscribe(std::function<void()> onForeignChange);
  void unsubscribe(uint64_t id);

  bool isShared() const { return m_shared; }

  struct Header;

 private:
  SessionDevices() = default;
  void build(const HostDescription& description);
  void watch();
  // Removes the devices of gone owners and tells the other processes and this one's listeners.
  void removeOrphans();
  // Stops the watcher and signs this process out, removing the table when it was the last user.
  // Done once: by the destructor, or at process exit for a table that objects never destroyed
  // still hold. The mapping stays until the destructor.
  void leave();
  static void leaveAllAtExit();

  Header* m_header = nullptr;
  size_t m_bytes = 0;
  int m_fd = -1;
  bool m_shared = false;
  int m_userIndex = -1;
  std::string m_name;
  bool m_wakePending = false;  // an announcement under the lock held now (guarded by it)

  std::mutex m_subscriberLock;
  std::vector<std::pair<uint64_t, std::function<void()>>> m_subscribers;
  uint64_t m_nextSubscriber = 1;
  std::atomic<bool> m_quit{false};
  bool m_left = false;
  std::thread m_watcher;  // waits in the kernel on the futex word, never on the process clock
};

}  // namespace sim
