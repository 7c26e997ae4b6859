// One queued output report of the older display handset: its registers 0 to 9 and the number
// of follow-on items that belong to it (a group goes out, is acknowledged and is dropped whole).
#pragma once

#include <array>
#include <cstdint>

namespace kite2 {

class HIDCommandItem {
 public:
  // Register 0 set, every other register and the combo count clear.
  static HIDCommandItem initWithCmd(uint8_t cmd) { return HIDCommandItem(cmd, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

  HIDCommandItem() = default;
  HIDCommandItem(uint8_t reg0, uint8_t reg1, uint8_t reg2, uint8_t reg3, uint8_t reg4, uint8_t reg5, uint8_t reg6,
                 uint8_t reg7, uint8_t reg8, uint8_t reg9)
      : m_reg{reg0, reg1, reg2, reg3, reg4, reg5, reg6, reg7, reg8, reg9} {}

  // A number above 9 reads as itself and writes nothing.
  uint8_t getRegbyIndex(unsigned index) const { return index <= 9 ? m_reg[index] : static_cast<uint8_t>(index); }
  void setRegbyIndex(unsigned index, uint8_t regData) {
    if (index <= 9) m_reg[index] = regData;
  }
  uint8_t getComboCount() const { return m_comboCmd; }
  void setComboCount(uint8_t count) { m_comboCmd = count; }

  // Whether the item draws on the display (text, large digits, clearing, bitmaps). Clearing the
  // queue for a new screen drops these and keeps the rest (buzzer, LEDs, volume, firmware).
  bool isDisplayCommand() const { return m_display; }
  void setDisplayCommand(bool display) { m_display = display; }

  const std::array<uint8_t, 10>& registers() const { return m_reg; }

 private:
  std::array<uint8_t, 10> m_reg{};
  uint8_t m_comboCmd = 0;
  bool m_display = false;
};

}  // namespace kite2
