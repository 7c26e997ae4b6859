// Basic types of the audio stand-in: stream formats, buffer lists, time stamps and status codes.
// Field names keep the audio system's own.
#pragma once

#include <cstdint>

namespace coreaudio {

using OSStatus = int32_t;
using AudioObjectID = uint32_t;
using AudioDeviceID = AudioObjectID;
using AudioObjectPropertySelector = uint32_t;
using AudioObjectPropertyScope = uint32_t;
using AudioObjectPropertyElement = uint32_t;

// Four-character codes: fourCC("dev#").
constexpr uint32_t fourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr OSStatus noErr = 0;
constexpr AudioObjectID kAudioObjectUnknown = 0;

constexpr uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
constexpr uint32_t kAudioFormatMPEGLayer3 = fourCC(".mp3");
constexpr uint32_t kAudioFormatMPEG4AAC = fourCC("aac ");
constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

struct AudioStreamBasicDescription {
  double mSampleRate = 0;
  uint32_t mFormatID = 0;
  uint32_t mFormatFlags = 0;
  uint32_t mBytesPerPacket = 0;
  uint32_t mFramesPerPacket = 0;
  uint32_t mBytesPerFrame = 0;
  uint32_t mChannelsPerFrame = 0;
  uint32_t mBitsPerChannel = 0;
  uint32_t mReserved = 0;
};

// Whether two descriptions mean the same stream format (mReserved is not part of it).
inline bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
  return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
         a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
         a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
         a.mBitsPerChannel == b.mBitsPerChannel;
}

struct AudioBuffer {
  uint32_t mNumberChannels = 0;
  uint32_t mDataByteSize = 0;
  void* mData = nullptr;
};

// A list of buffers: one interleaved buffer, or one buffer per channel when non-interleaved.
struct AudioBufferList {
  static constexpr uint32_t kMaxBuffers = 8;
  uint32_t mNumberBuffers = 0;
  AudioBuffer mBuffers[kMaxBuffers];
};

struct AudioTimeStamp {
  double mSampleTime = 0;
  uint64_t mHostTime = 0;
  uint32_t mFlags = 0;
};

// Where a packet of a variable-size stream lies in a buffer.
struct AudioStreamPacketDescription {
  int64_t mStartOffset = 0;
  uint32_t mVariableFramesInPacket = 0;
  uint32_t mDataByteSize = 0;
};

// Status codes of the audio services (four-character codes, as the audio system reports them).
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioHardwareUnspecifiedError = OSStatus(fourCC("what"));
constexpr OSStatus kAudioHardwareUnknownPropertyError = OSStatus(fourCC("who?"));
constexpr OSStatus kAudioHardwareBadPropertySizeError = OSStatus(fourCC("!siz"));
constexpr OSStatus kAudioHardwareIllegalOperationError = OSStatus(fourCC("nope"));
constexpr OSStatus kAudioHardwareBadObjectError = OSStatus(fourCC("!obj"));
constexpr OSStatus kAudioHardwareBadDeviceError = OSStatus(fourCC("!dev"));
constexpr OSStatus kAudioHardwareNotRunningError = OSStatus(fourCC("stop"));
constexpr OSStatus kAudioConverterErr_FormatNotSupported = OSStatus(fourCC("fmt?"));
constexpr OSStatus kAudioConverterErr_InvalidInputSize = OSStatus(fourCC("insz"));
constexpr OSStatus kAudioConverterErr_PropertyNotSupported = OSStatus(fourCC("prop"));
constexpr OSStatus kAudioFileUnsupportedFileTypeError = OSStatus(fourCC("typ?"));
constexpr OSStatus kAudioFileUnsupportedDataFormatError = OSStatus(fourCC("fmt?"));
constexpr OSStatus kAudioFileUnsupportedPropertyError = OSStatus(fourCC("pty?"));
constexpr OSStatus kAudioFileInvalidFileError = OSStatus(fourCC("dta?"));  // damaged, or no audio packet in it
constexpr OSStatus kAudioFileInvalidPacketOffsetError = OSStatus(fourCC("pck?"));
constexpr OSStatus kAudioFileEndOfFileError = -39;  // reading past the end
constexpr OSStatus kAudioFileIOError = -36;
constexpr OSStatus kAudioFileFileNotFoundError = -43;
constexpr OSStatus kAudioFilePermissionsError = -54;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_NoDevice = kAudioHardwareBadDeviceError;

// Fills a description of linear PCM: bits 8, 16 or 32 (integer, 8-bit unsigned unless `isSigned`)
// or 32 with `isFloat`; interleaved (one buffer) or not (one buffer per channel).
inline AudioStreamBasicDescription makeLinearPCM(double sampleRate, uint32_t channels, uint32_t bits,
                                                 bool isFloat, bool interleaved, bool isSigned = true) {
  AudioStreamBasicDescription d;
  d.mSampleRate = sampleRate;
  d.mFormatID = kAudioFormatLinearPCM;
  d.mFormatFlags = kAudioFormatFlagIsPacked | (isFloat ? kAudioFormatFlagIsFloat : 0) |
                   (!isFloat && isSigned ? kAudioFormatFlagIsSignedInteger : 0) |
                   (interleaved ? 0 : kAudioFormatFlagIsNonInterleaved);
  d.mBitsPerChannel = bits;
  d.mChannelsPerFrame = channels;
  d.mFramesPerPacket = 1;
  d.mBytesPerFrame = (bits / 8) * (interleaved ? channels : 1);
  d.mBytesPerPacket = d.mBytesPerFrame;
  return d;
}

}  // namespace coreaudio
