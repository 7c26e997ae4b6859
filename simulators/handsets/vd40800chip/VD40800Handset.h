// A handset on the VD40800 chip: the chip's side of the framework's report protocol
// (platform/vd40800/Protocol.h) over two HID interfaces at one location, interface 0 the key
// interface and interface 1 the command interface. It keeps what the host has set up (key
// scanning, keyboard masks, outputs, display registers), the ring tone and whether it sounds,
// and the last display page.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/vd40800/RingTone.h"
#include "simulators/handsets/frame/SimulatedHandset.h"
#include "simulators/handsets/frame/SwitchLog.h"

namespace handsets {

class VD40800Handset : public SimulatedHandset {
 public:
  VD40800Handset(std::string productName, uint16_t productID, uint32_t locationID);
  ~VD40800Handset() override;

  // A raw matrix code (row * 16 + column) goes down / comes up. Reported only while the host has
  // key scanning on, as the chip does.
  void pressKey(uint32_t code) override;
  void releaseKey(uint32_t code) override;

  bool keysEnabled() const;
  // Masks of the last keyboard set-up; {0, 0} before any.
  std::pair<uint8_t, uint8_t> keyboardMasks() const;
  bool output(uint8_t number) const;
  // Every change of an output since power-on, with its time (a blinking LED over time).
  std::vector<SwitchLog::Change> outputChanges(uint8_t number) const;
  bool isRinging() const;
  std::vector<uint8_t> ringTone() const;
  // The melody of the ring tone received; none when its bytes are not a ring tone.
  std::optional<std::vector<vd40800::RingNote>> ringMelody() const;
  // The register entries written so far, in order (3 bytes each).
  std::vector<uint8_t> registers() const;
  // The last complete display page, and how many pages were shown.
  std::vector<uint8_t> displayPage() const;
  int pagesShown() const;
  // The arguments the host announced for each display transfer, in order.
  struct DisplayTransfer {
    uint8_t fromX = 0, fromY = 0, toX = 0, colourMode = 0;
    uint32_t length = 0;
    bool operator==(const DisplayTransfer&) const = default;
  };
  std::vector<DisplayTransfer> displayTransfers() const;

  std::vector<std::string> visibleState() const override;

 protected:
  // A display page arrived whole (called with the model's lock not held).
  virtual void pageShown(const std::vector<uint8_t>& /*page*/) {}
  void receive(size_t interfaceIndex, const sim::HIDDevice::OutputReport& output) override;
  void powerChanged(bool on) override;

 private:
  mutable std::mutex m_lock;
  bool m_keysEnabled = false;
  std::pair<uint8_t, uint8_t> m_masks{0, 0};
  std::map<uint8_t, SwitchLog> m_outputs;
  std::vector<uint8_t> m_ringTone;
  size_t m_ringLength = 0;
  bool m_ringing = false;
  std::vector<uint8_t> m_registers;
  std::vector<uint8_t> m_pageInTransfer;
  size_t m_pageLength = 0;
  std::vector<uint8_t> m_page;
  int m_pagesShown = 0;
  std::vector<DisplayTransfer> m_transfers;
};

}  // namespace handsets
