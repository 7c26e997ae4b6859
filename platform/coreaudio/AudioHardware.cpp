// Property access goes straight to the installed backend; listeners are kept here and called on
// one notification thread per process, so backends only post notices and never call out.
#include "platform/coreaudio/AudioHardware.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <type_traits>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/coreaudio/DefaultBackend.h"
#include "platform/foundation/Condition.h"
#include "platform/foundation/ProcessReset.h"
#include "platform/foundation/Thread.h"

namespace coreaudio {

namespace {

// Guards the two variables below. Property calls copy the shared_ptr under this lock and use the
// copy after releasing it, so a backend replaced in mid-call stays alive until that call has
// returned.
std::mutex g_backendLock;
std::shared_ptr<AudioBackend> g_backend;
bool g_backendInstalled = false;  // installed on purpose, a null one included: no default then

std::shared_ptr<AudioBackend> backend() { return installedBackend(); }

// The variant must hold exactly T, as nothing is converted: reading a float property into a double
// gives kAudioHardwareBadPropertySizeError. On any failure out keeps its old value.
template <class T>
OSStatus readAs(AudioObjectID object, const AudioObjectPropertyAddress& address, T& out) {
  auto b = backend();
  if (!b) return kAudioHardwareNotRunningError;
  PropertyValue value;
  if (OSStatus rc = b->getProperty(object, address, value); rc != noErr) return rc;
  const T* typed = std::get_if<T>(&value);
  if (!typed) return kAudioHardwareBadPropertySizeError;
  out = *typed;
  return noErr;
}

OSStatus write(AudioObjectID object, const AudioObjectPropertyAddress& address, const PropertyValue& value) {
  auto b = backend();
  if (!b) return kAudioHardwareNotRunningError;
  return b->setProperty(object, address, value);
}

// Listeners and the notification thread.
class Notifier {
 public:
  static Notifier& instance() {
    static Notifier notifier;
    return notifier;
  }

  // At process exit. The installed backend may outlive it (an audio unit never disposed holds it):
  // its threads, which post here, end first.
  ~Notifier() {
    // The pointer is copied so that shutDown() runs without g_backendLock. The backend goes first
    // because a post() from one of its threads still needs m_lock and the queue, and could start
    // the notification thread again after stop().
    std::shared_ptr<AudioBackend> installed;
    {
      std::lock_guard<std::mutex> guard(g_backendLock);
      installed = g_backend;
    }
    if (installed) installed->shutDown();
    stop();
  }

  // Ends the notification thread (a later notice starts it again) and forgets every listener and
  // every notice not yet delivered.
  void reset() {
    // The thread is joined before m_lock is taken here, since it needs that lock to leave run().
    stop();
    std::lock_guard<std::mutex> guard(m_lock);
    m_listeners.clear();
    m_queue.clear();
    // Dropped notices count as delivered: with 5 posted and 3 delivered, both counters end at 5,
    // so a later waitIdle() does not wait for notices that no longer exist.
    m_delivered = m_posted;
    // Without this a restarted thread would see m_quit and return at once.
    m_quit = false;
  }

  OSStatus add(AudioObjectID object, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
               void* clientData) {
    if (!proc) return kAudio_ParamError;
    std::lock_guard<std::mutex> guard(m_lock);
    // Duplicates are kept: adding the same listener twice gives two entries with their own ids,
    // each called per notice, and each needs its own removal. Ids start at 1, which leaves 0 free
    // to mean "none" in m_current.
    m_listeners.push_back(Listener{++m_nextId, object, address, proc, clientData});
    startLocked();
    return noErr;
  }

