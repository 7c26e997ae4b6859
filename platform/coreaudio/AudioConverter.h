// Format converter between linear PCM formats: 8-bit (unsigned, or signed when flagged), 16 and
// 32-bit signed integer, 32-bit float; interleaved or one buffer per channel; 1 or 2 channels
// (mono to stereo copies the channel, stereo to mono averages); any sample rates.
// Integer results saturate. The converter keeps its state (resampler history, samples not yet
// delivered) from one call to the next, so a stream converted in pieces equals the stream
// converted at once. After the first calls of a given size it allocates nothing.
//
// A source in MP3 or AAC is decoded first (the media library's decoders), from packets with their
// descriptions, one packet per input request; AAC needs the stream's magic cookie
// (kAudioConverterDecompressionMagicCookie) before the first fill. Decoding allocates; it is meant
// for threads that may. A damaged packet is skipped.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace coreaudio {

// Input procedure of fillComplexBuffer: on entry ioNumberDataPackets is how many packets (frames)
// the converter would like; set it to how many are supplied and point ioData's buffers (mData,
// mDataByteSize; one buffer, or one per channel when non-interleaved) at them. The memory stays
// the procedure's own and must stay valid until it is called again or the fill returns.
//  - noErr with packets: data.
//  - noErr with 0 packets: end of the stream. The converter delivers what it still holds; the
//    next fill starts a new stream.
//  - a non-zero status: no more input for now (0 packets) or data followed by a stop (packets);
//    the fill returns that status with what it produced so far and keeps its state.
// outDataPacketDescription may be null; PCM input needs no packet descriptions (set it to null).
using AudioConverterComplexInputDataProc = OSStatus (*)(void* converterRef, uint32_t* ioNumberDataPackets,
                                                        AudioBufferList* ioData,
                                                        AudioStreamPacketDescription** outDataPacketDescription,
                                                        void* inUserData);

// The decoder's set-up bytes, as the file's magic cookie gives them (AAC: AudioSpecificConfig).
constexpr uint32_t kAudioConverterDecompressionMagicCookie = fourCC("dmgc");

class AudioConverter {
 public:
  // kAudioConverterErr_FormatNotSupported for formats outside the list above.
  static OSStatus create(const AudioStreamBasicDescription& source, const AudioStreamBasicDescription& destination,
                         std::unique_ptr<AudioConverter>& out);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  // Fills outOutputData with up to ioOutputDataPacketSize packets (limited by the buffers'
  // mDataByteSize), pulling input through inputProc. On return ioOutputDataPacketSize holds the
  // packets produced and each output buffer's mDataByteSize their byte count.
  OSStatus fillComplexBuffer(AudioConverterComplexInputDataProc inputProc, void* inputProcUserData,
                             uint32_t* ioOutputDataPacketSize, AudioBufferList* outOutputData,
                             AudioStreamPacketDescription* outPacketDescription = nullptr);

  // Converts one whole buffer list of inFrames frames at once (push style): returns how many
  // frames were written to outData (at most its capacity). With equal rates that is inFrames.
  OSStatus convertComplexBuffer(uint32_t inFrames, const AudioBufferList* inData, uint32_t* ioOutFrames,
                                AudioBufferList* outData);
  // The same from *ioInOffset frames into inData; *ioInOffset moves past what was taken. Input
  // whose output did not fit stays untaken, so a buffer list larger than one output buffer is
  // converted by calling again until *ioInOffset reaches inFrames.
  OSStatus convertComplexBuffer(uint32_t inFrames, const AudioBufferList* inData, uint32_t* ioInOffset,
                                uint32_t* ioOutFrames, AudioBufferList* outData);

  // Forgets the stream's history and whatever is held.
  OSStatus reset();

  // kAudioConverterDecompressionMagicCookie only (kAudioConverterErr_PropertyNotSupported otherwise,
  // or for a source that is not compressed).
  OSStatus setProperty(uint32_t property, uint32_t size, const void* data);

  const AudioStreamBasicDescription& sourceFormat() const;
  const AudioStreamBasicDescription& destinationFormat() const;

  struct Impl;

 private:
  explicit AudioConverter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

// Whether create() would accept the format (as a PCM source or destination).
bool isSupportedPCM(const AudioStreamBasicDescription& format);
// Whether create() decodes the format (as a source).
bool isSupportedCompressed(const AudioStreamBasicDescription& format);

inline OSStatus AudioConverterNew(const AudioStreamBasicDescription* source,
                                  const AudioStreamBasicDescription* destination,
                                  std::unique_ptr<AudioConverter>& out) {
  return AudioConverter::create(*source, *destination, out);
}
inline OSStatus AudioConverterFillComplexBuffer(AudioConverter* converter, AudioConverterComplexInputDataProc inputProc,
                                                void* inputProcUserData, uint32_t* ioOutputDataPacketSize,
                                                AudioBufferList* outOutputData,
                                                AudioStreamPacketDescription* outPacketDescription) {
  return converter->fillComplexBuffer(inputProc, inputProcUserData, ioOutputDataPacketSize, outOutputData,
                                      outPacketDescription);
}
inline OSStatus AudioConverterReset(AudioConverter* converter) { return converter->reset(); }
inline OSStatus AudioConverterSetProperty(AudioConverter* converter, uint32_t property, uint32_t size,
                                          const void* data) {
  return converter->setProperty(property, size, data);
}

}  // namespace coreaudio
