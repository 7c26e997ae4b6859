// The PipeWire backend's links: from one node's output ports to another's input ports, made
// through the daemon's link factory. They belong to this process (they do not linger) and go when
// their owner drops them or the process ends. PortRouter's device connections are such links;
// when the daemon went away and came back, they are made again between the same two devices.
#include <pipewire/pipewire.h>

#include <algorithm>

#include "platform/linux/audio/PipeWireGraph.h"

namespace linuxaudio {

using namespace coreaudio;

struct LinkSet::Proxy {
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
  uint32_t globalId = 0;
  bool failed = false;
};

// The proxy events reach the Proxy record through these two.
static void proxyBound(void* data, uint32_t globalId);
static void proxyError(void* data, int, int, const char*);

struct LinkSetEvents {
  static pw_proxy_events make() {
    pw_proxy_events events{};
    events.version = PW_VERSION_PROXY_EVENTS;
    events.bound = proxyBound;
    events.error = proxyError;
    return events;
  }
};
static const pw_proxy_events kProxyEvents = LinkSetEvents::make();

// Constructed and destroyed with the loop lock held (restorable sets) or not (the others).
LinkSet::LinkSet(PipeWireHost::Impl* host, bool restorable) : m_host(host), m_restorable(restorable) {
  if (m_restorable) m_host->restorable.insert(this);
}

LinkSet::~LinkSet() {
  if (m_links.empty() && !m_restorable) return;
  pw_thread_loop_lock(m_host->loop);
  if (m_restorable) m_host->restorable.erase(this);
  drop();
  pw_thread_loop_unlock(m_host->loop);
}

void LinkSet::forget() {
  // The records go now; the proxies of a connection that is gone are destroyed with it, later.
  for (auto& link : m_links) {
    if (!link->proxy) continue;
    spa_hook_remove(&link->listener);
    m_host->orphanedProxies.push_back(link->proxy);
  }
  m_links.clear();
}

void LinkSet::drop() {
  bool live;
  {
    std::lock_guard<std::mutex> guard(m_host->lock);
    live = !m_host->broken && !m_host->stopping && m_generation == m_host->generation;
  }
  if (!live) return forget();
  for (auto& link : m_links) {
    if (!link->proxy) continue;
    spa_hook_remove(&link->listener);
    if (link->globalId && m_host->registry) pw_registry_destroy(m_host->registry, link->globalId);
    pw_proxy_destroy(link->proxy);
  }
  if (!m_links.empty()) m_host->roundTripLocked();
  m_links.clear();
}

bool LinkSet::restore() {
  uint32_t from = 0, to = 0;
  {
    std::lock_guard<std::mutex> guard(m_host->lock);
    if (m_generation == m_host->generation || m_from.empty()) return true;
    const Node* source = m_host->nodeByName(m_from);
    const Node* destination = m_host->nodeByName(m_to);
    if (!source || !destination) return false;  // not (yet) there: tried again as devices come
    from = source->globalId;
    to = destination->globalId;
  }
  forget();
  if (make(from, to)) return true;
  drop();
  return false;
}

bool LinkSet::make(uint32_t fromNode, uint32_t toNode) {
  // Each input port of the destination takes the source's port of the same channel, else the
  // source's ports in turn (a mono microphone feeds both sides of a stereo device).
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // output port, input port
  {
    std::lock_guard<std::mutex> guard(m_host->lock);
    m_generation = m_host->generation;
    for (const auto& [globalId, node] : m_host->nodes) {
      if (globalId == fromNode) m_from = node->nodeName();
      if (globalId == toNode) m_to = node->nodeName();
    }
    const auto outs = m_host->portsOf(fromNode, true);
    const auto ins = m_host->portsOf(toNode, false);
    for (size_t i = 0; i < ins.size() && !outs.empty(); ++i) {
      auto same = std::find_if(outs.begin(), outs.end(), [&](const Port* p) { return p->channel == ins[i]->channel; });
      const Port* chosen = same != outs.end() ? *same : outs[i % outs.size()];
      pairs.emplace_back(chosen->globalId, ins[i]->globalId);
    }
  }
  if (pairs.empty()) return false;
  for (const auto& [output, input] : pairs) {
    pw_properties* props = makeProperties({{PW_KEY_LINK_OUTPUT_NODE, std::to_string(fromNode)},
                                           {PW_KEY_LINK_OUTPUT_PORT, std::to_string(output)},
                                           {PW_KEY_LINK_INPUT_NODE, std::to_string(toNode)},
                                           {PW_KEY_LINK_INPUT_PORT, std::to_string(input)},
                                           {PW_KEY_OBJECT_LINGER, "false"}});
    auto link = std::make_unique<Proxy>();
    link->proxy = static_cast<pw_proxy*>(pw_core_create_object(m_host->core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                               PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free(props);
    if (link->proxy)
      pw_proxy_add_listener(link->proxy, &link->listener, &kProxyEvents, link.get());
    else
      link->failed = true;
    m_links.push_back(std::move(link));
  }
  // The links are bound, then announced by the registry.
  m_host->roundTripLocked();
  return m_host->waitUntilLocked([&] {
    for (const auto& link : m_links)
      if (link->failed || !link->globalId || !m_host->links.count(link->globalId)) return false;
    return true;
  });
}

bool LinkSet::alive() const {
  std::lock_guard<std::mutex> guard(m_host->lock);
  if (m_host->broken || m_links.empty() || m_generation != m_host->generation) return false;
  for (const auto& link : m_links)
    if (link->failed || !m_host->links.count(link->globalId)) return false;
  return true;
}

static void proxyBound(void* data, uint32_t globalId) { static_cast<LinkSet::Proxy*>(data)->globalId = globalId; }
static void proxyError(void* data, int, int, const char*) { static_cast<LinkSet::Proxy*>(data)->failed = true; }

namespace {

// PortRouter's connection: a set of links that keeps the host alive while it exists.
class LinkConnection : public DeviceConnection {
 public:
  explicit LinkConnection(std::shared_ptr<PipeWireHost::Impl> host)
      : m_host(std::move(host)), m_links(m_host.get(), true) {}
  bool isAlive() const override { return m_links.alive(); }
  LinkSet& links() { return m_links; }

 private:
  std::shared_ptr<PipeWireHost::Impl> m_host;  // outlives the links
  LinkSet m_links;
};

}  // namespace

OSStatus PipeWireHost::Impl::connect(AudioDeviceID from, AudioDeviceID to, std::unique_ptr<DeviceConnection>& out,
                                     std::shared_ptr<Impl> self) {
  if (from == to) return kAudio_ParamError;
  pw_thread_loop_lock(loop);
  uint32_t fromNode = 0, toNode = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    const Node* source = nodeById(from);
    const Node* destination = nodeById(to);
    if (!source || !destination || !source->channels(true) || !destination->channels(false) || broken) {
      pw_thread_loop_unlock(loop);
      return kAudioHardwareBadDeviceError;
    }
    fromNode = source->globalId;
    toNode = destination->globalId;
  }
  auto connection = std::make_unique<LinkConnection>(self);
  const bool made = connection->links().make(fromNode, toNode);
  if (!made) connection->links().drop();
  pw_thread_loop_unlock(loop);
  if (!made) return kAudioHardwareUnspecifiedError;
  out = std::move(connection);
  return noErr;
}

}  // namespace linuxaudio
