/*
 * Runs one audio stream on a PipeWire thread loop of its own and lets a test thread watch it. The
 * constructor connects the stream and waits for it to come up; from then on PipeWire calls process
 * once per cycle, which either writes a sine or stores the samples that arrived. The callbacks and
 * the public getters meet in Impl, where a mutex guards the samples, the frame count and the
 * streaming flag.
 */
#include "tests/support/pipewire/TestNode.h"

#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace kavro::test {

struct TestNode::Impl {
  Description description;
  pw_thread_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  double phase = 0;
  mutable std::mutex lock;
  std::vector<float> received;
  // Goes on counting after received has reached its 60 s limit, so it can exceed the number of
  // frames stored.
  size_t frames = 0;
  bool streaming = false;
  spa_io_position* position = nullptr;  // the graph's clock, for a sink
  uint64_t nextPosition = 0;            // where the cycle after the last one received starts

  static void process(void* data) {
    auto& self = *static_cast<Impl*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self.stream);
    // Without a buffer the cycle is left uncounted; in a sink with a clock, the next cycle finds
    // the gap and fills it with silence.
    if (!b) return;
    spa_data& d = b->buffer->datas[0];
    const uint32_t channels = self.description.channels;
    const uint32_t stride = channels * sizeof(float);
    if (self.description.source) {
      // The buffer's capacity in frames is the upper limit; a nonzero request from the graph can
      // only lower it.
      uint32_t n = d.maxsize / stride;
      if (b->requested) n = std::min<uint32_t>(n, uint32_t(b->requested));
      auto* out = static_cast<float*>(d.data);
      const double step = 2 * M_PI * self.description.frequency / 48000.0;
      for (uint32_t i = 0; i < n; ++i) {
        const float v = float(self.description.level * std::sin(self.phase));
        // The phase carries over from buffer to buffer, so the sine has no jump between cycles. At
        // 1000 Hz a period is 48 frames.
        self.phase = std::fmod(self.phase + step, 2 * M_PI);
        for (uint32_t c = 0; c < channels; ++c) out[i * channels + c] = v;
      }
      d.chunk->offset = 0;
      d.chunk->stride = int32_t(stride);
      d.chunk->size = n * stride;
      std::lock_guard<std::mutex> guard(self.lock);
      self.frames += n;
    } else if (d.data && d.chunk) {
      const auto* in = static_cast<const float*>(SPA_PTROFF(d.data, d.chunk->offset, void));
      const uint32_t n = d.chunk->size / stride;
      std::lock_guard<std::mutex> guard(self.lock);
      // Cycles the graph ran without this node (a busy machine kept it from them) are kept as the
      // silence a sound card would have played, so that what it received keeps the graph's time.
      if (self.position) {
        const uint64_t at = self.position->clock.position;
        // Zero means no cycle has been received yet, so the time before the first one is not
        // counted as missed. Example: a cycle at 1024 with 1024 frames sets 2048; if the next
        // starts at 3072, 1024 frames were missed.
        if (self.nextPosition && at > self.nextPosition) {
          const size_t missed = std::min<uint64_t>(at - self.nextPosition, 48000 * 60);
          // The room left below 2,880,000 frames (60 s). The inner min keeps the unsigned
          // subtraction from wrapping once frames is past the limit. With 2,879,000 counted and
          // 2,000 missed, 1,000 are stored and frames becomes 2,881,000.
          const size_t keep = std::min<size_t>(missed, 48000 * 60 - std::min<size_t>(self.frames, 48000 * 60));
          self.received.insert(self.received.end(), keep * channels, 0.0f);
          self.frames += missed;
        }
        self.nextPosition = at + n;
      }
      // Worked out after the silence was added, since that uses up the same room.
      const size_t keep = std::min<size_t>(n, 48000 * 60 - std::min<size_t>(self.frames, 48000 * 60));
      self.received.insert(self.received.end(), in, in + keep * channels);
      self.frames += n;
    }
    pw_stream_queue_buffer(self.stream, b);
  }

  static void ioChanged(void* data, uint32_t id, void* area, uint32_t) {
    if (id == SPA_IO_Position) static_cast<Impl*>(data)->position = static_cast<spa_io_position*>(area);
  }

  static void stateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto& self = *static_cast<Impl*>(data);
    std::lock_guard<std::mutex> guard(self.lock);
    // Paused counts as well: a stream that nothing has linked to yet stays there.
    self.streaming = state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING;
  }
};

