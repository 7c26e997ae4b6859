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
#include <cstdio>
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

// The captured sound keeps to the time that passes, whatever the graph does: when the frames
// delivered fall behind the monotonic clock by more than this (the daemon stopped, the graph
// starved) and stay behind for kSettleNs of cycles (a graph that was only late catches up within
// it, and nothing is filled), the difference is delivered as silence; when they run ahead of it
// by more, a cycle is left out. Within it (and within four cycles), the jitter of the cycles and
// the drift of a sound card's clock are followed slowly.
constexpr double kStallSeconds = 0.1;
constexpr uint64_t kSettleNs = 250 * SPA_NSEC_PER_MSEC;
// The longest stall filled (a daemon stopped for longer has lost the call anyway).
constexpr double kMaxFilledSeconds = 60;
constexpr double kDriftFollow = 1.0 / 64;

void deliver(Run& run, const float* samples, uint32_t frames, bool advance) {
  const uint32_t stride = run.inChannels * uint32_t(sizeof(float));
  while (frames > 0 && !run.stopped.load()) {
    const uint32_t n = std::min(frames, run.frameSize);
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0] = AudioBuffer{run.inChannels, n * stride, const_cast<float*>(samples)};
    AudioTimeStamp now;
    now.mSampleTime = run.captureTime;
    now.mHostTime = hostTime();
    run.proc(run.context, now, n, &list, nullptr);
    run.captureTime += n;
    if (advance) samples += size_t(n) * run.inChannels;
    frames -= n;
  }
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
    const uint32_t frames = std::min(d.chunk->size, d.maxsize - offset) / stride;
    const uint64_t now = hostTime();
    const double rate = run.sampleRate;
    if (run.originNs == 0) run.originNs = double(now) - frames / rate * SPA_NSEC_PER_SEC;
    const double due = (double(now) - run.originNs) / SPA_NSEC_PER_SEC * rate;
    const double ahead = run.captureTime + frames - due;  // frames; negative: behind
    const double tolerance = std::max(kStallSeconds * rate, 4.0 * frames);
    if (ahead < -tolerance) {
      if (run.behindSinceNs == 0) run.behindSinceNs = now;
      if (now - run.behindSinceNs >= kSettleNs) {
        run.behindSinceNs = 0;
        const uint32_t missing = uint32_t(std::min(-ahead, kMaxFilledSeconds * rate));
        deliver(run, run.silence.data(), missing, false);
        run.gapFrames.fetch_add(missing);
        if (run.host->gapEvent) pw_loop_signal_event(pw_thread_loop_get_loop(run.host->loop), run.host->gapEvent);
      }
    } else if (ahead > tolerance) {
      run.behindSinceNs = 0;
      pw_stream_queue_buffer(run.capture, b);
      return;
    } else {
      run.behindSinceNs = 0;
      run.originNs -= ahead * kDriftFollow / rate * SPA_NSEC_PER_SEC;
    }
    deliver(run, static_cast<const float*>(SPA_PTROFF(d.data, offset, void)), frames, true);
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

template <bool capture>
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  Run& run = *static_cast<Run*>(data);
  run.host->streamStateChanged(run, capture, state, error);
}

pw_stream_events makeEvents(void (*process)(void*), void (*stateChanged)(void*, pw_stream_state, pw_stream_state,
                                                                          const char*)) {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = process;
  events.state_changed = stateChanged;
  return events;
}
const pw_stream_events kCaptureEvents = makeEvents(onCapture, onStateChanged<true>);
const pw_stream_events kPlaybackEvents = makeEvents(onPlayback, onStateChanged<false>);

// How long a stream may take to start: connected, linked by the session manager and running.
constexpr double kStartSeconds = 2.0;

bool failed(int state) { return state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED; }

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
  run->device = device;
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
    if (input) run->silence.assign(size_t(run->frameSize) * run->inChannels, 0.0f);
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
  // Connected is not started: the session manager may not link the streams (it is not running,
  // the graph is stalled) or the daemon may refuse them. A start succeeds once every stream runs.
  if (ok) {
    ok = waitUntilLocked(
        [&] {
          const bool inFailed = input && failed(run->captureState), outFailed = output && failed(run->playbackState);
          const bool inRuns = !input || run->captureState == PW_STREAM_STATE_STREAMING;
          const bool outRuns = !output || run->playbackState == PW_STREAM_STATE_STREAMING;
          return inFailed || outFailed || (inRuns && outRuns);
        },
        kStartSeconds);
    ok = ok && !(input && failed(run->captureState)) && !(output && failed(run->playbackState));
    if (!ok)
      std::fprintf(stderr, "audio: the %s stream of device %u did not start within %.0f s\n",
                   input && run->captureState != PW_STREAM_STATE_STREAMING ? "capture" : "playback", device,
                   kStartSeconds);
  }
  if (!ok) {
    destroyRunLocked(*run);
    pw_thread_loop_unlock(loop);
    return kAudioHardwareUnspecifiedError;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    run->handle = nextHandle++;
    run->started = true;
    runs[run->handle] = run;
    outHandle = run->handle;
  }
  pw_thread_loop_unlock(loop);
  return noErr;
}

void PipeWireHost::Impl::streamStateChanged(Run& run, bool capture, pw_stream_state state, const char* error) {
  bool ended = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    (capture ? run.captureState : run.playbackState) = state;
    // A stream of a started run that errs or is disconnected (the daemon dropped it, its node
    // went) ends the run as a device going away does: told once; its owner stops it.
    if (run.started && !run.stopped.load() && !run.endTold && failed(state)) ended = run.endTold = true;
  }
  if (ended) {
    std::fprintf(stderr, "audio: the %s stream of device %u ended (%s)\n", capture ? "capture" : "playback", run.device,
                 error ? error : "disconnected");
    std::lock_guard<std::mutex> guard(lock);
    notify(run.device, {{kAudioDevicePropertyDeviceIsRunning, kAudioObjectPropertyScopeGlobal, 0}});
  }
  pw_thread_loop_signal(loop, false);
}

void PipeWireHost::Impl::tellGaps() {
  std::lock_guard<std::mutex> guard(lock);
  for (auto& [handle, run] : runs) {
    const uint64_t frames = run->gapFrames.exchange(0);
    if (frames == 0 || run->gapTold || run->stopped.load()) continue;
    run->gapTold = true;  // once per run: a recording tells its user once
    std::fprintf(stderr, "audio: device %u delivered nothing for %.1f s; the gap is filled with silence\n",
                 run->device, double(frames) / run->sampleRate);
    notify(run->device, {{kAudioDeviceProcessorOverload, kAudioObjectPropertyScopeGlobal, 0}});
  }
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
