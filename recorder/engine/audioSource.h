// What a processing unit sees of the source that calls it: a capture unit or a playback unit.
// Units key their per-source state on the source's identity and read its stream format.
#pragma once

#include <boost/shared_ptr.hpp>

#include "platform/coreaudio/CoreAudioTypes.h"

namespace recorder {

class audioSource {
 public:
  virtual ~audioSource() = default;

  // Format of the buffers this source hands to its units.
  boost::shared_ptr<coreaudio::AudioStreamBasicDescription> streamFormat;
};

}  // namespace recorder
