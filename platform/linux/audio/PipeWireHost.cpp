// The PipeWire backend: connection, the model of the graph, properties and their notices.
#include "platform/linux/audio/PipeWireHost.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/raw.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/linux/audio/PipeWireGraph.h"
#include "platform/linux/audio/VirtualDevices.h"
#include "platform/linux/iokit/UsbAudioJoin.h"

namespace linuxaudio {

using namespace coreaudio;

namespace {

// The lowest volume in decibels the devices report; anything quieter is silence.
constexpr double kMinDecibels = -96.0;

// The match is exact, so the nodes of playing or recording programs, whose classes begin with
// "Stream/", do not become devices.
bool isDeviceClass(const char* mediaClass) {
  if (!mediaClass) return false;
  const std::string c = mediaClass;
  return c == "Audio/Sink" || c == "Audio/Source" || c == "Audio/Source/Virtual" || c == "Audio/Duplex";
}

// The pointer leads into the map's own string, so it lasts until that entry is changed or erased.
// Callers that need the text for longer copy it.
const char* lookup(const Properties& props, const char* key) {
  auto it = props.find(key);
  return it == props.end() ? nullptr : it->second.c_str();
}

// The node name in a default-device metadata value: {"name":"alsa_output..."}.
std::string nameInJSON(const char* value) {
  // A key removed from the metadata arrives with a null value and gives an empty name.
  if (!value) return {};
  spa_json it[2];
  spa_json_init(&it[0], value, strlen(value));
  if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
  char key[64];
  while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
    char name[1024];
    if (std::strcmp(key, "name") == 0) {
      if (spa_json_get_string(&it[1], name, sizeof name) > 0) return name;
      return {};
    }
    // The value of a key other than "name" has to be stepped over, or the next turn would take it
    // for a key.
    const char* skipped;
    if (spa_json_next(&it[1], &skipped) <= 0) break;
  }
  return {};
}

// Quotes and backslashes get a backslash in front, so a name such as a"b cannot end the JSON
// string early. This is the counterpart of nameInJSON().
std::string jsonName(const std::string& name) {
  std::string quoted;
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "{\"name\":\"" + quoted + "\"}";
}

uint32_t hexOrDecimal(const char* text) {
  if (!text || !*text) return 0;
  // Base 0 lets the prefix decide: "0x1b" and "27" both give 27. Text that does not start with a
  // number gives 0.
  return uint32_t(std::strtoul(text, nullptr, 0));
}

// What a node reports may lie outside what the stand-in promises (software volumes above 100 %,
// a value gone wrong): a volume read is kept to 0..1 and -96..0 dB, anything not a number is 0.
float readableLinear(float linear) { return std::isfinite(linear) ? std::clamp(linear, 0.0f, 1.0f) : linear > 0 ? 1.0f : 0.0f; }
float toScalar(float linear) { return float(std::cbrt(readableLinear(linear))); }
// Scalars outside 0..1 are clamped; infinities and NaN become 0, so a bad value silences instead
// of going out at full gain.
float toLinear(float scalar) {
  const float s = std::isfinite(scalar) ? std::clamp(scalar, 0.0f, 1.0f) : 0.0f;
  return s * s * s;
}
// A linear 0.1 gives -20 dB. Zero is answered before the logarithm, which would be minus infinity,
// and tiny gains stop at the -96 dB floor.
float toDecibels(float linear) {
  linear = readableLinear(linear);
  if (linear <= 0) return float(kMinDecibels);
  return float(std::max(20.0 * std::log10(linear), kMinDecibels));
}
// The inverse of toDecibels(): -20 dB gives 0.1. The floor itself maps to true silence, and values
// above 0 dB are held at a gain of 1.
float fromDecibels(float decibels) {
  if (std::isnan(decibels) || decibels <= kMinDecibels) return 0.0f;
  return float(std::pow(10.0, std::min(decibels, 0.0f) / 20.0));
}

// ---- events ----

void onNodeInfo(void* data, const pw_node_info* info);
void onNodeParam(void* data, int seq, uint32_t id, uint32_t index, uint32_t next, const spa_pod* param);
const pw_node_events kNodeEvents = {PW_VERSION_NODE_EVENTS, onNodeInfo, onNodeParam};

void onDeviceInfo(void* data, const pw_device_info* info) {
  auto* device = static_cast<DeviceObject*>(data);
  // Without this test, an update about something other than the properties could replace the known
  // ones with what it happens to carry.
  if (!(info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS)) return;
  // The map is built before the lock and swapped in under it. The old map ends up in this local,
  // which is destroyed after the guard, so the model lock is held just for the swap.
  auto props = toProperties(info->props);
  std::lock_guard<std::mutex> guard(device->owner->lock);
  device->props.swap(props);
}
const pw_device_events kDeviceEvents = {PW_VERSION_DEVICE_EVENTS, onDeviceInfo, nullptr};

int onMetadataProperty(void* data, uint32_t subject, const char* key, const char* /*type*/, const char* value);
const pw_metadata_events kMetadataEvents = {PW_VERSION_METADATA_EVENTS, onMetadataProperty};

void onCoreInfo(void* data, const pw_core_info* info);
void onCoreDone(void* data, uint32_t id, int seq);
void onCoreError(void* data, uint32_t id, int seq, int res, const char* message);
// Set by member name because the handlers used here are not neighbours in the struct; the
// callbacks left out stay null and are not called.
pw_core_events makeCoreEvents() {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.info = onCoreInfo;
  events.done = onCoreDone;
  events.error = onCoreError;
  return events;
}
const pw_core_events kCoreEvents = makeCoreEvents();

void onGlobal(void* data, uint32_t id, uint32_t permissions, const char* type, uint32_t version,
              const spa_dict* props);
void onGlobalRemove(void* data, uint32_t id);
const pw_registry_events kRegistryEvents = {PW_VERSION_REGISTRY_EVENTS, onGlobal, onGlobalRemove};

// Element 0 stands for the master and 1..channels for the single channels, so two selectors on a
// stereo device give 2 x 3 = 6 addresses.
std::vector<AudioObjectPropertyAddress> directedAddresses(std::initializer_list<AudioObjectPropertySelector> selectors,
                                                          bool input, uint32_t channels) {
  std::vector<AudioObjectPropertyAddress> out;
  const auto scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
  for (auto selector : selectors)
    for (uint32_t c = 0; c <= channels; ++c) out.push_back({selector, scope, c});
  return out;
}

// The node's properties over those of the device object (sound card) it belongs to; model lock held.
Properties mergedProperties(const PipeWireHost::Impl& host, const Node& node) {
  Properties props;
  if (const char* deviceId = lookup(node.props, PW_KEY_DEVICE_ID)) {
    // A node without a device id, or one whose device object is not in the model, is described by
    // its own properties alone.
    auto it = host.devices.find(hexOrDecimal(deviceId));
    if (it != host.devices.end()) props = it->second->props;
  }
  for (const auto& [key, value] : node.props) props[key] = value;
  return props;
}

// The ALSA card number, as the card's device object or its nodes name it.
const char* soundCard(const Properties& props) {
  for (const char* key : {"api.alsa.card", "api.alsa.pcm.card", "alsa.card"})
    if (const char* value = lookup(props, key); value && *value) return value;
  return nullptr;
}

// Gives a USB sound card an id that carries its location and any other node its plain name. It
// reads the device object's properties too, so the model lock must be held.
std::string uniqueIDFor(const PipeWireHost::Impl& host, const Node& node) {
  const Properties props = mergedProperties(host, node);
  const char* card = soundCard(props);
  if (!card) return node.nodeName();
  // KAVRO_SYSFS, when set and not empty, takes the place of /sys as the root for the lookup.
  const char* root = std::getenv("KAVRO_SYSFS");
  const std::filesystem::path sysfs = root && *root ? root : "/sys";
  // For card 1 the path is /sys/class/sound/card1 under the default root. When no USB location
  // comes back, the node name serves as the id.
  const auto location =
      linuxiokit::usbLocationOfSysfsPath(sysfs / "class" / "sound" / ("card" + std::to_string(hexOrDecimal(card))), sysfs);
  return location ? linuxiokit::usbAudioDeviceUID(*location, node.nodeName()) : node.nodeName();
}

// Model lock held. Called both when a node's info arrives and when a round trip completes, since
// either may come last; the published flag makes it act once. A node whose sync could not be sent
// keeps a negative readySeq and stays unpublished.
void publishIfReady(PipeWireHost::Impl& host, Node& node) {
  if (node.published || !node.infoSeen || node.readySeq < 0 || host.lastDone < node.readySeq) return;
  // A node whose ports are still being made (it says how many channels it will have) waits for them.
  const char* position = lookup(node.props, "audio.position");
  const char* channels = lookup(node.props, "audio.channels");
  // Just zero or nonzero matters here: "audio.channels" of 2 gives 2, while a position list
  // without a count gives 1. A node that states neither is published without waiting for ports.
  const uint32_t expected = channels ? hexOrDecimal(channels) : position ? 1 : 0;
  if (expected && node.inPorts == 0 && node.outPorts == 0) return;
  node.published = true;
  // Worked out before the device list notice goes out, so a client that reacts to it can read the
  // id.
  node.uid = uniqueIDFor(host, node);
  // A link to make again may have waited for this device.
  if (!host.restorable.empty()) host.wakeReconnector(true);
  host.notify(kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}});
  // Holds the node's name, not its uid member: the default-device metadata names nodes by
  // node.name.
  const std::string uid = node.nodeName();
  std::vector<AudioObjectPropertyAddress> defaults;
  // The metadata may have named this node before it was published. Until now defaultDevice()
  // answered unknown for it, so publishing changes the default as well, and that has to be told
  // here.
  auto is = [&](const char* key) {
    auto it = host.defaults.find(key);
    return it != host.defaults.end() && it->second == uid;
  };
  if (is("default.audio.sink")) {
    defaults.push_back({kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, 0});
    defaults.push_back({kAudioHardwarePropertyDefaultSystemOutputDevice, kAudioObjectPropertyScopeGlobal, 0});
  }
  if (is("default.audio.source"))
    defaults.push_back({kAudioHardwarePropertyDefaultInputDevice, kAudioObjectPropertyScopeGlobal, 0});
  if (!defaults.empty()) host.notify(kAudioObjectSystemObject, defaults);
}

