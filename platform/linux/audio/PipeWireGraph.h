// Inside the PipeWire backend: the connection, the model of the graph it keeps, and the runs and
// connections made on it. Shared by PipeWireHost.cpp (graph and properties), PipeWireIO.cpp
// (streams) and PipeWireLinks.cpp (links).
#pragma once

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/props.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Condition.h"

#include "platform/linux/audio/PipeWireHost.h"

namespace linuxaudio {

using Properties = std::map<std::string, std::string>;

Properties toProperties(const spa_dict* dict);
// A pw_properties made of `props` (the caller owns it).
pw_properties* makeProperties(const std::vector<std::pair<std::string, std::string>>& props);

// One port of a node.
struct Port {
  uint32_t globalId = 0;
  uint32_t nodeId = 0;
  uint32_t portId = 0;  // order within its direction
  bool output = false;  // out-port: carries what the node produces
  std::string channel;  // audio.channel: FL, FR, MONO, ...
};

// One audio node the model follows (bound for its info and parameters).
struct Node {
  PipeWireHost::Impl* owner = nullptr;
  uint32_t globalId = 0;
  AudioDeviceID id = 0;
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
  Properties props;  // the node's own
  std::string mediaClass;
  uint32_t inPorts = 0, outPorts = 0;  // from the node's info
  bool infoSeen = false;
  int readySeq = -1;   // the sync after binding; the node is published when it is done
  bool published = false;
  std::vector<uint32_t> paramSerial;  // per parameter id we read, the last 'user' count seen
  // A volume control: the node's channel volumes and mute, or its monitor's.
  struct Control {
    Control(uint32_t volumes, uint32_t mute) : volumesKey(volumes), muteKey(mute) {}
    uint32_t volumesKey, muteKey;  // SPA_PROP_channelVolumes/mute or monitorVolumes/monitorMute
    bool hasVolume = false, hasMute = false;
    std::vector<float> volumes;  // linear, per channel
    bool mute = false;
  };
  Control main{SPA_PROP_channelVolumes, SPA_PROP_mute};
  Control monitor{SPA_PROP_monitorVolumes, SPA_PROP_monitorMute};

  bool isSink() const { return mediaClass == "Audio/Sink"; }
  bool loopsBack() const;  // a null sink: its monitor is its input
  // Channels of the device's input (captured: the node's out-ports) and output (played: in-ports).
  uint32_t channels(bool input) const;
  bool isNullSink() const;
  // A null sink whose main volume is applied to what its monitor gives (monitor.channel-volumes),
  // as a virtual source's is: the volume the desktop's mixers show for it is the one captured.
  bool monitorTakesMainVolume() const;
  // The control of one direction, null when it has none: a null sink's output is its main
  // control and its input (the monitor) the monitor's, unless the monitor takes the main volume
  // (then both directions share the main control); other nodes have their main control on their
  // own side (a sink's output, a source's input).
  Control* control(bool input);
  const Control* control(bool input) const { return const_cast<Node*>(this)->control(input); }
  std::string name() const;
  std::string nodeName() const;  // node.name: what the graph's metadata and tools call it
  // The device's unique id: the node's name; for a sound card on a USB device, prefixed with the
  // device's location as the I/O registry gives it ("USB:14100000:alsa_input..."), so that a
  // handset's HID side and its audio devices meet there. Fixed when the node is published.
  std::string uid;
};

// One device object (a sound card): the properties its nodes' locations come from.
struct DeviceObject {
  PipeWireHost::Impl* owner = nullptr;
  uint32_t globalId = 0;
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
  Properties props;
};

struct Link {
  uint32_t globalId = 0;
  uint32_t outputPort = 0, inputPort = 0;
};

// Links made by this process from one node's output ports to another's input ports, channel to
// channel. Made and dropped with the loop lock held.
class LinkSet {
 public:
  // `restorable`: made again, between the same two nodes (by name), when the daemon comes back.
  explicit LinkSet(PipeWireHost::Impl* host, bool restorable = false);
  ~LinkSet();
  LinkSet(const LinkSet&) = delete;
  LinkSet& operator=(const LinkSet&) = delete;
  // Links `from`'s output ports to `to`'s input ports and waits (bounded) until the graph has
  // them; false when it did not make them all.
  bool make(uint32_t fromNode, uint32_t toNode);
  bool alive() const;  // model lock not held
  void drop();         // loop lock held
  // Loop lock held: made again on the daemon that came back, once both nodes are there; true when
  // it has nothing (more) to do.
  bool restore();

  struct Proxy;

