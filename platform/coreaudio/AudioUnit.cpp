// The HAL output unit. Configuration happens on the caller's thread; everything a cycle needs
// (converters, staging buffers) is prepared in start(), so the I/O thread allocates nothing and
// takes no lock. The backend guarantees that stopping waits for a cycle in progress, which is
// what makes stop() synchronous.
#include "platform/coreaudio/AudioUnit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/coreaudio/AudioConverter.h"
#include "platform/coreaudio/AudioHardware.h"

namespace coreaudio {

namespace {

bool isHALOutput(const AudioComponentDescription& d) {
  return d.componentType == kAudioUnitType_Output && d.componentSubType == kAudioUnitSubType_HALOutput &&
         (d.componentManufacturer == kAudioUnitManufacturer_Apple || d.componentManufacturer == 0);
}

AudioStreamBasicDescription deviceFormat(AudioDeviceID device, bool input) {
  AudioStreamBasicDescription format;
  AudioObjectGetPropertyData(device,
                             {kAudioDevicePropertyStreamFormat,
                              input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, 0},
                             format);
  return format;
}

// The client side's default: the device's channels and rate, 32-bit float, one buffer per channel.
AudioStreamBasicDescription canonicalFor(const AudioStreamBasicDescription& device) {
  return makeLinearPCM(device.mSampleRate, std::max<uint32_t>(device.mChannelsPerFrame, 1), 32, true, false);
}

uint32_t bufferCount(const AudioStreamBasicDescription& f) {
  return (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ? f.mChannelsPerFrame : 1;
}

// A buffer list over owned memory, `frames` frames of `format` per buffer.
struct OwnedBuffers {
  std::vector<uint8_t> memory;
  AudioBufferList list;
  uint32_t bytesPerBuffer = 0;
  uint32_t buffers = 0;

  void prepare(const AudioStreamBasicDescription& format, uint32_t frames) {
    buffers = std::min(bufferCount(format), AudioBufferList::kMaxBuffers);
    bytesPerBuffer = frames * format.mBytesPerFrame;
    memory.assign(size_t(bytesPerBuffer) * buffers, 0);
    list = AudioBufferList{};
    list.mNumberBuffers = buffers;
    for (uint32_t i = 0; i < buffers; ++i) {
      list.mBuffers[i].mNumberChannels = buffers == 1 ? format.mChannelsPerFrame : 1;
      list.mBuffers[i].mData = memory.data() + size_t(i) * bytesPerBuffer;
      list.mBuffers[i].mDataByteSize = bytesPerBuffer;
    }
  }
  // Full size again and silent (float and signed integer silence is all zero bytes).
  void clear(const AudioStreamBasicDescription& format) {
    const bool unsigned8 = format.mBitsPerChannel == 8 && !(format.mFormatFlags & kAudioFormatFlagIsSignedInteger) &&
                           !(format.mFormatFlags & kAudioFormatFlagIsFloat);
    std::memset(memory.data(), unsigned8 ? 0x80 : 0, memory.size());
    for (uint32_t i = 0; i < buffers; ++i) list.mBuffers[i].mDataByteSize = bytesPerBuffer;
  }
};

}  // namespace

struct AudioUnit::Impl {
  std::shared_ptr<AudioBackend> backend;
  std::mutex lock;  // configuration against start and stop; never taken by a cycle

  AudioDeviceID device = kAudioObjectUnknown;
  bool enableInput = false;   // EnableIO, input scope, element 1
  bool enableOutput = true;   // EnableIO, output scope, element 0
  bool inputClientSet = false, outputClientSet = false;
  AudioStreamBasicDescription inputClient;   // output scope, element 1
  AudioStreamBasicDescription outputClient;  // input scope, element 0
  AURenderCallbackStruct renderCallback, inputCallback;
  bool initialized = false;

  // The current run.
  std::atomic<bool> running{false};
  // Known only once the backend's startIO returns, when the first cycles may already have run
  // (and stopped the unit): see start().
  std::atomic<uint64_t> ioHandle{0};
  std::atomic<std::thread::id> ioThread{};

