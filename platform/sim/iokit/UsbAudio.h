// The audio function of a simulated USB device as the I/O registry shows it:
//
//   IOUSBDevice                       (the handset, already published)
//     IOUSBInterface                  "locationID": the device's USB location
//       IOAudioEngine                 "IOAudioEngineGlobalUniqueID": the unique id the audio system
//                                     gives the device (its 'uid ')
//         IOAudioStream               "IOAudioStreamDirection": 1, one per input stream
//         IOAudioStream               "IOAudioStreamDirection": 0, one per output stream
//
// Unplugging the USB device takes the whole chain with it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/iokit/Service.h"

namespace sim {

struct UsbAudioFunction {
  uint32_t locationID = 0;
  std::string uniqueID;
  int inputStreams = 1;
  int outputStreams = 1;
};

// Publishes the chain below `usbDevice`; answers the audio engine.
iokit::Service plugUsbAudio(const iokit::Service& usbDevice, const UsbAudioFunction& function);

}  // namespace sim
