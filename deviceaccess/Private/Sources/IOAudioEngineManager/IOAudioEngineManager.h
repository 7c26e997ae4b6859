// From a USB location to a handset's audio engine, through the I/O registry: an audio engine
// ("IOAudioEngine") publishes the unique id the audio system gives its device
// ("IOAudioEngineGlobalUniqueID"); its parent, the USB audio interface ("IOUSBInterface"), carries
// the USB location ("locationID"); its children, the streams ("IOAudioStream"), say their
// direction ("IOAudioStreamDirection": 1 input, 0 output). Internal to the library.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/iokit/Service.h"

namespace vardausb {

class IOAudioEngineManager {
 public:
  // The unique id of the first engine (in registry order) with a stream of the direction whose
  // interface sits at the location; none when no engine matches, or when the first that matches
  // publishes no unique id.
  static std::optional<std::string> getGUIDForLocationID(const foundation::Value& locationID, bool isInput);
  static std::optional<std::string> getGUIDForDeviceRef(const iokit::Service& engine);
  // The "locationID" of the engine's USB interface parent (the class exactly, not a subclass);
  // null when there is none.
  static foundation::Value getLocationID(const iokit::Service& engine);
  static bool isInputDirection(const iokit::Service& engine);
  static bool isOutputDirection(const iokit::Service& engine);
};

}  // namespace vardausb