void onNodeInfo(void* data, const pw_node_info* info) {
  auto* node = static_cast<Node*>(data);
  auto& host = *node->owner;
  std::lock_guard<std::mutex> guard(host.lock);
  // Taken before the fields are overwritten, to find out below what clients must be told.
  const uint32_t inputBefore = node->channels(true), outputBefore = node->channels(false);
  const std::string nameBefore = node->name();
  if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) {
    node->props = toProperties(info->props);
    // An update that lacks the media class keeps the earlier one, on which the direction and
    // control logic depends.
    if (const char* c = lookup(node->props, PW_KEY_MEDIA_CLASS)) node->mediaClass = c;
  }
  node->inPorts = info->n_input_ports;
  node->outPorts = info->n_output_ports;
  node->infoSeen = true;
  if (info->change_mask & PW_NODE_CHANGE_MASK_PARAMS) {
    for (uint32_t i = 0; i < info->n_params; ++i) {
      if (info->params[i].id != SPA_PARAM_Props || !(info->params[i].flags & SPA_PARAM_INFO_READ)) continue;
      // Asks for the node's current Props, which carry volumes and mute; the answers come later
      // through onNodeParam(). Parameters that are not readable, or not Props, are passed over
      // above.
      pw_node_enum_params(reinterpret_cast<pw_node*>(node->proxy), 0, SPA_PARAM_Props, 0, UINT32_MAX, nullptr);
    }
  }
  // Clients do not know the device yet, so there is no change to tell; this info may be what was
  // missing to publish it.
  if (!node->published) {
    publishIfReady(host, *node);
    return;
  }
  std::vector<AudioObjectPropertyAddress> changed;
  for (bool input : {true, false}) {
    // Configuration and format are told together, as both answers contain the channel count. A
    // node going from 0 to 2 out-ports changes its input side.
    if (node->channels(input) == (input ? inputBefore : outputBefore)) continue;
    const auto scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
    changed.push_back({kAudioDevicePropertyStreamConfiguration, scope, 0});
    changed.push_back({kAudioDevicePropertyStreamFormat, scope, 0});
  }
  if (node->name() != nameBefore) {
    changed.push_back({kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, 0});
    changed.push_back({kAudioDevicePropertyDeviceName, kAudioObjectPropertyScopeGlobal, 0});
  }
  if (!changed.empty()) host.notify(node->id, changed);
}

// Takes a control's volumes and mute from a node's Props; whether they changed.
bool readControl(Node::Control& c, const spa_pod_object* object) {
  bool changed = false;
  const spa_pod_prop* prop;
  SPA_POD_OBJECT_FOREACH(object, prop) {
    if (prop->key == c.volumesKey) {
      float volumes[SPA_AUDIO_MAX_CHANNELS];
      // Copies at most as many values as the buffer holds and returns how many it copied.
      const uint32_t count = spa_pod_copy_array(&prop->value, SPA_TYPE_Float, volumes, SPA_AUDIO_MAX_CHANNELS);
      if (count == 0) continue;  // not configured yet
      std::vector<float> now(volumes, volumes + count);
      // The first reading counts as a change even if it equals the initial values, because
      // getProperty() refused the property until then.
      changed |= !c.hasVolume || now != c.volumes;
      c.volumes = std::move(now);
      c.hasVolume = true;
    } else if (prop->key == c.muteKey) {
      bool mute = false;
      if (spa_pod_get_bool(&prop->value, &mute) != 0) continue;
      changed |= !c.hasMute || mute != c.mute;
      c.mute = mute;
      c.hasMute = true;
    }
  }
  return changed;
}

void onNodeParam(void* data, int, uint32_t id, uint32_t, uint32_t, const spa_pod* param) {
  auto* node = static_cast<Node*>(data);
  // Other parameter ids, and a null or differently typed pod, are dropped here, since the cast
  // below relies on a Props object.
  if (id != SPA_PARAM_Props || !param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props)) return;
  auto& host = *node->owner;
  std::lock_guard<std::mutex> guard(host.lock);
  const auto* object = reinterpret_cast<const spa_pod_object*>(param);
  // Both directions may share one control: it is read once and its change told for each.
  const Node::Control* read = nullptr;
  bool readChanged = false;
  for (bool input : {true, false}) {
    Node::Control* c = node->control(input);
    if (!c) continue;
    // Reading a shared control a second time would find nothing new, and the output side would go
    // untold. The result of the first reading is reused instead.
    const bool changed = c == read ? readChanged : readControl(*c, object);
    read = c;
    readChanged = changed;
    if (changed && node->published)
      host.notify(node->id,
                  directedAddresses({kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyVolumeDecibels,
                                     kAudioDevicePropertyMute},
                                    input, node->channels(input)));
  }
}

int onMetadataProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) {
  auto& host = *static_cast<PipeWireHost::Impl*>(data);
  // The defaults are stored on the core's id; entries about single nodes or streams have other
  // subjects.
  if (subject != PW_ID_CORE) return 0;
  const bool sink = key && std::strcmp(key, "default.audio.sink") == 0;
  const bool source = key && std::strcmp(key, "default.audio.source") == 0;
  if (!key) {  // everything removed
    std::lock_guard<std::mutex> guard(host.lock);
    host.defaults.clear();
    return 0;
  }
  if (!sink && !source) return 0;
  std::lock_guard<std::mutex> guard(host.lock);
  // Devices are compared, not names. If the new default names a node not yet published, it
  // resolves to unknown, and publishIfReady() tells the change once the device is there.
  const AudioDeviceID before = host.defaultDevice(sink ? kAudioHardwarePropertyDefaultOutputDevice
                                                       : kAudioHardwarePropertyDefaultInputDevice);
  host.defaults[key] = nameInJSON(value);
  const AudioDeviceID after = host.defaultDevice(sink ? kAudioHardwarePropertyDefaultOutputDevice
                                                      : kAudioHardwarePropertyDefaultInputDevice);
  // Signalled even when the device stays the same, because setProperty() waits for the stored name
  // to change.
  pw_thread_loop_signal(host.loop, false);
  if (before == after) return 0;
  if (sink)
    host.notify(kAudioObjectSystemObject,
                {{kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, 0},
                 {kAudioHardwarePropertyDefaultSystemOutputDevice, kAudioObjectPropertyScopeGlobal, 0}});
  else
    host.notify(kAudioObjectSystemObject, {{kAudioHardwarePropertyDefaultInputDevice, kAudioObjectPropertyScopeGlobal, 0}});
  return 0;
}

void onCoreInfo(void* data, const pw_core_info* info) {
  auto& host = *static_cast<PipeWireHost::Impl*>(data);
  if (!(info->change_mask & PW_CORE_CHANGE_MASK_PROPS) || !info->props) return;
  std::lock_guard<std::mutex> guard(host.lock);
  // A rate or quantum that is missing, unreadable or not positive leaves the earlier figure in
  // place, at first 48000 and 1024.
  if (const char* rate = spa_dict_lookup(info->props, "default.clock.rate"); rate && std::atof(rate) > 0)
    host.sampleRate = std::atof(rate);
  if (const char* quantum = spa_dict_lookup(info->props, "default.clock.quantum"); quantum && std::atoi(quantum) > 0)
    host.quantum = uint32_t(std::atoi(quantum));
}

void onCoreDone(void* data, uint32_t id, int seq) {
  auto& host = *static_cast<PipeWireHost::Impl*>(data);
  if (id != PW_ID_CORE) return;
  {
    std::lock_guard<std::mutex> guard(host.lock);
    // max() keeps the mark from going back, so a waiter for an earlier sequence number is not held
    // up by the order of answers.
    host.lastDone = std::max(host.lastDone, seq);
    // A completed round trip may be the last thing some nodes waited for; publishIfReady() skips
    // the rest.
    for (auto& [globalId, node] : host.nodes) publishIfReady(host, *node);
  }
  pw_thread_loop_signal(host.loop, false);
}

void onCoreError(void* data, uint32_t id, int, int res, const char* message) {
  auto& host = *static_cast<PipeWireHost::Impl*>(data);
  // Just a broken pipe on the core means the connection is lost. Errors on other objects, or with
  // other codes, leave the model as it is.
  if (id != PW_ID_CORE || res != -EPIPE) return;
  // The daemon went away: every device with it.
  std::fprintf(stderr, "audio: the PipeWire daemon went away (%s)\n", message ? message : "no reason given");
  {
    std::lock_guard<std::mutex> guard(host.lock);
    host.broken = true;
    bool hadDevices = false;
    // The records go now; their proxies are destroyed with the core, later, without the records'
    // listeners.
    for (auto& [globalId, node] : host.nodes) {
      hadDevices |= node->published;
      // The listener hook lies inside the record that nodes.clear() frees below. It must be
      // unlinked first, or the proxy, which lives on until the host is destroyed, would keep a
      // pointer into freed memory.
      spa_hook_remove(&node->listener);
      if (node->proxy) host.orphanedProxies.push_back(node->proxy);
    }
    for (auto& [globalId, device] : host.devices)
      if (device->proxy) {
        spa_hook_remove(&device->listener);
        host.orphanedProxies.push_back(device->proxy);
      }
    if (host.metadata) {
      spa_hook_remove(&host.metadataListener);
      host.orphanedProxies.push_back(host.metadata);
    }
    host.nodes.clear();
    host.ports.clear();
    host.links.clear();
    host.devices.clear();
    host.defaults.clear();
    host.metadata = nullptr;
    host.metadataId = 0;
    // One notice covers the whole list; there is none if no device had been published.
    if (hadDevices)
      host.notify(kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}});
  }
  // Wakes threads waiting in a round trip, which see the broken flag and give up instead of
  // running into their time limit.
  pw_thread_loop_signal(host.loop, false);
  host.wakeReconnector(false);
}

void addGlobal(PipeWireHost::Impl& host, uint32_t id, const char* type, const spa_dict* props);

// Anyone waiting for the graph to change (a stream's ports, a link) looks again after each event.
void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
  auto& host = *static_cast<PipeWireHost::Impl*>(data);
  addGlobal(host, id, type, props);
  pw_thread_loop_signal(host.loop, false);
}

void addGlobal(PipeWireHost::Impl& host, uint32_t id, const char* type, const spa_dict* props) {
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    // Nodes of other classes are left out of the model, though their ports and links are still
    // recorded.
    if (!props || !isDeviceClass(spa_dict_lookup(props, PW_KEY_MEDIA_CLASS))) return;
    auto node = std::make_unique<Node>();
    node->owner = &host;
    node->globalId = id;
    node->props = toProperties(props);
    node->mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    node->proxy = static_cast<pw_proxy*>(pw_registry_bind(host.registry, id, type, PW_VERSION_NODE, 0));
    // Without a proxy there would be no info or parameters, so the node could not be published; it
    // is dropped here.
    if (!node->proxy) return;
    pw_proxy_add_object_listener(node->proxy, &node->listener, &kNodeEvents, node.get());
    // The daemon handles requests in order, so when this sync is answered, the info caused by the
    // bind has arrived as well. publishIfReady() compares the number with lastDone.
    node->readySeq = host.syncLocked();
    // The record enters the map after the listener is attached. That loses no event, because this
    // handler occupies the loop thread on which the node's events are handled.
    std::lock_guard<std::mutex> guard(host.lock);
    node->id = host.nextId++;  // a device plugged in again is a new object, as on any audio system
    host.nodes[id] = std::move(node);
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
    if (!props) return;
    // Ports are kept whichever node they belong to; portsOf() picks them out by node id.
    Port port;
    port.globalId = id;
    port.nodeId = hexOrDecimal(spa_dict_lookup(props, PW_KEY_NODE_ID));
    port.portId = hexOrDecimal(spa_dict_lookup(props, PW_KEY_PORT_ID));
    const char* direction = spa_dict_lookup(props, PW_KEY_PORT_DIRECTION);
    port.output = direction && std::strcmp(direction, "out") == 0;
    if (const char* channel = spa_dict_lookup(props, PW_KEY_AUDIO_CHANNEL)) port.channel = channel;
    std::lock_guard<std::mutex> guard(host.lock);
    host.ports[id] = port;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
    Link link;
    link.globalId = id;
    if (props) {
      link.outputPort = hexOrDecimal(spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_PORT));
      link.inputPort = hexOrDecimal(spa_dict_lookup(props, PW_KEY_LINK_INPUT_PORT));
    }
    std::lock_guard<std::mutex> guard(host.lock);
    host.links[id] = link;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
    auto device = std::make_unique<DeviceObject>();
    device->owner = &host;
    device->globalId = id;
    device->props = toProperties(props);
    device->proxy = static_cast<pw_proxy*>(pw_registry_bind(host.registry, id, type, PW_VERSION_DEVICE, 0));
    // A device that could not be bound is still kept with the properties it was announced with.
    if (device->proxy) pw_proxy_add_object_listener(device->proxy, &device->listener, &kDeviceEvents, device.get());
    std::lock_guard<std::mutex> guard(host.lock);
    host.devices[id] = std::move(device);
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
    const char* name = props ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
    // One metadata object, the one named "default", is followed at a time. onGlobalRemove() clears
    // the pointer, so a successor can be bound.
    if (!name || std::strcmp(name, "default") != 0 || host.metadata) return;
    host.metadata = static_cast<pw_proxy*>(pw_registry_bind(host.registry, id, type, PW_VERSION_METADATA, 0));
    host.metadataId = id;
    if (host.metadata) pw_proxy_add_object_listener(host.metadata, &host.metadataListener, &kMetadataEvents, &host);
  }
}

