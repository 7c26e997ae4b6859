// What a processing unit sees of the source that calls it: a capture unit or a playback unit.
// Units key their per-source state on the source's identity and read its stream format.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>

#include "platform/coreaudio/AudioUnit.h"
#include "platform/coreaudio/CoreAudioTypes.h"

namespace recorder {

class audioSource {
 public:
  virtual ~audioSource() = default;

  // Format of the buffers this source hands to its units.
  boost::shared_ptr<coreaudio::AudioStreamBasicDescription> streamFormat;

 protected:
  // A new HAL output unit ('auou', 'ahal', 'appl'); -192 when the host has none.
  static int32_t openHalUnit(std::unique_ptr<coreaudio::AudioUnit>& unit);
};

}  // namespace recorder
