#include "recorder/engine/recorderUnit.h"

#include <cmath>
#include <new>

#include "recorder/engine/recorderStatus.h"

namespace recorder {

using namespace coreaudio;

recorderUnit::recorderUnit() = default;

recorderUnit::~recorderUnit() {
  stopRecording();
  releaseHalUnit();
}

namespace {
constexpr AudioObjectPropertyAddress kNotices[] = {
    {kAudioDevicePropertyDeviceIsRunning, kAudioObjectPropertyScopeGlobal, 0},
    {kAudioDeviceProcessorOverload, kAudioObjectPropertyScopeGlobal, 0}};
}

void recorderUnit::listen(bool on) {
  if (m_listenedDevice) {
    // Waits while the notification thread is inside the listener.
    for (const auto& a : kNotices) AudioObjectRemovePropertyListener(m_listenedDevice, a, noticeListener, this);
    m_listenedDevice = 0;
  }
  if (!on || !device || !deviceNotice) return;
  m_listenedDevice = device->deviceID;
  for (const auto& a : kNotices) AudioObjectAddPropertyListener(m_listenedDevice, a, noticeListener, this);
}

OSStatus recorderUnit::noticeListener(uint32_t, uint32_t count, const AudioObjectPropertyAddress* addresses,
                                      void* self) {
  auto& unit = *static_cast<recorderUnit*>(self);
  for (uint32_t i = 0; i < count; ++i) unit.deviceNotice(unit, addresses[i].mSelector);
  return noErr;
}

void recorderUnit::releaseHalUnit() {
  if (!halUnit) return;
  halUnit->uninitialize();
  halUnit.reset();
}

int32_t recorderUnit::setSrcDevice(boost::shared_ptr<audioDevice> newDevice) {
  if (!newDevice) {
    device.reset();
    return kNoDevice;
  }
  bool restart = false;
  if (runState == Recording) {
    const int32_t status = pauseRecording();
    if (status != 0) return status;
    restart = true;
  }
  releaseHalUnit();

  device = newDevice;
  streamFormat.reset(new AudioStreamBasicDescription());

  OSStatus status = openHalUnit(halUnit);
  if (status != 0) return status;

  const uint32_t enable = 1, disable = 0;
  if ((status = halUnit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, enable)) != noErr)
    return status;
  if ((status = halUnit->setProperty(kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, disable)) != noErr)
    return status;
  const AudioDeviceID id = device->deviceID;
  if ((status = halUnit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, id)) != noErr)
    return status;

  // The client side of the input bus: the platform's float, one buffer per channel, at the
  // device's own rate.
  AudioStreamBasicDescription format;
  if ((status = halUnit->getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, format)) != noErr)
    return status;
  format.mSampleRate = device->inputFormat.mSampleRate;
  if ((status = halUnit->setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 1, format)) != noErr)
    return status;
  *streamFormat = format;
  m_floatSamples = (format.mFormatFlags & kAudioFormatFlagIsFloat) && format.mBitsPerChannel == 32;

  // One buffer per channel, sized for the device's I/O buffer; reused by every cycle.
  const uint32_t channels = format.mChannelsPerFrame;
  const bool interleaved = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
  const uint32_t buffers = interleaved ? 1 : channels;
  if (buffers == 0 || buffers > AudioBufferList::kMaxBuffers) return kAllocationFailed;
  m_bufferFrames = device->inputBufferFrameSize;
  try {
    m_bufferMemory.assign(buffers, std::vector<uint8_t>(size_t(m_bufferFrames) * format.mBytesPerFrame));
  } catch (const std::bad_alloc&) {
    m_bufferMemory.clear();
    return kAllocationFailed;
  }
  captureBuffers = AudioBufferList();
  captureBuffers.mNumberBuffers = buffers;
  for (uint32_t b = 0; b < buffers; ++b) {
    captureBuffers.mBuffers[b].mNumberChannels = interleaved ? channels : 1;
    captureBuffers.mBuffers[b].mDataByteSize = uint32_t(m_bufferMemory[b].size());
    captureBuffers.mBuffers[b].mData = m_bufferMemory[b].data();
  }

  const AURenderCallbackStruct callback{inputProc, this};
  if ((status = halUnit->setProperty(kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0, callback)) !=
      noErr)
    return status;

  for (const auto& unit : units) unit->updateSrcFormat(this);

  status = halUnit->initialize();
  return restart ? startRecording() : status;
}

int32_t recorderUnit::startRecording() {
  if (!halUnit) return kNoDevice;
  // Whatever the units need for the cycles is made here, not on the I/O thread.
  for (const auto& unit : units)
    if (const int32_t status = unit->prepare(this); status != 0) return status;
  const OSStatus status = halUnit->start();
  if (status == noErr) {
    runState = Recording;
    listen(true);
  }
  return status;
}

int32_t recorderUnit::pauseRecording() {
  listen(false);
  if (halUnit) {
    const OSStatus status = halUnit->stop();
    if (status != noErr) return status;
  }
  runState = Paused;
  for (const auto& unit : units) unit->pause(this);
  return 0;
}

int32_t recorderUnit::stopRecording() {
  listen(false);
  if (halUnit) {
    const OSStatus status = halUnit->stop();
    if (status != noErr) return status;
  }
  runState = Stopped;
  for (const auto& unit : units) unit->stop(this);
  units.clear();
  return 0;
}

OSStatus recorderUnit::inputProc(void* refCon, uint32_t* ioActionFlags, const AudioTimeStamp* timeStamp,
                                 uint32_t busNumber, uint32_t frameCount, AudioBufferList*) {
  auto* self = static_cast<recorderUnit*>(refCon);
  // A cycle larger than the device's announced buffer would overrun the capture buffers.
  if (frameCount > self->m_bufferFrames) return kAudioUnitErr_CannotDoInCurrentContext;
  AudioBufferList& buffers = self->captureBuffers;
  for (uint32_t b = 0; b < buffers.mNumberBuffers; ++b)
    buffers.mBuffers[b].mDataByteSize = frameCount * self->streamFormat->mBytesPerFrame;
  OSStatus status = self->halUnit->render(ioActionFlags, timeStamp, busNumber, frameCount, &buffers);
  // A sample that is not a number (a broken driver, a stream gone wrong) would reach the file as
  // whatever its conversion makes of it: it is silence instead.
  if (self->m_floatSamples)
    for (uint32_t b = 0; b < buffers.mNumberBuffers; ++b) {
      auto* samples = static_cast<float*>(buffers.mBuffers[b].mData);
      const uint32_t n = buffers.mBuffers[b].mDataByteSize / uint32_t(sizeof(float));
      for (uint32_t i = 0; i < n; ++i)
        if (!std::isfinite(samples[i])) samples[i] = 0.0f;
    }
  for (const auto& unit : self->units)
    status = unit->process(self, ioActionFlags, timeStamp, busNumber, frameCount, &buffers);
  return status;
}

}  // namespace recorder