void onGlobalRemove(void* data, uint32_t id) {
  auto& host = *static_cast<PipeWireHost::Impl*>(data);
  // The records move into these locals so that their proxies can be destroyed after the model lock
  // is let go. They outlive the proxies, whose listener hooks lie inside them.
  std::unique_ptr<Node> gone;
  std::unique_ptr<DeviceObject> goneDevice;
  {
    std::lock_guard<std::mutex> guard(host.lock);
    // Global ids are shared by ports, links, nodes and devices, so the id is simply tried in each
    // map; erasing one that is absent does nothing.
    host.ports.erase(id);
    host.links.erase(id);
    if (auto it = host.devices.find(id); it != host.devices.end()) {
      goneDevice = std::move(it->second);
      host.devices.erase(it);
    }
    if (auto it = host.nodes.find(id); it != host.nodes.end()) {
      gone = std::move(it->second);
      host.nodes.erase(it);
      // A node that was not published is unknown to clients, so its end is not told.
      if (gone->published) {
        host.notify(gone->id, {{kAudioDevicePropertyDeviceIsAlive, kAudioObjectPropertyScopeGlobal, 0}});
        host.notify(kAudioObjectSystemObject, {{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0}});
      }
    }
    if (id == host.metadataId && host.metadata) {
      pw_proxy_destroy(host.metadata);
      host.metadata = nullptr;
      host.metadataId = 0;
    }
  }
  if (gone) pw_proxy_destroy(gone->proxy);
  if (goneDevice && goneDevice->proxy) pw_proxy_destroy(goneDevice->proxy);
  pw_thread_loop_signal(host.loop, false);
}

// The loop lock for the scope (not on the loop thread itself, where it is held already).
class LoopLock {
 public:
  // A null m_loop marks the case on the loop thread, so the destructor does not unlock what this
  // object did not lock.
  explicit LoopLock(pw_thread_loop* loop) : m_loop(pw_thread_loop_in_thread(loop) ? nullptr : loop) {
    if (m_loop) pw_thread_loop_lock(m_loop);
  }
  ~LoopLock() {
    if (m_loop) pw_thread_loop_unlock(m_loop);
  }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* m_loop;
};

uint64_t serialOf(const Node& node) {
  const char* serial = lookup(node.props, PW_KEY_OBJECT_SERIAL);
  // A node without a serial gets the highest number and so counts as made last when two are
  // compared.
  return serial ? std::strtoull(serial, nullptr, 10) : UINT64_MAX;
}

// Makes the virtual devices the session lacks (loop lock held); they linger after this process.
// Two programs starting at once may each make one: each then sees the other's, and the one made
// later (the higher serial) is removed by its maker, so the session keeps one of each.
void ensureVirtualDevices(PipeWireHost::Impl& host) {
  std::vector<pw_proxy*> created;
  for (const VirtualDevice& device : kVirtualDevices) {
    bool present = false;
    {
      std::lock_guard<std::mutex> guard(host.lock);
      // Looks at unpublished nodes too; a device still being set up counts as present and is not
      // made twice.
      for (auto& [id, node] : host.nodes) present |= node->nodeName() == device.uid;
    }
    if (present) continue;
    pw_properties* props = makeProperties(virtualDeviceProperties(device, true));
    if (auto* proxy = static_cast<pw_proxy*>(
            pw_core_create_object(host.core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0)))
      created.push_back(proxy);
    pw_properties_free(props);
  }
  if (created.empty()) return;
  host.roundTripLocked();
  // nodeByName() finds published nodes only, so this waits until the new devices are usable. The
  // wait is bounded, and its result does not stop the steps below.
  host.waitUntilLocked([&] {
    for (const VirtualDevice& device : kVirtualDevices)
      if (!host.nodeByName(device.uid)) return false;
    return true;
  });
  host.roundTripLocked();  // whatever another program made meanwhile is in the model too
  for (pw_proxy* proxy : created) {
    // The global id the daemon gave the new node; it finds our own record in the model.
    const uint32_t ours = pw_proxy_get_bound_id(proxy);
    bool later = false;
    {
      std::lock_guard<std::mutex> guard(host.lock);
      auto mine = host.nodes.find(ours);
      if (mine != host.nodes.end())
        for (const auto& [id, node] : host.nodes)
          later |= id != ours && node->nodeName() == mine->second->nodeName() && serialOf(*node) < serialOf(*mine->second);
    }
    // This removes the node in the daemon. The call after it just drops the local proxy, which is
    // done for a device that stays as well.
    if (later) pw_registry_destroy(host.registry, ours);
    pw_proxy_destroy(proxy);
  }
  host.roundTripLocked();
}

}  // namespace

// ---- shared helpers ----

Properties toProperties(const spa_dict* dict) {
  Properties props;
  if (!dict) return props;
  const spa_dict_item* item;
  spa_dict_for_each(item, dict) {
    // Items without a key or value are skipped, since a std::string cannot be made from a null
    // pointer.
    if (item->key && item->value) props[item->key] = item->value;
  }
  return props;
}

pw_properties* makeProperties(const std::vector<std::pair<std::string, std::string>>& props) {
  // The null key ends the variadic list at once, which gives an empty set to fill.
  pw_properties* p = pw_properties_new(nullptr, nullptr);
  for (const auto& [key, value] : props) pw_properties_set(p, key.c_str(), value.c_str());
  return p;
}

bool Node::isNullSink() const {
  const char* factory = lookup(props, "factory.name");
  return factory && std::strcmp(factory, "support.null-audio-sink") == 0;
}

bool Node::loopsBack() const { return isSink() && isNullSink(); }

// Just the literal text "true" on a null sink counts.
bool Node::monitorTakesMainVolume() const {
  const char* applied = lookup(props, "monitor.channel-volumes");
  return isNullSink() && applied && std::strcmp(applied, "true") == 0;
}

// An ordinary sink has its main control on the output and null on the input; other ordinary nodes
// have it the other way round. A null sink has a control on both sides, which may be one and the
// same object, so callers compare the pointers before telling changes.
Node::Control* Node::control(bool input) {
  if (isNullSink()) return input && !monitorTakesMainVolume() ? &monitor : &main;
  return input == !isSink() ? &main : nullptr;
}

uint32_t Node::channels(bool input) const {
  // An ordinary sink answers 0 for input although its monitor adds out-ports, so it is not offered
  // for capture. A stereo null sink, with two ports each way, answers 2 for both directions.
  if (input) return (mediaClass == "Audio/Sink" && !loopsBack()) ? 0 : outPorts;
  return mediaClass == "Audio/Source" ? 0 : inPorts;
}