  // Takes out the first entry that equals all four values. Wildcards are compared literally here,
  // so a listener added with a wildcard must be removed with the same one. Outside the
  // notification thread this can block until the listener returns, so the caller must not hold a
  // lock that the listener takes.
  OSStatus remove(AudioObjectID object, const AudioObjectPropertyAddress& address,
                  AudioObjectPropertyListenerProc proc, void* clientData) {
    std::unique_lock<std::mutex> lock(m_lock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
      if (it->object == object && it->address == address && it->proc == proc && it->clientData == clientData) {
        const uint64_t id = it->id;
        // Erased before the wait, so run() can no longer find the id and start another call; only
        // a call already in progress is left to wait for. On the notification thread that call is
        // our own caller, and waiting for it would never end.
        m_listeners.erase(it);
        // The caller may free clientData as soon as we return: let a running call finish.
        if (std::this_thread::get_id() != m_threadId)
          m_changed.wait(lock, [&] { return m_current != id; });
        return noErr;
      }
    }
    return kAudioHardwareUnknownPropertyError;
  }

  void post(AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses) {
    if (addresses.empty()) return;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Counted under m_lock before either path below, so a waitIdle() that starts after this post
      // returns covers the notice.
      ++m_posted;
      // Needed here as well as in add(), because reset() ends the thread.
      startLocked();
      // A notice that no listener hears, with every earlier one delivered, is delivered here: the
      // thread would have no one to call, and waking it costs a thread switch (a volume key
      // changes a control per channel).
      if (m_queue.empty() && m_delivered + 1 == m_posted &&
          std::none_of(m_listeners.begin(), m_listeners.end(),
                       [&](const Listener& l) { return hears(l, object, addresses); })) {
        ++m_delivered;
        return;
      }
      // The addresses are copied, so the caller's vector need not outlive this call.
      m_queue.push_back(Notice{object, addresses});
    }
    m_changed.notifyAll();
  }

  // Waits only for notices posted before the call; later ones do not prolong it. A listener
  // calling this returns at once, because its own notice counts as delivered only after the
  // listener has returned.
  void waitIdle() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (std::this_thread::get_id() == m_threadId) return;
    const uint64_t target = m_posted;
    m_changed.wait(lock, [&] { return m_delivered >= target; });
  }

 private:
  struct Listener {
    uint64_t id;
    AudioObjectID object;
    AudioObjectPropertyAddress address;
    AudioObjectPropertyListenerProc proc;
    void* clientData;
  };
  struct Notice {
    AudioObjectID object;
    std::vector<AudioObjectPropertyAddress> addresses;
  };

  // A listener that is running finishes, as do the others due for the same notice, before run()
  // looks at m_quit; notices still queued stay undelivered. The caller must not hold m_lock, or
  // the join would never end.
  void stop() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_quit = true;
    }
    m_changed.notifyAll();
    if (m_thread.joinable()) m_thread.join();
    // The system may reuse the id of a joined thread, and remove() and waitIdle() would then take
    // another thread for this one.
    m_threadId = {};
  }

  // The caller holds m_lock, which keeps two callers from both starting a thread. The new thread
  // waits in run() until the lock is released.
  void startLocked() {
    if (m_thread.joinable()) return;
    m_thread = foundation::Thread([this] { run(); }, "ca.notify");
  }

  void run() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_threadId = std::this_thread::get_id();
    for (;;) {
      // m_quit is tested first after the wait, so quitting wins over a queue that still has
      // notices.
      m_changed.wait(lock, [&] { return m_quit || !m_queue.empty(); });
      if (m_quit) return;
      Notice notice = std::move(m_queue.front());
      m_queue.pop_front();
      // Listeners of the object that match any changed address, each called once per notice.
      std::vector<uint64_t> due;
      // Ids are collected first because the list can change whenever the lock is released below. A
      // listener added during the delivery is therefore not called for this notice.
      for (const auto& l : m_listeners)
        if (hears(l, notice.object, notice.addresses)) due.push_back(l.id);
      for (uint64_t id : due) {
        const Listener* l = find(id);
        if (!l) continue;  // removed meanwhile
        // A copy, since another thread may add or remove listeners once the lock is released,
        // which would leave l dangling.
        const Listener call = *l;
        // Set before unlocking, so that remove() cannot miss a call about to start.
        m_current = id;
        // The lock is not recursive: a listener that adds, removes or posts would deadlock if it
        // were still held.
        lock.unlock();
        call.proc(notice.object, uint32_t(notice.addresses.size()), notice.addresses.data(), call.clientData);
        lock.lock();
        m_current = 0;
        m_changed.notifyAll();
      }
      // Counted only after the last listener has returned, which is what waitIdle() relies on.
      ++m_delivered;
      m_changed.notifyAll();
    }
  }

  // Whether the listener hears a change of the object at any of the addresses.
  static bool hears(const Listener& l, AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses) {
    return l.object == object && std::any_of(addresses.begin(), addresses.end(),
                                              [&](const auto& a) { return addressMatches(l.address, a); });
  }

  // The pointer is good only while m_lock is held and the list is unchanged.
  const Listener* find(uint64_t id) const {
    for (const auto& l : m_listeners)
      if (l.id == id) return &l;
    return nullptr;
  }

  std::mutex m_lock;
  // Shared by three kinds of waiters: run() for work or quitting, remove() for the end of a call,
  // waitIdle() for the delivered count. Waking just one could pick the wrong waiter, hence
  // notifyAll.
  foundation::Condition m_changed;
  std::vector<Listener> m_listeners;
  std::deque<Notice> m_queue;
  uint64_t m_nextId = 0;
  uint64_t m_current = 0;
  // Their difference is the number of notices queued or being delivered. In post(), posted 4 and
  // delivered 3 with an empty queue means the fourth is still being delivered; a fifth makes 3 + 1
  // differ from 5 and is queued, which keeps the order.
  uint64_t m_posted = 0, m_delivered = 0;
  bool m_quit = false;
  std::thread::id m_threadId;
  foundation::Thread m_thread;
};

