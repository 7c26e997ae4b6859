// One process-wide player: a hardware output unit bound to one device, a file and a converter
// from the file's format to the device's. The render path (outputProc, the converter, the
// feeder) runs on the device's I/O thread and allocates nothing once the read buffer has grown
// to the converter's request size. There is no lock: every path that changes a player that may
// be playing stops its unit first, and stopping waits for a render cycle in progress.
#include "playback/clipPlayer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/coreaudio/AudioConverter.h"
#include "platform/coreaudio/AudioFile.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/coreaudio/AudioUnit.h"
#include "platform/foundation/ProcessReset.h"

using namespace coreaudio;

namespace {

constexpr int32_t kNoDevice = -192;     // no output channels, no output unit, no player, unknown uid
constexpr int32_t kNoListMemory = -152;  // no memory for the device list

struct Player {
  std::unique_ptr<AudioUnit> outputUnit;
  AudioDeviceID device = kAudioObjectUnknown;
  AudioStreamBasicDescription deviceFormat;
  std::unique_ptr<AudioFile> file;
  AudioStreamBasicDescription fileFormat;
  uint64_t packetCount = 0;
  uint32_t maxPacketSize = 0;
  uint32_t nextPacket = 0;
  std::vector<uint8_t> readBuffer;  // reused from read to read; grows only when a request needs more
  std::unique_ptr<AudioConverter> converter;
  int32_t finished = 0;
};

Player* This = nullptr;
AudioStreamPacketDescription packetDesc;

// Forgets what the player holds of a file (the unit is stopped by the caller).
void releaseFile(Player& p) {
  p.file.reset();
  p.converter.reset();
  p.readBuffer = std::vector<uint8_t>();
  p.packetCount = 0;
  p.maxPacketSize = 0;
  p.nextPacket = 0;
  p.finished = 0;
}

void releasePlayer() {
  if (!This) return;
  if (This->outputUnit) {
    AudioOutputUnitStop(This->outputUnit.get());
    AudioUnitUninitialize(This->outputUnit.get());
    This->outputUnit.reset();
  }
  releaseFile(*This);
  delete This;
  This = nullptr;
}

OSStatus cp_ACComplexBufferFeeder(void*, uint32_t* ioNumberDataPackets, AudioBufferList* ioData,
                                  AudioStreamPacketDescription** outDataPacketDescription, void* inUserData) {
  Player& p = *static_cast<Player*>(inUserData);
  ioData->mBuffers[0].mData = nullptr;
  ioData->mBuffers[0].mDataByteSize = 0;

  const bool variable = p.fileFormat.mBytesPerPacket == 0;
  const uint64_t remaining = p.packetCount - p.nextPacket;
  uint64_t request = *ioNumberDataPackets;
  if (variable && request > 1) request = 1;
  if (request > remaining) request = remaining;
  if (request == 0) {
    p.finished = 1;
    *ioNumberDataPackets = 0;
    if (!variable && outDataPacketDescription) *outDataPacketDescription = nullptr;
    return noErr;
  }

  const size_t bytes = size_t(request) * p.maxPacketSize;
  if (p.readBuffer.size() < bytes) p.readBuffer.resize(bytes);
  uint32_t packets = uint32_t(request);
  uint32_t byteCount = 0;
  OSStatus rc = p.file->readPackets(false, byteCount, variable ? &packetDesc : nullptr, p.nextPacket, packets,
                                    p.readBuffer.data());
  if (rc == kAudioFileEndOfFileError) rc = noErr;
  if (rc != noErr || packets == 0) {
    // A file that cannot be read any further is over: retrying the same packets every cycle
    // would only repeat the failure.
    p.finished = 1;
    *ioNumberDataPackets = 0;
    if (outDataPacketDescription) *outDataPacketDescription = nullptr;
    return noErr;
  }
  p.nextPacket += packets;
  ioData->mBuffers[0].mData = p.readBuffer.data();
  ioData->mBuffers[0].mDataByteSize = byteCount;
  *ioNumberDataPackets = packets;
  if (outDataPacketDescription) *outDataPacketDescription = variable ? &packetDesc : nullptr;
  return noErr;
}

OSStatus cp_outputProc(void* inRefCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                       uint32_t inNumberFrames, AudioBufferList* ioData) {
  Player& p = *static_cast<Player*>(inRefCon);
  if (p.finished) {
    AudioOutputUnitStop(p.outputUnit.get());
    return noErr;
  }
  uint32_t frames = inNumberFrames;
  AudioConverterFillComplexBuffer(p.converter.get(), cp_ACComplexBufferFeeder, &p, &frames, ioData, nullptr);
  // What the converter did not fill is silence, not whatever the buffer held before.
  const uint32_t bytesPerFrame = p.deviceFormat.mBytesPerFrame;
  for (uint32_t i = 0; i < ioData->mNumberBuffers; ++i) {
    auto* data = static_cast<uint8_t*>(ioData->mBuffers[i].mData);
    const size_t filled = size_t(frames) * bytesPerFrame;
    const size_t full = size_t(inNumberFrames) * bytesPerFrame;
    if (data && filled < full) std::memset(data + filled, 0, full - filled);
    ioData->mBuffers[i].mDataByteSize = uint32_t(full);
  }
  return noErr;
}

}  // namespace