// The first of description, nick and name that is not empty; with none of them the result is
// empty.
std::string Node::name() const {
  for (const char* key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK, PW_KEY_NODE_NAME})
    if (const char* value = lookup(props, key); value && *value) return value;
  return {};
}

std::string Node::nodeName() const {
  const char* name = lookup(props, PW_KEY_NODE_NAME);
  // The global id as text stands in for a missing node.name, so that lookups by name still have
  // something to compare.
  return name ? name : std::to_string(globalId);
}

// ---- Impl ----

void PipeWireHost::Impl::stopLoop() {
  // The loop's thread cannot stop itself, because stopping waits for that thread to end.
  if (!loop || pw_thread_loop_in_thread(loop)) return;
  {
    LoopLock locked(loop);
    if (stopping) return;
    // Set under the loop lock, so later holders of the lock see it and start no round trips. The
    // stop itself comes after the lock is released, as the loop's thread may need it to finish.
    stopping = true;
  }
  pw_thread_loop_stop(loop);
}

PipeWireHost::Impl::~Impl() {
  // The reconnector goes first: it works on this object through a raw pointer and could otherwise
  // connect again during the teardown.
  if (reconnector.joinable()) {
    {
      std::lock_guard<std::mutex> guard(reconnectLock);
      reconnectQuit = true;
    }
    reconnectWake.notifyAll();
    reconnector.join();
  }
  stopLoop();
  // With the loop stopped, nothing runs on its thread: tear down in order.
  for (auto& [handle, run] : runs) {
    // Stopping the loop does not end audio callbacks on other threads. The flag is raised and the
    // count of callbacks in progress awaited before the streams are destroyed.
    run->stopped.store(true);
    while (run->inside.load() > 0) std::this_thread::yield();
    destroyRunLocked(*run);
  }
  runs.clear();
  for (auto& [id, node] : nodes)
    if (node->proxy) pw_proxy_destroy(node->proxy);
  nodes.clear();
  for (auto& [id, device] : devices)
    if (device->proxy) pw_proxy_destroy(device->proxy);
  devices.clear();
  // These belong to connections that were lost, so they are destroyed before the cores in
  // deadCores are disconnected below.
  for (pw_proxy* proxy : orphanedProxies) pw_proxy_destroy(proxy);
  orphanedProxies.clear();
  if (metadata) pw_proxy_destroy(metadata);
  if (gapEvent) pw_loop_destroy_source(pw_thread_loop_get_loop(loop), gapEvent);
  // From here on the order is fixed: registry, core, retired cores, context, loop. Each is gone
  // before the one it was made from.
  if (registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
  if (core) pw_core_disconnect(core);
  for (auto [deadCore, deadRegistry] : deadCores) {
    if (deadRegistry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(deadRegistry));
    pw_core_disconnect(deadCore);
  }
  if (context) pw_context_destroy(context);
  if (loop) pw_thread_loop_destroy(loop);
}

int PipeWireHost::Impl::syncLocked() {
  // The negative result makes waitLocked() fail at once, so a round trip on a lost or stopped
  // connection costs no waiting time.
  if (!core || broken || stopping) return -1;
  return pw_core_sync(core, PW_ID_CORE, 0);
}

bool PipeWireHost::Impl::waitLocked(int seq) {
  if (seq < 0) return false;
  if (pw_thread_loop_in_thread(loop)) return false;  // the events could not come meanwhile
  const int64_t deadline = int64_t(options.timeoutSeconds * 1000);
  timespec until;
  // An absolute time: signals meant for other waiters wake this loop too, and repeated waits do
  // not stretch the limit. A timeout of 2.5 seconds becomes 2500 ms.
  pw_thread_loop_get_time(loop, &until, deadline * SPA_NSEC_PER_MSEC);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (broken) return false;
      if (lastDone >= seq) return true;
    }
    // The timed wait gives up the loop lock while it sleeps, which lets the loop thread handle the
    // events waited for.
    if (pw_thread_loop_timed_wait_full(loop, &until) != 0) {
      std::lock_guard<std::mutex> guard(lock);
      return lastDone >= seq;
    }
  }
}

// Unpublished nodes count as absent here and in the two lookups below, so a device is not usable
// before its publication. The pointer is valid while the model lock is held.
Node* PipeWireHost::Impl::nodeById(AudioDeviceID id) const {
  for (const auto& [globalId, node] : nodes)
    if (node->id == id && node->published) return node.get();
  return nullptr;
}

Node* PipeWireHost::Impl::nodeByName(const std::string& nodeName) const {
  for (const auto& [globalId, node] : nodes)
    if (node->published && node->nodeName() == nodeName) return node.get();
  return nullptr;
}

Node* PipeWireHost::Impl::nodeByUID(const std::string& uid) const {
  for (const auto& [globalId, node] : nodes)
    if (node->published && node->uid == uid) return node.get();
  return nullptr;
}

std::vector<const Port*> PipeWireHost::Impl::portsOf(uint32_t nodeGlobalId, bool output) const {
  std::vector<const Port*> out;
  for (const auto& [id, port] : ports)
    if (port.nodeId == nodeGlobalId && port.output == output) out.push_back(&port);
  // The map is ordered by global id, which says nothing about channels, so the ports are put in
  // order of their number within the direction. The pointers lead into the map and hold while the
  // model lock does.
  std::sort(out.begin(), out.end(), [](const Port* a, const Port* b) { return a->portId < b->portId; });
  return out;
}

AudioDeviceID PipeWireHost::Impl::defaultDevice(AudioObjectPropertySelector which) const {
  const bool input = which == kAudioHardwarePropertyDefaultInputDevice;
  auto it = defaults.find(input ? "default.audio.source" : "default.audio.sink");
  if (it == defaults.end()) return kAudioObjectUnknown;
  const Node* node = nodeByName(it->second);
  // A default that names an unpublished node, or one without channels in the direction asked for,
  // answers unknown.
  return node && node->channels(input) ? node->id : kAudioObjectUnknown;
}

void PipeWireHost::Impl::notify(AudioObjectID object, std::vector<AudioObjectPropertyAddress> addresses) {
  coreaudio::notifyPropertiesChanged(object, addresses);
}

// ---- PipeWireHost ----

std::shared_ptr<PipeWireHost> PipeWireHost::connect(const Options& options, std::string& error) {
  error.clear();
  static std::once_flag initialised;
  // The library is initialised once per process, however many hosts are made.
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  auto impl = std::make_shared<Impl>();
  impl->options = options;
  impl->loop = pw_thread_loop_new("kavro.pipewire", nullptr);
  if (!impl->loop) {
    error = "PipeWire: cannot make a thread loop";
    return nullptr;
  }
  {
    // Making a context reads the user's entry with a call that is not reentrant.
    static std::mutex contexts;
    std::lock_guard<std::mutex> guard(contexts);
    impl->context = pw_context_new(pw_thread_loop_get_loop(impl->loop), nullptr, 0);
  }
  if (!impl->context) {
    error = "PipeWire: cannot make a context";
    return nullptr;
  }
  if (pw_thread_loop_start(impl->loop) != 0) {
    error = "PipeWire: cannot start the thread loop";
    return nullptr;
  }
  {
    LoopLock locked(impl->loop);
    // Capture threads signal this event; its handler runs on the loop thread and reports the
    // stalls they filled. The raw pointer is good because the destructor removes the source before
    // the Impl is gone.
    impl->gapEvent = pw_loop_add_event(
        pw_thread_loop_get_loop(impl->loop), [](void* data, uint64_t) { static_cast<Impl*>(data)->tellGaps(); },
        impl.get());
    if (!impl->connectLocked(error)) {
      // On this return the loop lock is released before impl goes, since locals are destroyed in
      // reverse order. The destructor needs that, as it stops the loop.
      if (!options.waitForDaemon) return nullptr;
      // Tried again every second from now on.
      std::lock_guard<std::mutex> guard(impl->reconnectLock);
      // Set before the thread exists, so the reconnector starts in its retrying state. The error
      // text stays filled although a host is returned, and install() passes it on.
      impl->reconnecting = true;
    }
  }
  std::shared_ptr<PipeWireHost> host(new PipeWireHost(impl));
  // An error here means that no daemon answered; the reconnector then makes the virtual devices
  // after it has connected.
  if (options.createVirtualDevices && error.empty()) {
    LoopLock locked(impl->loop);
    ensureVirtualDevices(*impl);
  }
  // The thread takes a raw pointer: a shared one would keep the Impl alive and its destructor,
  // which ends this thread, would not run.
  impl->reconnector = std::thread([raw = impl.get()] { raw->reconnectLoop(); });
  return host;
}

