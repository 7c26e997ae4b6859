// Plays a sound file on an audio output device through the playback library.
#pragma once

#include <cstdint>
#include <string>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROSound : public KROObject {
 public:
  // True when the library started playing; a new sound on the device cuts off the one playing.
  static bool playFile(const std::string& path, uint32_t deviceID);
};

}  // namespace kro
