#include "recorder/engine/audioSource.h"

#include "recorder/engine/recorderStatus.h"

namespace recorder {

int32_t audioSource::openHalUnit(std::unique_ptr<coreaudio::AudioUnit>& unit) {
  using namespace coreaudio;
  const AudioComponentDescription hal{kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                      kAudioUnitManufacturer_Apple, 0, 0};
  if (!AudioUnit::componentExists(hal)) return kNoDevice;
  const OSStatus status = AudioUnit::open(hal, unit);
  if (status != noErr) return status;
  return unit ? 0 : kNoDevice;
}

}  // namespace recorder