bool PipeWireHost::Impl::connectLocked(std::string& error) {
  if (core) {
    // The connection that went away: its proxies are destroyed with it, when the host goes.
    spa_hook_remove(&coreListener);
    spa_hook_remove(&registryListener);
    // Kept until the destructor, because orphaned proxies still depend on this core.
    deadCores.emplace_back(core, registry);
    core = nullptr;
    registry = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    // Cleared before the round trips below, since syncLocked() refuses to send while the
    // connection counts as broken.
    broken = false;
    lastDone = -1;  // a new connection counts its round trips anew
    // Lets a link set see that its links were made on an earlier connection.
    ++generation;
  }
  core = pw_context_connect(context, nullptr, 0);
  if (!core) {
    std::lock_guard<std::mutex> guard(lock);
    broken = true;
    error = "no PipeWire daemon answers";
    return false;
  }
  // The hooks are used again for the new connection, so they start out empty.
  coreListener = {};
  registryListener = {};
  pw_core_add_listener(core, &coreListener, &kCoreEvents, this);
  registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(registry, &registryListener, &kRegistryEvents, this);
  // First the globals, then what binding them brought (node info, ports, parameters).
  if (!roundTripLocked() || !roundTripLocked()) {
    std::lock_guard<std::mutex> guard(lock);
    // The core stays set after this failure; the next attempt moves it to deadCores before
    // connecting.
    broken = true;
    error = "the PipeWire daemon does not answer";
    return false;
  }
  return true;
}

// The argument picks the request: true asks for links to be made again, false for the connection.
// Both are added to the flags, so a pending request is not lost. It may be called with the model
// lock held, as reconnectLock comes after it.
void PipeWireHost::Impl::wakeReconnector(bool restore) {
  {
    std::lock_guard<std::mutex> guard(reconnectLock);
    restoreWanted |= restore;
    reconnecting |= !restore;
  }
  reconnectWake.notifyAll();
}

void PipeWireHost::Impl::reconnectLoop() {
  std::unique_lock<std::mutex> guard(reconnectLock);
  for (;;) {
    // While the daemon is away, a try every second; else only when woken.
    if (reconnecting)
      reconnectWake.waitFor(guard, foundation::seconds(1), [&] { return reconnectQuit || restoreWanted; });
    else
      reconnectWake.wait(guard, [&] { return reconnectQuit || restoreWanted || reconnecting; });
    if (reconnectQuit) return;
    // Taken and cleared under the lock, so a request that arrives during the work below is kept
    // for the next turn.
    const bool restore = std::exchange(restoreWanted, false);
    // Given up before the loop and model locks are taken: other threads take reconnectLock while
    // holding those, and the opposite order could deadlock.
    guard.unlock();
    {
      LoopLock locked(loop);
      bool gone;
      {
        std::lock_guard<std::mutex> model(lock);
        gone = broken && !stopping;
      }
      std::string error;
      bool back = false;
      if (!stopping && gone && connectLocked(error)) {
        // deadCores is empty when the host started without a daemon and no earlier core was made,
        // so "again" is left out then.
        std::fprintf(stderr, "audio: the PipeWire daemon answers%s\n", deadCores.empty() ? "" : " again");
        if (options.createVirtualDevices) ensureVirtualDevices(*this);
        back = true;
      }
      // After a failed attempt the flag stays set, and the loop tries again in a second.
      if (back || stopping || !gone) {
        std::lock_guard<std::mutex> again(reconnectLock);
        reconnecting = false;
      }
      if (!stopping && (gone || restore)) {
        bool pending = false;
        // restore() is called for each set, whatever the others answered, because |= does not cut
        // evaluation short. The virtual devices were made above, so links that end in them can
        // find them.
        for (LinkSet* links : restorable) pending |= !links->restore();
        (void)pending;  // the rest when their devices come
      }
    }
    guard.lock();
  }
}

bool PipeWireHost::install(std::string& error) {
  Options options;
  // With this set, a missing daemon does not make connect() fail: the backend is installed and the
  // reason stays in the error text.
  options.waitForDaemon = true;
  auto host = connect(options, error);
  if (!host) return false;
  coreaudio::installBackend(host);
  return true;
}

PipeWireHost::PipeWireHost(std::shared_ptr<Impl> impl) : m(std::move(impl)) {}

PipeWireHost::~PipeWireHost() = default;

// Stops the event thread while the object lives on. Round trips fail from then on, and a second
// call does nothing.
void PipeWireHost::shutDown() { m->stopLoop(); }

bool PipeWireHost::sync() {
  LoopLock locked(m->loop);
  // Called on the loop thread this answers false, because the events could not be handled while it
  // waited.
  return m->roundTripLocked();
}

std::optional<AudioDeviceID> PipeWireHost::deviceByUID(const std::string& uid) const {
  std::lock_guard<std::mutex> guard(m->lock);
  const Node* node = m->nodeByUID(uid);
  return node ? std::optional<AudioDeviceID>(node->id) : std::nullopt;
}

std::map<std::string, std::string> PipeWireHost::deviceProperties(AudioDeviceID device) const {
  // The merged map is returned by value, so it can be used after the lock is gone. For an unknown
  // device it is empty.
  std::lock_guard<std::mutex> guard(m->lock);
  const Node* node = m->nodeById(device);
  return node ? mergedProperties(*m, *node) : Properties{};
}

uint32_t PipeWireHost::nodeID(AudioDeviceID device) const {
  std::lock_guard<std::mutex> guard(m->lock);
  const Node* node = m->nodeById(device);
  return node ? node->globalId : 0;
}

