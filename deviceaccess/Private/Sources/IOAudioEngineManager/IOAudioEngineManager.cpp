#include "deviceaccess/Private/Sources/IOAudioEngineManager/IOAudioEngineManager.h"

#include "platform/iokit/Iterator.h"

namespace vardausb {

namespace {

constexpr const char* kAudioEngineClass = "IOAudioEngine";
constexpr const char* kUSBInterfaceClass = "IOUSBInterface";
constexpr const char* kAudioStreamClass = "IOAudioStream";

bool sameNumber(const foundation::Value& a, const foundation::Value& b) {
  if (!a.isNumber() || !b.isNumber()) return false;
  if (a.isReal() || b.isReal()) return a.doubleValue() == b.doubleValue();
  return a.integerValue() == b.integerValue();
}

// Whether a direct child stream of the engine runs in the direction (1 input, 0 output).
bool hasStream(const iokit::Service& engine, bool input) {
  for (const iokit::Service& child : engine.children()) {
    if (child.className() != kAudioStreamClass) continue;
    const foundation::Value direction = child.property("IOAudioStreamDirection");
    if (!direction.isNumber()) continue;
    if ((direction.integerValue() != 0) == input) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> IOAudioEngineManager::getGUIDForLocationID(const foundation::Value& locationID,
                                                                      bool isInput) {
  auto engines = iokit::getMatchingServices(iokit::serviceMatching(kAudioEngineClass));
  if (!engines) return std::nullopt;
  while (iokit::Service engine = engines->next()) {
    const bool fits = isInput ? isInputDirection(engine) : isOutputDirection(engine);
    if (!fits) continue;
    if (sameNumber(locationID, getLocationID(engine))) return getGUIDForDeviceRef(engine);
  }
  return std::nullopt;
}

std::optional<std::string> IOAudioEngineManager::getGUIDForDeviceRef(const iokit::Service& engine) {
  const foundation::Value guid = engine.property("IOAudioEngineGlobalUniqueID");
  if (!guid.isString()) return std::nullopt;
  return guid.stringValue();
}

foundation::Value IOAudioEngineManager::getLocationID(const iokit::Service& engine) {
  const iokit::Service parent = engine.parent();
  if (!parent || parent.className() != kUSBInterfaceClass) return {};
  return parent.property("locationID");
}

bool IOAudioEngineManager::isInputDirection(const iokit::Service& engine) { return hasStream(engine, true); }

bool IOAudioEngineManager::isOutputDirection(const iokit::Service& engine) { return hasStream(engine, false); }

}  // namespace vardausb
