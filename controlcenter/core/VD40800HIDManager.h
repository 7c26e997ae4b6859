// The device framework's HID manager as the control center uses it: it reports the Kite-1 second
// version (0x0407) and the screen handset (0x0408) of the maker's vendor identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vd40800/P_HIDManager.h"
#include "platform/vd40800/VD40800Command.h"

namespace kro {

class VD40800HIDManager : public vd40800::P_HIDManager {
 public:
  static constexpr uint16_t kKite1v2ProductID = 0x0407;
  static constexpr uint16_t kKite2v2ProductID = 0x0408;

  bool isDeviceSupport(uint32_t vendorID, uint32_t productID) override;
};

// What the handset models on the chip share: their two references and the command object, the
// start once the second reference is known, and the stop and restart around system sleep.
struct VD40800Link {
  std::vector<int32_t> m_DeviceRefs;
  std::unique_ptr<vd40800::VD40800Command> m_VD40800Command;

  // "Product" and "LocationID" of a reference, from the handset monitor's HID manager.
  static void readIdentity(int32_t deviceRef, std::optional<std::string>& productName, int32_t& locationID);
  // Adds the second reference, creates and starts the command object and sets up the key matrix.
  // False when the command object cannot be created, else the answer of its start.
  bool startWith2ndRef(int32_t deviceRef, vd40800::VD40800Command::KeyCallback keys);
  void sleep();
  // Starts the same command object again; false without one.
  bool wakeup(vd40800::VD40800Command::KeyCallback keys);
  // Silences the ringer, stops and releases the command object.
  void stop();
};

}  // namespace kro