// Between tests: no backend, no listener, no notification thread. Registered when the library is
// loaded, so that it runs after the resets of everything built on it.
const bool g_resetHooked = [] {
  foundation::addResetHook([] {
    {
      std::lock_guard<std::mutex> guard(g_backendLock);
      g_backend.reset();
      // Lets the next use choose a default backend again.
      g_backendInstalled = false;
    }
    Notifier::instance().reset();
  });
  return true;
}();

}  // namespace

// A wildcard on either side matches. A listener for volume, output scope, any element hears a
// change of channel 1, but not a mute change. Global scope and element 0 are ordinary values: a
// listener on element 0 does not hear channel 1.
bool addressMatches(const AudioObjectPropertyAddress& listened, const AudioObjectPropertyAddress& changed) {
  auto same = [](uint32_t a, uint32_t b, uint32_t wildcard) { return a == wildcard || b == wildcard || a == b; };
  return same(listened.mSelector, changed.mSelector, kAudioObjectPropertySelectorWildcard) &&
         same(listened.mScope, changed.mScope, kAudioObjectPropertyScopeWildcard) &&
         same(listened.mElement, changed.mElement, kAudioObjectPropertyElementWildcard);
}

void installBackend(std::shared_ptr<AudioBackend> b) {
  std::lock_guard<std::mutex> guard(g_backendLock);
  g_backend = std::move(b);
  g_backendInstalled = true;
}

std::shared_ptr<AudioBackend> installedBackend(bool chooseDefault) {
  {
    std::lock_guard<std::mutex> guard(g_backendLock);
    if (g_backend || g_backendInstalled || !chooseDefault) return g_backend;
  }
  // Called with the lock released, because installBackend() takes the same lock. The pointer is
  // then read afresh, as another thread may have installed a backend meanwhile; it can still be
  // null.
  installDefaultBackendOnFirstUse();
  std::lock_guard<std::mutex> guard(g_backendLock);
  return g_backend;
}

void notifyPropertiesChanged(AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& addresses) {
  Notifier::instance().post(object, addresses);
}

void waitForNotifications() { Notifier::instance().waitIdle(); }

bool AudioObjectHasProperty(AudioObjectID object, const AudioObjectPropertyAddress& address) {
  auto b = backend();
  if (!b) return false;
  PropertyValue value;
  // The value is really read and then dropped, so any failure, a vanished device included, counts
  // as not having the property.
  return b->getProperty(object, address, value) == noErr;
}

