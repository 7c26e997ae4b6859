// The tone generator of the handset's key and DTMF tones: two sines of a DTMF character, summed
// (values from -2 to 2) on the first output channel for 7000 samples, silence after them and on
// every other channel. It fills the output buffers the handset's output device asks for, on the
// device's real-time I/O thread, from its own preallocated buffers: nothing there allocates or
// locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace mtcoreaudio {
class MTCoreAudioDevice;
}

namespace kite2 {

class DTMF_Buffer {
 public:
  // The samples of a tone; later samples are silence.
  static constexpr uint32_t kToneSamples = 7000;
  // The full turn of the phases, as the tones have always been made.
  static constexpr double kTurn = 6.28318;
  // The largest cycle a device may ask for beyond its current one (a sound server's quantum can
  // grow while it runs).
  static constexpr uint32_t kLargestCycle = 8192;

  // For the device's rate and output channels, with room for its largest cycle; none when an
  // output stream is not 32-bit float or the buffers cannot be made.
  static std::shared_ptr<DTMF_Buffer> initWithOutputDevice(mtcoreaudio::MTCoreAudioDevice& device);
  static std::shared_ptr<DTMF_Buffer> initWithOutputSampleRate(double rate, uint32_t channels, uint32_t bufferFrames);
  ~DTMF_Buffer();
  DTMF_Buffer(const DTMF_Buffer&) = delete;
  DTMF_Buffer& operator=(const DTMF_Buffer&) = delete;

  // The low and high frequency of "0" to "9", "*" and "#" in whole hertz; false for any other
  // character.
  static bool lookUp(char key, double& low, double& high);

  // Takes the device's output stream as it runs now, in place: the tones to come are made at its
  // rate. False when this generator cannot serve it (an output stream not 32-bit float, another
  // channel count, a largest cycle beyond its buffers). Only while the device does not run.
  bool selectStream(mtcoreaudio::MTCoreAudioDevice& device);

  // Starts a new tone from phase 0 (a character without frequencies gives silence). Only while
  // the device does not run.
  void setDTMF_Key(char key);
  // Fills every frame of the output list (real-time I/O thread).
  void readToAudioBufferList(coreaudio::AudioBufferList* output, const coreaudio::AudioTimeStamp& timestamp);
  void setGain(uint32_t channel, float gain);

  double sampleRate() const { return m_sampleRate; }
  uint32_t channels() const { return uint32_t(gainArray.size()); }
  uint32_t bufferFrames() const { return m_bufferFrames; }

 private:
  DTMF_Buffer() = default;
  // The device's output as a generator needs it: rate, channels and the frames of its buffers;
  // none when an output stream is not 32-bit float.
  struct OutputFormat {
    double rate;
    uint32_t channels, bufferFrames;
  };
  static std::optional<OutputFormat> outputFormatOf(mtcoreaudio::MTCoreAudioDevice& device);
  // One block of at most bufferFrames frames.
  void fill(coreaudio::AudioBufferList* output, uint32_t offset, uint32_t frames);

  coreaudio::AudioBufferList* outputBufferList = nullptr;
  std::vector<float> gainArray;
  uint32_t m_bufferFrames = 0;
  char m_key = 0;
  double m_fDelta1 = 0, m_fDelta2 = 0;
  double m_fAngle1 = 0, m_fAngle2 = 0;
  float m_sampleRate = 0;
  uint32_t m_DataCounter = 0;
};

}  // namespace kite2
