// Basic types of the audio stand-in: stream formats, buffer lists, time stamps and status codes.
// Field names keep the audio system's own so that code written from the spec reads naturally.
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

}  // namespace coreaudio
