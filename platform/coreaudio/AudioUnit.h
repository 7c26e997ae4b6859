// The hardware output unit ("HAL output unit"): binds one audio device and moves its audio between
// the device and the caller, for capture (input callback + render) and for playback (render
// callback). Its two elements are the device's two sides:
//
//   element 1 (input bus):  device input  -> [input scope: device format | output scope: client format] -> render()
//   element 0 (output bus): render callback -> [input scope: client format | output scope: device format] -> device output
//
// Each side converts between the client format and the device's format (any linear PCM the format
// converter handles). Callbacks run on the device's I/O thread, one thread per running unit.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace coreaudio {

struct AudioComponentDescription {
  uint32_t componentType = 0;
  uint32_t componentSubType = 0;
  uint32_t componentManufacturer = 0;
  uint32_t componentFlags = 0;
  uint32_t componentFlagsMask = 0;
};

constexpr uint32_t kAudioUnitType_Output = fourCC("auou");
constexpr uint32_t kAudioUnitSubType_HALOutput = fourCC("ahal");
constexpr uint32_t kAudioUnitManufacturer_Apple = fourCC("appl");

using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitRenderActionFlags = uint32_t;

constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;         // AudioStreamBasicDescription
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;   // AURenderCallbackStruct, input scope, element 0
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_CurrentDevice = 2000;  // AudioDeviceID, global scope
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;       // uint32_t: input scope el. 1, output scope el. 0
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_SetInputCallback = 2005;  // AURenderCallbackStruct, global scope
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_IsRunning = 2001;      // uint32_t, read only

// Render and input callback. For the render callback ioData is the buffer list to fill (client
// format of element 0); for the input callback ioData is null and the callback fetches the
// cycle's input with AudioUnit::render(). The result of an input callback is passed on; a
// render callback's non-zero result makes the cycle's output silent.
using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                      uint32_t inNumberFrames, AudioBufferList* ioData);
struct AURenderCallbackStruct {
  AURenderCallback inputProc = nullptr;
  void* inputProcRefCon = nullptr;
};

class AudioUnit {
 public:
  // True when the component exists on this host (the HAL output unit normally does).
  static bool componentExists(const AudioComponentDescription& description);
  // Opens a new instance of the component (only the HAL output unit exists); on failure
  // (kAudioUnitErr_NoConnection when the component is missing) `out` stays empty.
  static OSStatus open(const AudioComponentDescription& description, std::unique_ptr<AudioUnit>& out);

  AudioUnit(const AudioUnit&) = delete;
  AudioUnit& operator=(const AudioUnit&) = delete;
  // Disposing: stops and uninitialises first. Not from inside one of the unit's own callbacks.
  ~AudioUnit();

  // Properties (see the constants above). The data is read or written as the property's type;
  // a size that does not match gives kAudioUnitErr_InvalidPropertyValue.
  OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                       uint32_t size);
  OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                       uint32_t& ioSize) const;
  template <class T>
  OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value) {
    return setProperty(id, scope, element, &value, uint32_t(sizeof(T)));
  }
  template <class T>
  OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value) const {
    uint32_t size = sizeof(T);
    return getProperty(id, scope, element, &value, size);
  }

  // Prepares the converters and buffers for the current device and formats (allocation happens
  // here and in start(), never in a cycle). The device, EnableIO and the formats cannot change
  // while the unit runs (kAudioUnitErr_CannotDoInCurrentContext); changed while it is
  // initialised, they take effect at the next start.
  OSStatus initialize();
  OSStatus uninitialize();
  // Starts the device I/O thread; starting a running unit does nothing.
  OSStatus start();
  // Stops the I/O: when it returns, no callback of this unit runs any more. Allowed from inside
  // the unit's own callback: the cycle in progress completes and none follows.
  OSStatus stop();
  bool isRunning() const;

  // From the input callback only: copies this cycle's captured input, converted to the client
  // format of element 1, into ioData (one buffer per channel when non-interleaved; each buffer
  // must hold inNumberFrames frames).
  OSStatus render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                  uint32_t inOutputBusNumber, uint32_t inNumberFrames, AudioBufferList* ioData);

  struct Impl;

 private:
  explicit AudioUnit(std::unique_ptr<Impl> impl);
  std::shared_ptr<Impl> m_impl;  // shared with the I/O thread while it runs
};

// Names kept from the audio system, so that code using them reads as the audio system names things.
inline OSStatus AudioUnitInitialize(AudioUnit* unit) { return unit->initialize(); }
inline OSStatus AudioUnitUninitialize(AudioUnit* unit) { return unit->uninitialize(); }
inline OSStatus AudioOutputUnitStart(AudioUnit* unit) { return unit->start(); }
inline OSStatus AudioOutputUnitStop(AudioUnit* unit) { return unit->stop(); }
inline OSStatus AudioUnitRender(AudioUnit* unit, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                                AudioBufferList* ioData) {
  return unit->render(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
}

}  // namespace coreaudio
