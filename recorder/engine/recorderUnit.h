// The capture unit: records from one input device through a HAL output unit and runs its chain
// of processing units on every captured cycle, on the device's I/O thread. The capture buffers
// are allocated once per binding; the callback allocates nothing and takes no lock.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/AudioUnit.h"
#include "recorder/engine/audioDevice.h"
#include "recorder/engine/audioSource.h"
#include "recorder/engine/baseAudioProcUnit.h"

namespace recorder {

class recorderUnit : public audioSource {
 public:
  enum RunState : int32_t { Recording = 0, Paused = 1, Stopped = 2 };

  recorderUnit();
  ~recorderUnit() override;
  recorderUnit(const recorderUnit&) = delete;
  recorderUnit& operator=(const recorderUnit&) = delete;

  // Binds the unit to an input device. While recording: pauses (units see pause), rebinds,
  // calls updateSrcFormat on every unit and starts again. An empty device gives -192 and leaves
  // a running capture going on its old device.
  int32_t setSrcDevice(boost::shared_ptr<audioDevice> device);
  // Prepares every unit for this source (a failure is returned, nothing starts), then starts.
  int32_t startRecording();
  int32_t pauseRecording();
  // Stops; every unit gets stop() and the chain is emptied.
  int32_t stopRecording();

  int32_t getRunState() const { return runState; }
  const boost::shared_ptr<audioDevice>& getDevice() const { return device; }
  const coreaudio::AudioBufferList& getCaptureBuffers() const { return captureBuffers; }

  // The chain, run in order. Change it only while the unit is stopped or paused.
  std::vector<boost::shared_ptr<baseAudioProcUnit>> units;

  // What the audio system tells of the bound device while the unit records: its I/O ended by
  // itself (kAudioDevicePropertyDeviceIsRunning: the audio system dropped it) or stalled and was
  // filled with silence (kAudioDeviceProcessorOverload). Called on the audio system's
  // notification thread; set it before the first start and leave it.
  std::function<void(recorderUnit& unit, uint32_t selector)> deviceNotice;

 private:
  static coreaudio::OSStatus inputProc(void* refCon, uint32_t* ioActionFlags,
                                       const coreaudio::AudioTimeStamp* timeStamp, uint32_t busNumber,
                                       uint32_t frameCount, coreaudio::AudioBufferList* data);
  void releaseHalUnit();
  static coreaudio::OSStatus noticeListener(uint32_t object, uint32_t count,
                                            const coreaudio::AudioObjectPropertyAddress* addresses, void* self);
  void listen(bool on);

  boost::shared_ptr<audioDevice> device;
  std::unique_ptr<coreaudio::AudioUnit> halUnit;
  coreaudio::AudioBufferList captureBuffers;
  std::vector<std::vector<uint8_t>> m_bufferMemory;
  uint32_t m_bufferFrames = 0;
  bool m_floatSamples = false;  // the capture buffers hold 32-bit floats
  int32_t runState = Stopped;
  uint32_t m_listenedDevice = 0;  // the device whose notices reach deviceNotice, 0 when none
};

}  // namespace recorder
