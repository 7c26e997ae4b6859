#include "recorder/engine/playerUnit.h"

#include <cmath>
#include <limits>

#include "recorder/engine/recorderStatus.h"

namespace recorder {

playerUnit::~playerUnit() {
  if (runState != Stopped) stop();
}

int32_t playerUnit::setDestDevice(boost::shared_ptr<audioDevice> newDevice) {
  if (!newDevice || newDevice->outputChannels == 0) {
    device.reset();
    return kNoDevice;
  }
  device = newDevice;
  streamFormat.reset(new coreaudio::AudioStreamBasicDescription(device->outputFormat));
  return 0;
}

int32_t playerUnit::loadFile(boost::shared_ptr<baseAudioFileReader> newReader) {
  if (runState == Playing) stop();
  reader = newReader;
  return 0;
}

int32_t playerUnit::play() {
  if (!device || !reader) return kNoDevice;
  runState = Playing;
  return 0;
}

int32_t playerUnit::pause() {
  runState = Paused;
  for (const auto& unit : units) unit->pause(this);
  return 0;
}

int32_t playerUnit::stop() {
  runState = Stopped;
  for (const auto& unit : units) unit->stop(this);
  units.clear();
  reader.reset();
  return 0;
}

float playerUnit::getCurrentTime() const {
  if (!reader) return 0;
  const auto& format = reader->getFileFormat();
  if (format.mSampleRate <= 0) return 0;
  return float(double(reader->getCurrentPacketOffset()) * format.mFramesPerPacket / format.mSampleRate);
}

int32_t playerUnit::seek(float seconds) {
  if (!reader) return kNoDevice;
  const auto& format = reader->getFileFormat();
  if (format.mSampleRate <= 0 || format.mFramesPerPacket == 0) return 0;
  const double packet = std::max(0.0, double(seconds) / (format.mFramesPerPacket / format.mSampleRate));
  const double last = double(std::numeric_limits<uint32_t>::max());
  reader->setCurrentPacketOffset(packet >= last ? std::numeric_limits<uint32_t>::max() : uint32_t(packet));
  return 0;
}

void playerUnit::setEndCallback(endCallbackFunc callback, void* userData) {
  endCallback = callback;
  endUserData = userData;
}

}  // namespace recorder