 private:
  void forget();  // the proxies go, the graph's links are left alone (loop lock held)
  PipeWireHost::Impl* m_host;
  bool m_restorable;
  uint64_t m_generation = 0;  // the connection to the daemon the links were made on
  std::string m_from, m_to;   // the nodes' names
  std::vector<std::unique_ptr<Proxy>> m_links;
};

// One running unit: a capture stream, a playback stream, or both, calling the unit's proc.
struct Run {
  PipeWireHost::Impl* host = nullptr;
  uint64_t handle = 0;
  coreaudio::AudioBackend::IOProc proc = nullptr;
  void* context = nullptr;
  pw_stream* capture = nullptr;
  pw_stream* playback = nullptr;
  spa_hook captureListener{}, playbackListener{};
  uint32_t inChannels = 0, outChannels = 0;
  uint32_t frameSize = 1024;  // the most frames one proc call gets
  double sampleRate = 48000;
  double captureTime = 0, playbackTime = 0;  // sample times, each touched by its stream's thread only
  std::atomic<bool> stopped{false};
  std::atomic<int> inside{0};  // process callbacks in progress
  AudioDeviceID device = 0;
  // The streams' states (pw_stream_state), set on the loop thread.
  int captureState = PW_STREAM_STATE_CONNECTING, playbackState = PW_STREAM_STATE_CONNECTING;
  bool started = false;  // the start succeeded: a stream failing from now on ends the run
  bool endTold = false, gapTold = false;
  // A stall of the graph while the capture stream stays connected: the capture thread fills it
  // with silence from this buffer (frameSize frames, made at the start) and counts the frames
  // here for the loop thread to tell. originNs: the monotonic time at which the captured sound
  // began, as the frames delivered since tell (capture thread only).
  std::vector<float> silence;
  double originNs = 0;
  uint64_t behindSinceNs = 0;  // the cycle that first found the frames behind, 0 when they are not
  std::atomic<uint64_t> gapFrames{0};
  // Playing into a node the session manager does not link a player to (a virtual source): the
  // stream's own links.
  std::unique_ptr<LinkSet> playbackLinks;
};

struct PipeWireHost::Impl {
  Options options;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  spa_hook coreListener{};
  pw_registry* registry = nullptr;
  spa_hook registryListener{};
  int lastDone = -1;
  bool broken = false;  // the daemon went away
  bool stopping = false;  // the loop is stopped: no more round trips
  // Each connection to the daemon: after it went away, the host connects again (a thread of its
  // own tries every second) and rebuilds the model, the virtual devices and the restorable links.
  uint64_t generation = 1;
  std::vector<std::pair<pw_core*, pw_registry*>> deadCores;  // destroyed with the host, last
  std::set<LinkSet*> restorable;  // loop lock held
  std::mutex reconnectLock;
  foundation::Condition reconnectWake;
  // Under reconnectLock (taken after the model's lock, never before it).
  bool reconnectQuit = false, restoreWanted = false, reconnecting = false;
  std::thread reconnector;
  void reconnectLoop();
  bool connectLocked(std::string& error);  // loop lock held, not on the loop thread
  void wakeReconnector(bool restore);

  // The model; written on the loop thread, read by callers. Lock order: loop lock, then this.
  mutable std::mutex lock;
  double sampleRate = 48000;
  uint32_t quantum = 1024;
  std::map<uint32_t, std::unique_ptr<Node>> nodes;  // by global id
  std::map<uint32_t, Port> ports;
  std::map<uint32_t, std::unique_ptr<DeviceObject>> devices;
  std::map<uint32_t, Link> links;
  AudioDeviceID nextId = 64;
  pw_proxy* metadata = nullptr;
  uint32_t metadataId = 0;
  spa_hook metadataListener{};
  std::map<std::string, std::string> defaults;  // default.audio.sink / default.audio.source -> node name

  // Proxies of records dropped after the daemon went away: nothing may call back into the records,
  // but the proxies are still ours to destroy, before the core goes.
  std::vector<pw_proxy*> orphanedProxies;

  std::map<uint64_t, std::shared_ptr<Run>> runs;
  uint64_t nextHandle = 1;
  // Signalled by a capture thread that filled a stall; the loop thread tells it (runGaps).
  spa_source* gapEvent = nullptr;

  ~Impl();

  // --- on the loop thread (events) or with the loop lock held ---
  int syncLocked();  // asks the daemon for a round trip; its sequence number
  bool waitLocked(int seq);  // waits (bounded) for that round trip
  bool roundTripLocked() { return waitLocked(syncLocked()); }
  // Waits (bounded) until pred() holds, pred called with the model lock held; events signal.
  template <class Pred>
  bool waitUntilLocked(Pred pred);
  template <class Pred>
  bool waitUntilLocked(Pred pred, double seconds);

  // --- model, lock held ---
  Node* nodeById(AudioDeviceID id) const;
  Node* nodeByName(const std::string& nodeName) const;  // by node.name
  Node* nodeByUID(const std::string& uid) const;
  std::vector<const Port*> portsOf(uint32_t nodeGlobalId, bool output) const;
  AudioDeviceID defaultDevice(coreaudio::AudioObjectPropertySelector which) const;
  void notify(coreaudio::AudioObjectID object, std::vector<coreaudio::AudioObjectPropertyAddress> addresses);
  // Stops the loop's thread (once; not from that thread).
  void stopLoop();

  // --- streams (PipeWireIO.cpp) ---
  OSStatus startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context, uint64_t& handle);
  OSStatus stopIO(uint64_t handle);
  void destroyRunLocked(Run& run);
  // Loop thread: a stream's new state; the stalls the capture threads filled.
  void streamStateChanged(Run& run, bool capture, pw_stream_state state, const char* error);
  void tellGaps();

  // --- links (PipeWireLinks.cpp) ---
  OSStatus connect(AudioDeviceID from, AudioDeviceID to, std::unique_ptr<coreaudio::DeviceConnection>& out,
                   std::shared_ptr<Impl> self);
};

template <class Pred>
bool PipeWireHost::Impl::waitUntilLocked(Pred pred) {
  return waitUntilLocked(pred, options.timeoutSeconds);
}

template <class Pred>
bool PipeWireHost::Impl::waitUntilLocked(Pred pred, double seconds) {
  timespec until;
  pw_thread_loop_get_time(loop, &until, int64_t(seconds * 1000) * SPA_NSEC_PER_MSEC);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (pred()) return true;
      if (broken || stopping) return false;
    }
    if (pw_thread_loop_in_thread(loop) || pw_thread_loop_timed_wait_full(loop, &until) != 0) {
      std::lock_guard<std::mutex> guard(lock);
      return pred();
    }
  }
}

}  // namespace linuxaudio
