// The device framework's HID manager as the control center uses it: it reports the Kite-1 second
// version (0x0407) and the screen handset (0x0408) of the maker's vendor identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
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
// start once the second reference is known, the stop and restart around system sleep, the LED
// output and the ring tone the handset plays itself.
//
// The command object is replaced and released on the main thread only; a thread of the handset
// (the Kite-1 LED thread) reaches it through command(), which keeps it alive for the call.
struct VD40800Link {
  static constexpr uint8_t kLEDGPIO = 7;

  std::vector<int32_t> m_DeviceRefs;
  std::shared_ptr<vd40800::VD40800Command> m_VD40800Command;

  // "Product" and "LocationID" of a reference, from the handset monitor's HID manager.
  static void readIdentity(int32_t deviceRef, std::optional<std::string>& productName, int32_t& locationID);
  // Adds the reference, creates the command object from the first two references, starts it and
  // sets up the key matrix. False when no command object could be created, else the answer of its
  // start. A working command object (a further reference of the same handset) is replaced only by
  // one that starts.
  bool startWith2ndRef(int32_t deviceRef, vd40800::VD40800Command::KeyCallback keys);
  void sleep();
  // Starts the same command object again; false without one.
  bool wakeup(vd40800::VD40800Command::KeyCallback keys);
  // Silences the ringer, stops and releases the command object.
  void stop();

  // The command object now, for any thread; null without one.
  std::shared_ptr<vd40800::VD40800Command> command() const;
  // The LED (chip output 7); false without a command object.
  bool setLED(bool on) const;
  // Plays the bundle's ring tone "sample<style>.srt" on the handset; false when there is no such
  // tone or no command object. `ringing` is set only when the tone really plays.
  bool ringOn(int32_t style, bool& ringing) const;
  // Silences the ringer; `ringing` is cleared in any case.
  bool ringOff(bool& ringing) const;

 private:
  void setCommand(std::shared_ptr<vd40800::VD40800Command> command);
  mutable std::mutex m_commandLock;  // m_VD40800Command as other threads read it
};

}  // namespace kro
