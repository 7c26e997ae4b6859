#include "recorder/engine/playerUnit.h"

#include "recorder/engine/recorderStatus.h"

namespace recorder {

int32_t playerUnit::setDestDevice(boost::shared_ptr<audioDevice> newDevice) {
  if (!newDevice || newDevice->outputChannels == 0) {
    device.reset();
    return kNoDevice;
  }
  device = newDevice;
  streamFormat.reset(new coreaudio::AudioStreamBasicDescription(device->outputFormat));
  return 0;
}

}  // namespace recorder