OSStatus PipeWireHost::getProperty(AudioObjectID object, const AudioObjectPropertyAddress& a, PropertyValue& out) {
  if (object == kAudioObjectSystemObject) {
    std::lock_guard<std::mutex> guard(m->lock);
    switch (a.mSelector) {
      case kAudioHardwarePropertyDevices: {
        std::vector<AudioObjectID> ids;
        for (const auto& [globalId, node] : m->nodes)
          if (node->published) ids.push_back(node->id);
        // The map runs by global id; sorting by device id lists the devices in the order they were
        // first seen.
        std::sort(ids.begin(), ids.end());
        out = ids;
        return noErr;
      }
      case kAudioHardwarePropertyDefaultInputDevice:
      case kAudioHardwarePropertyDefaultOutputDevice:
        out = uint32_t(m->defaultDevice(a.mSelector));
        return noErr;
      case kAudioHardwarePropertyDefaultSystemOutputDevice:
        // There is no separate default for system sounds here, so the default output answers for
        // it.
        out = uint32_t(m->defaultDevice(kAudioHardwarePropertyDefaultOutputDevice));
        return noErr;
      default:
        return kAudioHardwareUnknownPropertyError;
    }
  }
  // Where the device is attached comes from the node and the device object it belongs to.
  if (a.mSelector == kAudioDevicePropertyBusPath || a.mSelector == kAudioDevicePropertySysfsPath ||
      a.mSelector == kAudioDevicePropertySoundCard || a.mSelector == kAudioDevicePropertyUSBVendorID ||
      a.mSelector == kAudioDevicePropertyUSBProductID || a.mSelector == kAudioDevicePropertyTransportType) {
    // Called before the model lock is taken further down: deviceProperties() locks it itself, and
    // the mutex is not recursive.
    const Properties props = deviceProperties(object);
    if (props.empty()) return kAudioHardwareBadObjectError;
    auto text = [&](std::initializer_list<const char*> keys) -> const char* {
      for (const char* key : keys)
        if (const char* value = lookup(props, key); value && *value) return value;
      return nullptr;
    };
    switch (a.mSelector) {
      case kAudioDevicePropertyBusPath:
        // The comma expression stores the value and then returns noErr.
        if (const char* v = text({PW_KEY_DEVICE_BUS_PATH})) return out = std::string(v), noErr;
        return kAudioHardwareUnknownPropertyError;
      case kAudioDevicePropertySysfsPath:
        if (const char* v = text({PW_KEY_DEVICE_SYSFS_PATH, "sysfs.path"})) return out = std::string(v), noErr;
        return kAudioHardwareUnknownPropertyError;
      case kAudioDevicePropertySoundCard:
        if (const char* v = soundCard(props)) return out = hexOrDecimal(v), noErr;
        return kAudioHardwareUnknownPropertyError;
      case kAudioDevicePropertyUSBVendorID:
        if (const char* v = text({PW_KEY_DEVICE_VENDOR_ID})) return out = hexOrDecimal(v), noErr;
        return kAudioHardwareUnknownPropertyError;
      case kAudioDevicePropertyUSBProductID:
        if (const char* v = text({PW_KEY_DEVICE_PRODUCT_ID})) return out = hexOrDecimal(v), noErr;
        return kAudioHardwareUnknownPropertyError;
      default: {
        // The bus decides first, and the factory name is looked at when the bus is none of the
        // three known. What matches nothing is reported as unknown, not as an error.
        const char* bus = text({PW_KEY_DEVICE_BUS});
        const char* factory = text({"factory.name"});
        uint32_t type = kAudioDeviceTransportTypeUnknown;
        if (bus && std::strcmp(bus, "usb") == 0) type = kAudioDeviceTransportTypeUSB;
        else if (bus && std::strcmp(bus, "bluetooth") == 0) type = kAudioDeviceTransportTypeBluetooth;
        else if (bus && std::strcmp(bus, "pci") == 0) type = kAudioDeviceTransportTypeBuiltIn;
        else if (factory && std::strcmp(factory, "support.null-audio-sink") == 0) type = kAudioDeviceTransportTypeVirtual;
        out = type;
        return noErr;
      }
    }
  }
  std::lock_guard<std::mutex> guard(m->lock);
  const Node* node = m->nodeById(object);
  if (!node) return kAudioHardwareBadObjectError;
  const bool input = a.mScope == kAudioObjectPropertyScopeInput;
  const bool directed = input || a.mScope == kAudioObjectPropertyScopeOutput;
  // In the global scope the count is 0, so properties that need a direction are refused below.
  const uint32_t channels = directed ? node->channels(input) : 0;
  // The node's own rate if it states one, else the daemon's default clock rate. Text that is no
  // number gives 0, which the cases below replace with the default.
  const double rate = lookup(node->props, "audio.rate") ? std::atof(lookup(node->props, "audio.rate")) : m->sampleRate;
  // Volume controls: the direction's control, master (0) and each channel.
  const Node::Control* control = directed && a.mElement <= channels && channels > 0 ? node->control(input) : nullptr;
  switch (a.mSelector) {
    case kAudioObjectPropertyName:
    case kAudioDevicePropertyDeviceName:
      out = node->name();
      return noErr;
    case kAudioDevicePropertyDeviceUID:
      out = node->uid;
      return noErr;
    case kAudioDevicePropertyNominalSampleRate:
      out = rate > 0 ? rate : m->sampleRate;
      return noErr;
    case kAudioDevicePropertyStreamConfiguration:
      if (!directed) return kAudioHardwareUnknownPropertyError;
      // One stream that carries the direction's channels, or an empty configuration when it has
      // none.
      out = channels ? StreamConfiguration{{channels}} : StreamConfiguration{};
      return noErr;
    case kAudioDevicePropertySafetyOffset:
      if (!channels) return kAudioHardwareUnknownPropertyError;
      out = uint32_t(0);
      return noErr;
    case kAudioDevicePropertyBufferFrameSize:
      out = m->quantum;
      return noErr;
    case kAudioDevicePropertyStreamFormat:
      if (!channels) return kAudioHardwareUnknownPropertyError;
      out = makeLinearPCM(rate > 0 ? rate : m->sampleRate, channels, 32, true, true);
      return noErr;
    case kAudioDevicePropertyDeviceIsAlive:
      // A device that has gone is out of the model and was refused above, so whatever gets here is
      // alive.
      out = uint32_t(1);
      return noErr;
    case kAudioDevicePropertyVolumeScalar:
    case kAudioDevicePropertyVolumeDecibels: {
      if (!control || !control->hasVolume || control->volumes.empty()) return kAudioHardwareUnknownPropertyError;
      float linear;
      if (a.mElement == 0) {
        // The master shows the loudest channel: with linear volumes 0.125 and 0.064 it reads 0.5
        // as a scalar, while channel 2 alone reads 0.4.
        linear = *std::max_element(control->volumes.begin(), control->volumes.end());
      } else {
        // The ports and the volume list arrive separately, so an element within the channel count
        // may still have no volume.
        if (a.mElement > control->volumes.size()) return kAudioHardwareUnknownPropertyError;
        linear = control->volumes[a.mElement - 1];
      }
      out = a.mSelector == kAudioDevicePropertyVolumeScalar ? toScalar(linear) : toDecibels(linear);
      return noErr;
    }
    case kAudioDevicePropertyVolumeRangeDecibels:
      if (!control || !control->hasVolume) return kAudioHardwareUnknownPropertyError;
      out = AudioValueRange{kMinDecibels, 0.0};
      return noErr;
    case kAudioDevicePropertyMute:
      if (!control || !control->hasMute) return kAudioHardwareUnknownPropertyError;
      out = uint32_t(control->mute ? 1 : 0);
      return noErr;
    default:
      return kAudioHardwareUnknownPropertyError;
  }
}

OSStatus PipeWireHost::isPropertySettable(AudioObjectID object, const AudioObjectPropertyAddress& a, bool& out) {
  PropertyValue value;
  // Reading first makes an unknown object or property fail with its own error instead of being
  // called read-only.
  if (OSStatus rc = getProperty(object, a, value); rc != noErr) return rc;
  if (object == kAudioObjectSystemObject)
    out = a.mSelector != kAudioHardwarePropertyDevices;
  else
    out = a.mSelector == kAudioDevicePropertyVolumeScalar || a.mSelector == kAudioDevicePropertyVolumeDecibels ||
          a.mSelector == kAudioDevicePropertyMute;
  return noErr;
}

