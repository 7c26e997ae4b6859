// What the console keeps for one attached handset. The first record of the controller's list is
// the active handset; the others wait until they become first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/HIDCommand.h"
#include "console/HandsetSkypeLink.h"
#include "platform/coreaudio/CoreAudioTypes.h"
#include "platform/foundation/Value.h"

namespace kite2 {

struct HandsetRecord {
  uint32_t deviceRef = 0;  // the HID device reference; identifies the record
  std::shared_ptr<HIDCommand> hidCommand;
  foundation::Value vendorID, productID, locationID;
  std::string productName;
  foundation::Value settingVersion;  // the bundle's "settingVersion"
  std::optional<std::string> audioOutGUID, audioInGUID;  // the handset's own audio devices
  std::optional<coreaudio::AudioDeviceID> audioOutDeviceID;
  // The Skype protocol object; only the active handset has one (a second handset's would take
  // the Skype client's notices away from the first).
  std::shared_ptr<HandsetSkypeLink> skypeManager;
};

using HandsetRecordPtr = std::shared_ptr<HandsetRecord>;

}  // namespace kite2