  // What the converters and buffers are made for.
  struct Setup {
    AudioDeviceID device = kAudioObjectUnknown;
    bool input = false, output = false;
    uint32_t inFrames = 0, outFrames = 0;
    AudioStreamBasicDescription deviceIn, inClient, deviceOut, outClient;
    bool operator==(const Setup& o) const {
      return device == o.device && input == o.input && output == o.output && inFrames == o.inFrames &&
             outFrames == o.outFrames && sameFormat(deviceIn, o.deviceIn) && sameFormat(inClient, o.inClient) &&
             sameFormat(deviceOut, o.deviceOut) && sameFormat(outClient, o.outClient);
    }
  };
  Setup madeFor;
  bool unusedSetup = false;  // made by prepare(), no run started on it since

  // Prepared by start() for the cycles.
  AudioStreamBasicDescription deviceIn, deviceOut;
  std::unique_ptr<AudioConverter> inConverter, outConverter;
  OwnedBuffers captured;  // this cycle's input in the client format
  uint32_t capturedFrames = 0;
  OwnedBuffers rendered;  // the render callback's output in the client format
  AudioUnitRenderActionFlags renderFlags = 0;
  AudioTimeStamp cycleTime;

  AudioStreamBasicDescription effectiveInputClient() const {
    return inputClientSet ? inputClient : canonicalFor(deviceFormat(device, true));
  }
  AudioStreamBasicDescription effectiveOutputClient() const {
    return outputClientSet ? outputClient : canonicalFor(deviceFormat(device, false));
  }

  static void ioProc(void* context, const AudioTimeStamp& now, uint32_t frames, const AudioBufferList* input,
                     AudioBufferList* output) {
    static_cast<Impl*>(context)->cycle(now, frames, input, output);
  }

  void cycle(const AudioTimeStamp& now, uint32_t frames, const AudioBufferList* input, AudioBufferList* output) {
    ioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    cycleTime = now;
    if (input && inConverter) {
      uint32_t produced = captured.bytesPerBuffer / std::max<uint32_t>(inputClient.mBytesPerFrame, 1);
      captured.clear(inputClient);
      inConverter->convertComplexBuffer(frames, input, &produced, &captured.list);
      capturedFrames = produced;
      if (inputCallback.inputProc && running.load(std::memory_order_relaxed)) {
        AudioUnitRenderActionFlags flags = 0;
        inputCallback.inputProc(inputCallback.inputProcRefCon, &flags, &cycleTime, 1, capturedFrames, nullptr);
      }
    }
    if (output && outConverter && running.load(std::memory_order_relaxed)) {
      uint32_t packets = frames;
      outConverter->fillComplexBuffer(pullRendered, this, &packets, output);
    }
  }

  // The output converter's input: one call of the render callback per request.
  static OSStatus pullRendered(void*, uint32_t* ioPackets, AudioBufferList* ioData,
                               AudioStreamPacketDescription** desc, void* userData) {
    auto* self = static_cast<Impl*>(userData);
    if (desc) *desc = nullptr;
    const uint32_t capacity = self->rendered.bytesPerBuffer / std::max<uint32_t>(self->outputClient.mBytesPerFrame, 1);
    const uint32_t frames = std::min(*ioPackets, capacity);
    self->rendered.clear(self->outputClient);
    for (uint32_t i = 0; i < self->rendered.buffers; ++i)
      self->rendered.list.mBuffers[i].mDataByteSize = frames * self->outputClient.mBytesPerFrame;
    if (self->renderCallback.inputProc && self->running.load(std::memory_order_relaxed)) {
      AudioUnitRenderActionFlags flags = 0;
      OSStatus rc = self->renderCallback.inputProc(self->renderCallback.inputProcRefCon, &flags, &self->cycleTime, 0,
                                                   frames, &self->rendered.list);
      if (rc != noErr) self->rendered.clear(self->outputClient);
    }
    // Whatever the callback wrote, the whole request counts: what it left unwritten is silence.
    for (uint32_t i = 0; i < ioData->mNumberBuffers && i < self->rendered.buffers; ++i) {
      ioData->mBuffers[i].mData = self->rendered.list.mBuffers[i].mData;
      ioData->mBuffers[i].mDataByteSize = frames * self->outputClient.mBytesPerFrame;
    }
    *ioPackets = frames;
    return noErr;
  }

