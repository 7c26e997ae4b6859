#include "platform/sim/iokit/UsbAudio.h"

#include "platform/sim/iokit/SimulatedRegistry.h"

namespace sim {

iokit::Service plugUsbAudio(const iokit::Service& usbDevice, const UsbAudioFunction& function) {
  const iokit::Service interface = SimulatedRegistry::addService(
      "IOUSBInterface", {{"locationID", int64_t(function.locationID)}}, usbDevice);
  iokit::Service engine = SimulatedRegistry::addService(
      "IOAudioEngine", {{"IOAudioEngineGlobalUniqueID", function.uniqueID}}, interface);
  for (int i = 0; i < function.inputStreams; ++i)
    SimulatedRegistry::addService("IOAudioStream", {{"IOAudioStreamDirection", int64_t(1)}}, engine);
  for (int i = 0; i < function.outputStreams; ++i)
    SimulatedRegistry::addService("IOAudioStream", {{"IOAudioStreamDirection", int64_t(0)}}, engine);
  return engine;
}

}  // namespace sim