extern "C" int32_t cp_initPlayer(uint32_t deviceID) {
  static const bool hooked = (foundation::addResetHook(releasePlayer), true);  // between tests: no player
  (void)hooked;
  releasePlayer();
  This = new Player();
  This->device = deviceID;
  auto fail = [](OSStatus rc) {
    releasePlayer();
    return rc;
  };

  const AudioObjectPropertyAddress layout{kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeOutput, 0};
  uint32_t size = 0;
  if (OSStatus rc = AudioObjectGetPropertyDataSize(deviceID, layout, size); rc != noErr) return fail(rc);
  AudioBufferList config;
  if (OSStatus rc = AudioObjectGetPropertyData(deviceID, layout, config); rc != noErr) return fail(rc);
  uint32_t channels = 0;
  for (uint32_t i = 0; i < config.mNumberBuffers; ++i) channels += config.mBuffers[i].mNumberChannels;
  if (channels == 0) return fail(kNoDevice);

  if (OSStatus rc = AudioObjectGetPropertyData(
          deviceID, {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeOutput, 0}, This->deviceFormat);
      rc != noErr)
    return fail(rc);

  const AudioComponentDescription hal{kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple,
                                      0, 0};
  if (!AudioUnit::componentExists(hal)) return fail(kNoDevice);
  if (OSStatus rc = AudioUnit::open(hal, This->outputUnit); rc != noErr) return fail(rc);
  AudioUnit& unit = *This->outputUnit;
  if (OSStatus rc = unit.setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, deviceID);
      rc != noErr)
    return fail(rc);
  if (OSStatus rc = unit.setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, This->deviceFormat);
      rc != noErr)
    return fail(rc);
  const AURenderCallbackStruct callback{cp_outputProc, This};
  if (OSStatus rc = unit.setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, callback);
      rc != noErr)
    return fail(rc);
  if (OSStatus rc = AudioUnitInitialize(&unit); rc != noErr) return fail(rc);
  return noErr;
}

extern "C" int32_t cp_initFile(const char* path) {
  if (!This) return kNoDevice;
  Player& p = *This;
  // The render path reads the file and the converter replaced here: a file that plays stops.
  AudioOutputUnitStop(p.outputUnit.get());
  releaseFile(p);
  auto fail = [&p](OSStatus rc) {
    releaseFile(p);
    return rc;
  };
  if (!path) return fail(kAudio_ParamError);
  if (OSStatus rc = AudioFileOpen(path, p.file); rc != noErr) return fail(rc);
  uint32_t size = sizeof(p.fileFormat);
  if (OSStatus rc = p.file->getProperty(kAudioFilePropertyDataFormat, size, &p.fileFormat); rc != noErr)
    return fail(rc);
  size = sizeof(p.maxPacketSize);
  if (OSStatus rc = p.file->getProperty(kAudioFilePropertyMaximumPacketSize, size, &p.maxPacketSize); rc != noErr)
    return fail(rc);
  size = sizeof(p.packetCount);
  if (OSStatus rc = p.file->getProperty(kAudioFilePropertyAudioDataPacketCount, size, &p.packetCount); rc != noErr)
    return fail(rc);
  if (OSStatus rc = AudioConverterNew(&p.fileFormat, &p.deviceFormat, p.converter); rc != noErr) return fail(rc);
  return noErr;
}

extern "C" int32_t cp_playFile(uint32_t deviceID, const char* path) {
  if (This && This->device == deviceID) {
    AudioOutputUnitStop(This->outputUnit.get());
  } else if (OSStatus rc = cp_initPlayer(deviceID); rc != noErr) {
    return rc;
  }
  OSStatus rc = cp_initFile(path);
  if (rc == noErr) rc = AudioOutputUnitStart(This->outputUnit.get());
  if (rc != noErr) releasePlayer();
  return rc;
}

extern "C" int32_t cp_getDeviceID(const char* uid, uint32_t* outDeviceID) {
  if (!uid || !outDeviceID) return kAudio_ParamError;
  const AudioObjectPropertyAddress devicesAddress{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0};
  uint32_t size = 0;
  if (OSStatus rc = AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, devicesAddress, size); rc != noErr)
    return rc;
  std::vector<AudioObjectID> devices;
  try {
    devices.reserve(size / sizeof(AudioObjectID));
  } catch (const std::bad_alloc&) {
    return kNoListMemory;
  }
  if (OSStatus rc = AudioObjectGetPropertyData(kAudioObjectSystemObject, devicesAddress, devices); rc != noErr)
    return rc;
  for (AudioObjectID device : devices) {
    std::string deviceUID;
    // A device that cannot tell its unique id (one going away, say) is not the one looked for.
    if (AudioObjectGetPropertyData(device, {kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeOutput, 0},
                                   deviceUID) != noErr)
      continue;
    if (deviceUID == uid) {
      *outDeviceID = device;
      return noErr;
    }
  }
  return kNoDevice;
}