  OSStatus prepare() {
    if (device == kAudioObjectUnknown) return kAudioUnitErr_NoConnection;
    const uint32_t inChannels = deviceChannelCount(device, true);
    const uint32_t outChannels = deviceChannelCount(device, false);
    if (enableInput && inChannels == 0) return kAudioUnitErr_NoConnection;
    if (enableOutput && outChannels == 0) return kAudioUnitErr_NoConnection;
    if (!enableInput && !enableOutput) return kAudioUnitErr_NoConnection;
    Setup wanted;
    wanted.device = device;
    wanted.input = enableInput;
    wanted.output = enableOutput;
    if (enableInput) {
      AudioObjectGetPropertyData(device, {kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeInput, 0},
                                 wanted.inFrames);
      wanted.deviceIn = deviceFormat(device, true);
      wanted.inClient = effectiveInputClient();
    }
    if (enableOutput) {
      wanted.outFrames = wanted.inFrames;  // what a failed query leaves
      AudioObjectGetPropertyData(device, {kAudioDevicePropertyBufferFrameSize, kAudioObjectPropertyScopeOutput, 0},
                                 wanted.outFrames);
      wanted.deviceOut = deviceFormat(device, false);
      wanted.outClient = effectiveOutputClient();
    }
    // Converters made for the same set-up that no run has used yet are as new (a start right
    // after initialize): they stay.
    if (unusedSetup && wanted == madeFor) return noErr;
    unusedSetup = false;
    inConverter.reset();
    outConverter.reset();
    if (enableInput) {
      deviceIn = wanted.deviceIn;
      inputClient = wanted.inClient;
      if (OSStatus rc = AudioConverter::create(deviceIn, inputClient, inConverter); rc != noErr) return rc;
      // Room for one cycle converted to the client's rate, with a margin for the resampler.
      const double ratio = deviceIn.mSampleRate > 0 ? inputClient.mSampleRate / deviceIn.mSampleRate : 1.0;
      captured.prepare(inputClient, uint32_t(wanted.inFrames * std::max(ratio, 1.0)) + 64);
    }
    if (enableOutput) {
      deviceOut = wanted.deviceOut;
      outputClient = wanted.outClient;
      if (OSStatus rc = AudioConverter::create(outputClient, deviceOut, outConverter); rc != noErr) return rc;
      const double ratio = deviceOut.mSampleRate > 0 ? outputClient.mSampleRate / deviceOut.mSampleRate : 1.0;
      rendered.prepare(outputClient, uint32_t(wanted.outFrames * std::max(ratio, 1.0)) + 64);
    }
    madeFor = wanted;
    unusedSetup = true;
    return noErr;
  }

  bool onIOThread() const { return running && ioThread.load() == std::this_thread::get_id(); }