OSStatus AudioObjectIsPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                       bool& outSettable) {
  auto b = backend();
  if (!b) return kAudioHardwareNotRunningError;
  return b->isPropertySettable(object, address, outSettable);
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                        uint32_t& outSize) {
  auto b = backend();
  if (!b) return kAudioHardwareNotRunningError;
  PropertyValue value;
  if (OSStatus rc = b->getProperty(object, address, value); rc != noErr) return rc;
  // Three devices give 12 bytes, a float 4, and a string the size of a pointer whatever its
  // length. A configuration without streams still takes the list's header.
  outSize = std::visit(
      [](const auto& v) -> uint32_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return sizeof(void*);
        else if constexpr (std::is_same_v<T, std::vector<AudioObjectID>>) return uint32_t(v.size() * sizeof(AudioObjectID));
        else if constexpr (std::is_same_v<T, StreamConfiguration>)
          return uint32_t(offsetof(AudioBufferList, mBuffers) + v.channelsPerStream.size() * sizeof(AudioBuffer));
        else return sizeof(T);
      },
      value);
  return noErr;
}

OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, uint32_t& out) {
  return readAs(o, a, out);
}
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, float& out) {
  return readAs(o, a, out);
}
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, double& out) {
  return readAs(o, a, out);
}
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, std::string& out) {
  return readAs(o, a, out);
}
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a,
                                    std::vector<AudioObjectID>& out) {
  return readAs(o, a, out);
}
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a,
                                    AudioStreamBasicDescription& out) {
  return readAs(o, a, out);
}
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, AudioValueRange& out) {
  return readAs(o, a, out);
}
// The qualifier goes to the backend's translated lookup; as with the plain reads, a value that is
// not a string is refused.
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, uint32_t qualifier,
                                    std::string& out) {
  auto b = backend();
  if (!b) return kAudioHardwareNotRunningError;
  PropertyValue value;
  if (OSStatus rc = b->getTranslatedProperty(o, a, qualifier, value); rc != noErr) return rc;
  const std::string* text = std::get_if<std::string>(&value);
  if (!text) return kAudioHardwareBadPropertySizeError;
  out = *text;
  return noErr;
}
OSStatus AudioObjectGetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, AudioBufferList& out) {
  StreamConfiguration config;
  if (OSStatus rc = readAs(o, a, config); rc != noErr) return rc;
  out = AudioBufferList{};
  for (uint32_t channels : config.channelsPerStream) {
    // Streams beyond the fixed capacity are left out without an error, while
    // AudioObjectGetPropertyDataSize still counts them.
    if (out.mNumberBuffers == AudioBufferList::kMaxBuffers) break;
    out.mBuffers[out.mNumberBuffers++].mNumberChannels = channels;
  }
  return noErr;
}

// The overload fixes the type the backend receives: 0.5f arrives as a float, 0.5 as a double.
OSStatus AudioObjectSetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, uint32_t value) {
  return write(o, a, value);
}
OSStatus AudioObjectSetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, float value) {
  return write(o, a, value);
}
OSStatus AudioObjectSetPropertyData(AudioObjectID o, const AudioObjectPropertyAddress& a, double value) {
  return write(o, a, value);
}

// The object and address are not checked against the backend, so listening works before one is
// installed and on objects that do not exist yet.
OSStatus AudioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                        AudioObjectPropertyListenerProc proc, void* clientData) {
  return Notifier::instance().add(object, address, proc, clientData);
}

OSStatus AudioObjectRemovePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                           AudioObjectPropertyListenerProc proc, void* clientData) {
  return Notifier::instance().remove(object, address, proc, clientData);
}

// Two output streams of 2 channels each give 4. Since the read goes through AudioBufferList, only
// the streams that fit in it are summed.
uint32_t deviceChannelCount(AudioDeviceID device, bool input) {
  AudioBufferList config;
  const AudioObjectPropertyAddress address{
      kAudioDevicePropertyStreamConfiguration,
      input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMaster};
  if (AudioObjectGetPropertyData(device, address, config) != noErr) return 0;
  uint32_t channels = 0;
  for (uint32_t i = 0; i < config.mNumberBuffers; ++i) channels += config.mBuffers[i].mNumberChannels;
  return channels;
}

}  // namespace coreaudio