OSStatus PipeWireHost::setProperty(AudioObjectID object, const AudioObjectPropertyAddress& a,
                                   const PropertyValue& value) {
  if (object == kAudioObjectSystemObject) {
    if (a.mSelector != kAudioHardwarePropertyDefaultInputDevice &&
        a.mSelector != kAudioHardwarePropertyDefaultOutputDevice &&
        a.mSelector != kAudioHardwarePropertyDefaultSystemOutputDevice)
      return a.mSelector == kAudioHardwarePropertyDevices ? kAudioHardwareIllegalOperationError
                                                          : kAudioHardwareUnknownPropertyError;
    // A device id is expected as a 32-bit number; another kind in the variant is refused.
    const uint32_t* id = std::get_if<uint32_t>(&value);
    if (!id) return kAudioHardwareBadPropertySizeError;
    const bool input = a.mSelector == kAudioHardwarePropertyDefaultInputDevice;
    const char* key = input ? "default.audio.source" : "default.audio.sink";
    const char* configured = input ? "default.configured.audio.source" : "default.configured.audio.sink";
    // The loop lock comes before the model lock, as everywhere, and is needed for the metadata
    // calls and waits below.
    LoopLock locked(m->loop);
    std::string name;
    {
      std::lock_guard<std::mutex> guard(m->lock);
      const Node* node = m->nodeById(*id);
      if (!node) return kAudioHardwareBadDeviceError;
      if (node->channels(input) == 0) return kAudioHardwareIllegalOperationError;
      if (!m->metadata) return kAudioHardwareNotRunningError;
      // Already the default: nothing is written. The system output is compared through the default
      // output, which stands for both.
      if (m->defaultDevice(a.mSelector == kAudioHardwarePropertyDefaultSystemOutputDevice
                               ? kAudioHardwarePropertyDefaultOutputDevice
                               : a.mSelector) == *id)
        return noErr;
      // Copied because the node pointer is good just while the model lock is held.
      name = node->nodeName();
    }
    // The user's choice, which the session manager keeps and makes the default; without a
    // session manager that answers, the default is set here.
    const std::string json = jsonName(name);
    auto* metadata = reinterpret_cast<pw_metadata*>(m->metadata);
    pw_metadata_set_property(metadata, PW_ID_CORE, configured, "Spa:String:JSON", json.c_str());
    // Runs with the model lock held, which waitUntilLocked() takes before calling it.
    auto chosen = [&] {
      auto it = m->defaults.find(key);
      return it != m->defaults.end() && it->second == name;
    };
    if (m->roundTripLocked() && m->waitUntilLocked(chosen)) return noErr;
    pw_metadata_set_property(metadata, PW_ID_CORE, key, "Spa:String:JSON", json.c_str());
    return m->roundTripLocked() ? noErr : kAudioHardwareNotRunningError;
  }
  // Volume and mute are the device properties that can be set. Others are read once, to tell a
  // known but fixed property from one the device lacks.
  const bool isVolume = a.mSelector == kAudioDevicePropertyVolumeScalar || a.mSelector == kAudioDevicePropertyVolumeDecibels;
  if (!isVolume && a.mSelector != kAudioDevicePropertyMute) {
    PropertyValue current;
    const OSStatus rc = getProperty(object, a, current);
    return rc == noErr ? kAudioHardwareIllegalOperationError : rc;
  }
  PropertyValue current;
  // Checks the device, direction, element and control in one go. It takes the model lock itself,
  // so it has to come before the locked part below.
  if (OSStatus rc = getProperty(object, a, current); rc != noErr) return rc;
  LoopLock locked(m->loop);
  // The pod is built in this buffer, which must therefore last until pw_node_set_param() has been
  // called.
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* pod = nullptr;
  pw_node* proxy = nullptr;
  {
    std::lock_guard<std::mutex> guard(m->lock);
    Node* node = m->nodeById(object);
    if (!node) return kAudioHardwareBadObjectError;
    // Used after the model lock is released; the loop lock, still held, keeps the loop thread from
    // destroying the proxy meanwhile.
    proxy = reinterpret_cast<pw_node*>(node->proxy);
    const bool input = a.mScope == kAudioObjectPropertyScopeInput;
    Node::Control* control = node->control(input);
    if (!control) return kAudioHardwareUnknownPropertyError;  // changed meanwhile
    // A change is told for the direction set, and for the other one where it shares the control.
    auto tell = [&](std::initializer_list<AudioObjectPropertySelector> selectors) {
      for (const bool direction : {input, !input})
        if (direction == input || node->control(direction) == control)
          m->notify(node->id, directedAddresses(selectors, direction, node->channels(direction)));
    };
    if (isVolume) {
      const float* v = std::get_if<float>(&value);
      if (!v) return kAudioHardwareBadPropertySizeError;
      const float linear = a.mSelector == kAudioDevicePropertyVolumeScalar ? toLinear(*v) : fromDecibels(*v);
      // The node takes the channel volumes as one array, so the other channels are sent along
      // unchanged. Setting channel 2 to 0.4 turns {0.125, 0.125} into {0.125, 0.064}; element 0
      // writes the same volume to every channel.
      std::vector<float> volumes = control->volumes;
      if (a.mElement > volumes.size()) return kAudioHardwareUnknownPropertyError;  // changed meanwhile
      if (a.mElement == 0)
        std::fill(volumes.begin(), volumes.end(), linear);
      else
        volumes[a.mElement - 1] = linear;
      pod = static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &builder, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props, control->volumesKey,
          SPA_POD_Array(sizeof(float), SPA_TYPE_Float, volumes.size(), volumes.data())));
      // As the model is updated here, the node's own answer with equal values counts as no change
      // in readControl(), and clients are not told twice.
      if (volumes != control->volumes) {
        control->volumes = volumes;  // read back at once; the node's own answer follows
        tell({kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyVolumeDecibels});
      }
    } else {
      const uint32_t* v = std::get_if<uint32_t>(&value);
      if (!v) return kAudioHardwareBadPropertySizeError;
      pod = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props,
                                                                   control->muteKey, SPA_POD_Bool(*v != 0)));
      // Told just when the state turns; the request still goes out to the node either way.
      if (control->mute != (*v != 0)) {
        control->mute = *v != 0;
        tell({kAudioDevicePropertyMute});
      }
    }
  }
  // Sent without the model lock, and the round trip after it makes sure the daemon has received
  // the request before this returns.
  pw_node_set_param(proxy, SPA_PARAM_Props, 0, pod);
  return m->roundTripLocked() ? noErr : kAudioHardwareNotRunningError;
}

OSStatus PipeWireHost::startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                               uint64_t& outHandle) {
  return m->startIO(device, input, output, proc, context, outHandle);
}

OSStatus PipeWireHost::stopIO(uint64_t handle) { return m->stopIO(handle); }

OSStatus PipeWireHost::connectDevices(AudioDeviceID from, AudioDeviceID to,
                                      std::unique_ptr<coreaudio::DeviceConnection>& out) {
  return m->connect(from, to, out, m);
}

}  // namespace linuxaudio

// The entry the audio stand-in's default choice loads this library for (DefaultBackend.cpp):
// 0 when the host is installed; 2 when it is installed but no daemon answers yet (the reason in
// `error`); else 1, the reason in `error`.
extern "C" __attribute__((visibility("default"))) int kavroPipeWireInstall(char* error, size_t size) {
  std::string reason;
  const bool installed = linuxaudio::PipeWireHost::install(reason);
  // Cuts the text to the caller's buffer and ends it with a null, provided size is not 0. On full
  // success the text is empty.
  std::snprintf(error, size, "%s", reason.c_str());
  return installed ? (reason.empty() ? 0 : 2) : 1;
}