  // Ends the current run (see AudioBackend::stopIO); lock held by the caller unless on the I/O thread.
  OSStatus stopLocked() {
    const bool inside = ioThread.load() == std::this_thread::get_id();
    // Cleared first: a cycle that runs before start() has learnt the handle ends the run through
    // this flag alone, and start() ends it for the backend.
    running = false;
    const uint64_t handle = ioHandle.load();
    if (!handle) return noErr;
    OSStatus rc = backend->stopIO(handle);
    // From inside a cycle the run is only marked; the handle stays so that a later stop or start
    // from another thread waits for the cycle to end.
    if (!inside) {
      ioHandle = 0;
      ioThread.store(std::thread::id{});
    }
    return rc;
  }
};

bool AudioUnit::componentExists(const AudioComponentDescription& description) {
  auto backend = installedBackend();
  return backend && backend->hasOutputUnit() && isHALOutput(description);
}

OSStatus AudioUnit::open(const AudioComponentDescription& description, std::unique_ptr<AudioUnit>& out) {
  if (!componentExists(description)) return kAudioUnitErr_NoConnection;
  auto impl = std::make_unique<Impl>();
  impl->backend = installedBackend();
  out.reset(new AudioUnit(std::move(impl)));
  return noErr;
}

AudioUnit::AudioUnit(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

AudioUnit::~AudioUnit() {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->stopLocked();
}

OSStatus AudioUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                const void* data, uint32_t size) {
  Impl& u = *m_impl;
  if (u.onIOThread()) return kAudioUnitErr_CannotDoInCurrentContext;
  std::lock_guard<std::mutex> guard(u.lock);
  if (!data) return kAudio_ParamError;
  auto expect = [&](uint32_t wanted) { return size == wanted; };
  switch (id) {
    case kAudioOutputUnitProperty_CurrentDevice: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (!expect(sizeof(AudioDeviceID))) return kAudioUnitErr_InvalidPropertyValue;
      if (u.running) return kAudioUnitErr_CannotDoInCurrentContext;
      AudioDeviceID device;
      std::memcpy(&device, data, sizeof device);
      std::string uid;
      if (AudioObjectGetPropertyData(device, {kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeGlobal, 0}, uid) !=
          noErr)
        return kAudioUnitErr_InvalidPropertyValue;
      u.device = device;
      return noErr;
    }
    case kAudioOutputUnitProperty_EnableIO: {
      if (!expect(sizeof(uint32_t))) return kAudioUnitErr_InvalidPropertyValue;
      if (u.running) return kAudioUnitErr_CannotDoInCurrentContext;
      uint32_t on;
      std::memcpy(&on, data, sizeof on);
      if (scope == kAudioUnitScope_Input && element == 1) u.enableInput = on != 0;
      else if (scope == kAudioUnitScope_Output && element == 0) u.enableOutput = on != 0;
      else return kAudioUnitErr_InvalidElement;
      return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
      if (!expect(sizeof(AudioStreamBasicDescription))) return kAudioUnitErr_InvalidPropertyValue;
      if (u.running) return kAudioUnitErr_CannotDoInCurrentContext;
      AudioStreamBasicDescription format;
      std::memcpy(&format, data, sizeof format);
      if (!isSupportedPCM(format)) return kAudioUnitErr_FormatNotSupported;
      if (scope == kAudioUnitScope_Output && element == 1) {
        u.inputClient = format;
        u.inputClientSet = true;
      } else if (scope == kAudioUnitScope_Input && element == 0) {
        u.outputClient = format;
        u.outputClientSet = true;
      } else if ((scope == kAudioUnitScope_Input && element == 1) || (scope == kAudioUnitScope_Output && element == 0)) {
        return kAudioUnitErr_PropertyNotWritable;  // the device's side follows the device
      } else {
        return kAudioUnitErr_InvalidElement;
      }
      return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
    case kAudioOutputUnitProperty_SetInputCallback: {
      if (!expect(sizeof(AURenderCallbackStruct))) return kAudioUnitErr_InvalidPropertyValue;
      if (u.running) return kAudioUnitErr_CannotDoInCurrentContext;
      AURenderCallbackStruct callback;
      std::memcpy(&callback, data, sizeof callback);
      (id == kAudioUnitProperty_SetRenderCallback ? u.renderCallback : u.inputCallback) = callback;
      return noErr;
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                                uint32_t& ioSize) const {
  Impl& u = *m_impl;
  if (!data) return kAudio_ParamError;
  auto give = [&](const auto& value) {
    if (ioSize < sizeof(value)) return kAudioUnitErr_InvalidPropertyValue;
    std::memcpy(data, &value, sizeof(value));
    ioSize = sizeof(value);
    return noErr;
  };
  std::unique_lock<std::mutex> guard(u.lock, std::defer_lock);
  if (!u.onIOThread()) guard.lock();
  switch (id) {
    case kAudioOutputUnitProperty_CurrentDevice: return give(u.device);
    case kAudioOutputUnitProperty_IsRunning: return give(uint32_t(u.running ? 1 : 0));
    case kAudioOutputUnitProperty_EnableIO:
      if (scope == kAudioUnitScope_Input && element == 1) return give(uint32_t(u.enableInput));
      if (scope == kAudioUnitScope_Output && element == 0) return give(uint32_t(u.enableOutput));
      return kAudioUnitErr_InvalidElement;
    case kAudioUnitProperty_StreamFormat:
      if (scope == kAudioUnitScope_Output && element == 1) return give(u.effectiveInputClient());
      if (scope == kAudioUnitScope_Input && element == 0) return give(u.effectiveOutputClient());
      if (scope == kAudioUnitScope_Input && element == 1) return give(deviceFormat(u.device, true));
      if (scope == kAudioUnitScope_Output && element == 0) return give(deviceFormat(u.device, false));
      return kAudioUnitErr_InvalidElement;
    case kAudioUnitProperty_SetRenderCallback: return give(u.renderCallback);
    case kAudioOutputUnitProperty_SetInputCallback: return give(u.inputCallback);
    default: return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnit::initialize() {
  if (m_impl->onIOThread()) return kAudioUnitErr_CannotDoInCurrentContext;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (m_impl->running) return noErr;
  if (OSStatus rc = m_impl->prepare(); rc != noErr) return rc;
  m_impl->initialized = true;
  return noErr;
}

OSStatus AudioUnit::uninitialize() {
  if (m_impl->onIOThread()) return kAudioUnitErr_CannotDoInCurrentContext;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->stopLocked();
  m_impl->initialized = false;
  return noErr;
}

OSStatus AudioUnit::start() {
  Impl& u = *m_impl;
  if (u.onIOThread()) return noErr;  // running already
  std::lock_guard<std::mutex> guard(u.lock);
  if (u.running) return noErr;
  if (!u.initialized) return kAudioUnitErr_Uninitialized;
  if (u.ioHandle) {  // stopped from inside its own cycle: wait for that cycle to end
    u.backend->stopIO(u.ioHandle);
    u.ioHandle = 0;
  }
  // Formats or the device may have changed since initialise; prepare afresh (not in a cycle).
  if (OSStatus rc = u.prepare(); rc != noErr) return rc;
  u.unusedSetup = false;  // this run's cycles use the converters
  u.running = true;
  uint64_t handle = 0;
  OSStatus rc = u.backend->startIO(u.device, u.enableInput, u.enableOutput, &Impl::ioProc, &u, handle);
  if (rc != noErr) {
    u.running = false;
    return rc;
  }
  u.ioHandle = handle;
  // A cycle that stopped the unit before the handle was stored could not end the run itself.
  if (!u.running) u.stopLocked();
  return noErr;
}

OSStatus AudioUnit::stop() {
  Impl& u = *m_impl;
  if (u.ioThread.load() == std::this_thread::get_id()) return u.stopLocked();  // from a callback
  std::lock_guard<std::mutex> guard(u.lock);
  return u.stopLocked();
}

bool AudioUnit::isRunning() const { return m_impl->running; }

OSStatus AudioUnit::render(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t inOutputBusNumber,
                           uint32_t inNumberFrames, AudioBufferList* ioData) {
  Impl& u = *m_impl;
  if (inOutputBusNumber != 1 || !u.enableInput) return kAudioUnitErr_InvalidElement;
  if (!ioData || !u.inConverter) return kAudio_ParamError;
  if (inNumberFrames > u.capturedFrames) return kAudioUnitErr_InvalidParameter;
  const uint32_t bytes = inNumberFrames * u.inputClient.mBytesPerFrame;
  if (ioData->mNumberBuffers < u.captured.buffers) return kAudioUnitErr_InvalidParameter;
  for (uint32_t i = 0; i < u.captured.buffers; ++i) {
    AudioBuffer& dst = ioData->mBuffers[i];
    if (!dst.mData || dst.mDataByteSize < bytes) return kAudioUnitErr_InvalidParameter;
    std::memcpy(dst.mData, u.captured.list.mBuffers[i].mData, bytes);
    dst.mDataByteSize = bytes;
  }
  return noErr;
}

}  // namespace coreaudio