namespace {
pw_stream_events makeEvents() {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.process = &TestNode::Impl::process;
  events.state_changed = &TestNode::Impl::stateChanged;
  events.io_changed = &TestNode::Impl::ioChanged;
  return events;
}
const pw_stream_events kEvents = makeEvents();
}  // namespace

TestNode::TestNode(const Description& description) : m(std::make_unique<Impl>()) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  m->description = description;
  // Room for ten seconds up front, so that process need not reallocate during them.
  m->received.reserve(size_t(48000) * 10 * description.channels);
  m->loop = pw_thread_loop_new("test-node", nullptr);
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS,
                                           description.source ? "Audio/Source" : "Audio/Sink", PW_KEY_NODE_NAME,
                                           description.uid.c_str(), PW_KEY_NODE_DESCRIPTION, description.name.c_str(),
                                           nullptr);
  // As a sound card's node says how many channels it has.
  pw_properties_setf(props, PW_KEY_AUDIO_CHANNELS, "%u", description.channels);
  // Set last, so a property of the description replaces a default with the same key.
  for (const auto& [key, value] : description.properties) pw_properties_set(props, key.c_str(), value.c_str());
  // Holding the lock from before the start keeps the loop's thread from dispatching events until
  // the stream is connected.
  pw_thread_loop_lock(m->loop);
  pw_thread_loop_start(m->loop);
  m->stream = pw_stream_new_simple(pw_thread_loop_get_loop(m->loop), description.uid.c_str(), props, &kEvents, m.get());
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = 48000;
  info.channels = description.channels;
  if (description.channels == 1) {
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
  } else if (description.channels == 2) {
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
  } else {
    info.flags = SPA_AUDIO_FLAG_UNPOSITIONED;
  }
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  // Not linked by the session manager: it waits, like a device, for others to link to it. It runs
  // in the graph's cycle, as a sound card's node does, not a hop later on its loop's thread.
  pw_stream_connect(m->stream, description.source ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY,
                    pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
  pw_thread_loop_unlock(m->loop);
  // Waits with the loop unlocked, as its thread must deliver the state change. After 5 s the
  // constructor returns anyway; ready() tells which case it was.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TestNode::~TestNode() {
  // The stream goes first, under the lock, because its callbacks use Impl. The lock is released
  // before the stop, which joins the loop's thread.
  pw_thread_loop_lock(m->loop);
  pw_stream_destroy(m->stream);
  pw_thread_loop_unlock(m->loop);
  pw_thread_loop_stop(m->loop);
  pw_thread_loop_destroy(m->loop);
}

bool TestNode::ready() const {
  std::lock_guard<std::mutex> guard(m->lock);
  return m->streaming;
}

std::vector<float> TestNode::received() const {
  std::lock_guard<std::mutex> guard(m->lock);
  return m->received;
}

// One counter serves both directions, since process adds to it for sources and sinks alike.
size_t TestNode::playedFrames() const { return receivedFrames(); }

size_t TestNode::receivedFrames() const {
  std::lock_guard<std::mutex> guard(m->lock);
  return m->frames;
}

void TestNode::clearReceived() {
  std::lock_guard<std::mutex> guard(m->lock);
  m->received.clear();
  // Zeroing the count also gives received its full 60 s of room again.
  m->frames = 0;
}

}  // namespace kavro::test
