// The PipeWire backend's I/O: a running unit is a capture stream, a playback stream or both,
// bound to the device's node and paced by the graph. Their process callbacks run on PipeWire's
// real-time thread, allocate nothing and take no lock: the buffers are PipeWire's own, the
// buffer lists live on the stack, and a stop is an atomic flag with a count of callbacks in
// progress that the stopping thread waits out.
#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/audio/type-info.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/linux/audio/PipeWireGraph.h"

namespace linuxaudio {

using namespace coreaudio;

namespace {

// The run whose proc this thread is inside (a stop from there only marks the run).
thread_local const Run* t_inside = nullptr;

class InsideCallback {
 public:
  explicit InsideCallback(Run& run) : m_run(run) {
    m_run.inside.fetch_add(1);
    t_inside = &run;
  }
  ~InsideCallback() {
    t_inside = nullptr;
    m_run.inside.fetch_sub(1);
  }

 private:
  Run& m_run;
};

uint64_t hostTime() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

void onCapture(void* data) {
  Run& run = *static_cast<Run*>(data);
  InsideCallback inside(run);
  pw_buffer* b = pw_stream_dequeue_buffer(run.capture);
  if (!b) return;
  spa_data& d = b->buffer->datas[0];
  if (d.data && d.chunk && !run.stopped.load()) {
    const uint32_t stride = run.inChannels * uint32_t(sizeof(float));
    const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    uint32_t frames = std::min(d.chunk->size, d.maxsize - offset) / stride;
    auto* samples = static_cast<float*>(SPA_PTROFF(d.data, offset, void));
    // In pieces of at most the device's buffer frame size, as the unit prepared for.
    while (frames > 0 && !run.stopped.load()) {
      const uint32_t n = std::min(frames, run.frameSize);
      AudioBufferList list;
      list.mNumberBuffers = 1;
      list.mBuffers[0] = AudioBuffer{run.inChannels, n * stride, samples};
      AudioTimeStamp now;
      now.mSampleTime = run.captureTime;
      now.mHostTime = hostTime();
      run.proc(run.context, now, n, &list, nullptr);
      run.captureTime += n;
      samples += size_t(n) * run.inChannels;
      frames -= n;
    }
  }
  pw_stream_queue_buffer(run.capture, b);
}

void onPlayback(void* data) {
  Run& run = *static_cast<Run*>(data);
  InsideCallback inside(run);
  pw_buffer* b = pw_stream_dequeue_buffer(run.playback);
  if (!b) return;
  spa_data& d = b->buffer->datas[0];
  if (!d.data || !d.chunk) {
    pw_stream_queue_buffer(run.playback, b);
    return;
  }
  const uint32_t stride = run.outChannels * uint32_t(sizeof(float));
  uint32_t frames = d.maxsize / stride;
  if (b->requested) frames = uint32_t(std::min<uint64_t>(frames, b->requested));
  std::memset(d.data, 0, size_t(frames) * stride);  // what the unit leaves unwritten is silence
  auto* samples = static_cast<float*>(d.data);
  for (uint32_t done = 0; done < frames && !run.stopped.load();) {
    const uint32_t n = std::min(frames - done, run.frameSize);
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = AudioBuffer{run.outChannels, n * stride, samples + size_t(done) * run.outChannels};
    AudioTimeStamp now;
    now.mSampleTime = run.playbackTime;
    now.mHostTime = hostTime();
    run.proc(run.context, now, n, nullptr, &list);
    run.playbackTime += n;
    done += n;
  }
  d.chunk->offset = 0;
  d.chunk->stride = int32_t(stride);
  d.chunk->size = frames * stride;
  pw_stream_queue_buffer(run.playback, b);
}

pw_stream_events makeEvents(void (*process)(void*)) {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = process;
  return events;
}
const pw_stream_events kCaptureEvents = makeEvents(onCapture);
const pw_stream_events kPlaybackEvents = makeEvents(onPlayback);

uint32_t channelPosition(const std::string& name) {
  for (const spa_type_info* t = spa_type_audio_channel; t->name; ++t)
    if (name == spa_debug_type_short_name(t->name)) return t->type;
  return SPA_AUDIO_CHANNEL_UNKNOWN;
}

// A stream bound to one node: float samples, interleaved, in the node's channel order.
struct StreamPlan {
  bool capture = true;
  std::string target;       // the node's object.serial
  bool sinkMonitor = false;  // capturing a sink: its monitor
  bool linkOurselves = false;  // the session manager links no player to the node (a virtual source)
  uint32_t channels = 0;
  std::vector<std::string> positions;
  uint32_t rate = 48000;
  uint32_t frameSize = 1024;
};

pw_stream* makeStream(pw_core* core, Run& run, const StreamPlan& plan, spa_hook& listener) {
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                           plan.capture ? "Capture" : "Playback", PW_KEY_MEDIA_ROLE,
                                           "Communication", PW_KEY_TARGET_OBJECT, plan.target.c_str(),
                                           PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
  pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%u/%u", plan.frameSize, plan.rate);
  if (plan.sinkMonitor) pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
  pw_stream* stream = pw_stream_new(core, plan.capture ? "capture" : "playback", props);
  if (!stream) return nullptr;
  pw_stream_add_listener(stream, &listener, plan.capture ? &kCaptureEvents : &kPlaybackEvents, &run);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = plan.rate;
  info.channels = std::min<uint32_t>(plan.channels, SPA_AUDIO_MAX_CHANNELS);
  bool positioned = plan.positions.size() == info.channels;
  for (uint32_t c = 0; positioned && c < info.channels; ++c) {
    info.position[c] = channelPosition(plan.positions[c]);
    positioned = info.position[c] != SPA_AUDIO_CHANNEL_UNKNOWN;
  }
  if (!positioned) info.flags = SPA_AUDIO_FLAG_UNPOSITIONED;
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  const auto flags = pw_stream_flags((plan.linkOurselves ? 0 : PW_STREAM_FLAG_AUTOCONNECT) | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_DONT_RECONNECT);
  if (pw_stream_connect(stream, plan.capture ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params,
                        1) != 0) {
    spa_hook_remove(&listener);
    pw_stream_destroy(stream);
    return nullptr;
  }
  return stream;
}

}  // namespace

OSStatus PipeWireHost::Impl::startIO(AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                                     uint64_t& outHandle) {
  if (!proc || (!input && !output)) return kAudio_ParamError;
  pw_thread_loop_lock(loop);
  auto run = std::make_shared<Run>();
  run->host = this;
  run->proc = proc;
  run->context = context;
  StreamPlan capture, playback;
  uint32_t targetNode = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    const Node* node = nodeById(device);
    if (!node || broken) {
      pw_thread_loop_unlock(loop);
      return kAudioHardwareBadDeviceError;
    }
    run->inChannels = node->channels(true);
    run->outChannels = node->channels(false);
    if ((input && !run->inChannels) || (output && !run->outChannels)) {
      pw_thread_loop_unlock(loop);
      return kAudioHardwareIllegalOperationError;
    }
    run->frameSize = std::max<uint32_t>(quantum, 1);
    run->sampleRate = sampleRate;
    auto serial = node->props.find(PW_KEY_OBJECT_SERIAL);
    const std::string target = serial != node->props.end() ? serial->second : node->nodeName();
    for (StreamPlan* plan : {&capture, &playback}) {
      plan->capture = plan == &capture;
      plan->target = target;
      plan->channels = plan->capture ? run->inChannels : run->outChannels;
      plan->rate = uint32_t(sampleRate);
      plan->frameSize = run->frameSize;
      for (const Port* port : portsOf(node->globalId, plan->capture)) plan->positions.push_back(port->channel);
    }
    capture.sinkMonitor = node->isSink();
    playback.linkOurselves = node->mediaClass != "Audio/Sink" && node->mediaClass != "Audio/Duplex";
    targetNode = node->globalId;
  }
  bool ok = true;
  if (input) ok = (run->capture = makeStream(core, *run, capture, run->captureListener)) != nullptr;
  if (ok && output) ok = (run->playback = makeStream(core, *run, playback, run->playbackListener)) != nullptr;
  if (ok && output && playback.linkOurselves) {
    // Once the stream's node and its ports are in the graph, link them to the device's inputs.
    uint32_t streamNode = SPA_ID_INVALID;
    ok = waitUntilLocked([&] {
      streamNode = pw_stream_get_node_id(run->playback);
      return streamNode != SPA_ID_INVALID && !portsOf(streamNode, true).empty();
    });
    run->playbackLinks = std::make_unique<LinkSet>(this);
    ok = ok && run->playbackLinks->make(streamNode, targetNode);
  }
  if (!ok) {
    destroyRunLocked(*run);
    pw_thread_loop_unlock(loop);
    return kAudioHardwareUnspecifiedError;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    run->handle = nextHandle++;
    runs[run->handle] = run;
    outHandle = run->handle;
  }
  pw_thread_loop_unlock(loop);
  return noErr;
}

OSStatus PipeWireHost::Impl::stopIO(uint64_t handle) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = runs.find(handle);
    if (it == runs.end()) return kAudioHardwareNotRunningError;
    run = it->second;
    run->stopped.store(true);
    // From inside the run's own callback: the call in progress completes and none follows; the
    // streams go at a stop from another thread or with the host.
    if (t_inside == run.get()) return noErr;
    runs.erase(it);
  }
  while (run->inside.load() > 0) std::this_thread::yield();  // at most the rest of one cycle
  pw_thread_loop_lock(loop);
  destroyRunLocked(*run);
  pw_thread_loop_unlock(loop);
  return noErr;
}

void PipeWireHost::Impl::destroyRunLocked(Run& run) {
  if (run.playbackLinks) run.playbackLinks->drop();
  run.playbackLinks.reset();
  for (auto [stream, listener] : {std::pair{&run.capture, &run.captureListener},
                                  std::pair{&run.playback, &run.playbackListener}}) {
    if (!*stream) continue;
    spa_hook_remove(listener);
    pw_stream_destroy(*stream);
    *stream = nullptr;
  }
}

}  // namespace linuxaudio
