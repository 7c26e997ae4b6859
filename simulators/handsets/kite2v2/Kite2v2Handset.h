// The screen handset in its second version: USB product 0x0408 on the VD40800 chip, a 5 x 5 key
// matrix, a 96 x 64 one-bit display fed with 918-byte pages, a backlight (chip output 14), an LED
// (chip output 7) and a ringer that plays the tone the host sent.
//
// Display memory: 9 pages of 102 columns; byte 102 * p + c holds column c of rows 8p..8p+7, bit
// k for row 8p + k, a set bit dark. The panel shows columns 6 to 101 of rows 0 to 63; bits
// anywhere else are counted as stray, since the panel cannot show them.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "simulators/handsets/vd40800chip/VD40800Handset.h"

namespace handsets {

class Kite2v2Handset : public VD40800Handset {
 public:
  static constexpr uint16_t kProductID = 0x0408;
  static constexpr const char* kProductName = "Kite-2 USB Phone";
  static constexpr uint8_t kBacklightOutput = 14;
  static constexpr uint8_t kLEDOutput = 7;
  static constexpr int kPanelWidth = 96;
  static constexpr int kPanelHeight = 64;
  static constexpr int kPageColumns = 102;
  static constexpr int kPanelLeft = 6;
  static constexpr size_t kKeptPictures = 64;

  explicit Kite2v2Handset(uint32_t locationID);
  ~Kite2v2Handset() override;

  bool isBacklightOn() const { return output(kBacklightOutput); }
  bool isLEDOn() const { return output(kLEDOutput); }

  // What the panel shows of a page (white before the first page).
  static graphics::Image decodePage(const std::vector<uint8_t>& page);
  // The picture shown now, and the last kKeptPictures pictures, oldest first.
  graphics::Image picture() const;
  std::vector<graphics::Image> pictures() const;
  // Set bits the panel cannot show, over every page received.
  int strayBits() const;

  // The file in `folder` whose bytes are the ring tone received; none when no file matches.
  std::optional<std::filesystem::path> ringToneFile(const std::filesystem::path& folder) const;

  // The display as a PNG file (0 on success, -1 on failure) and as text art for a terminal.
  int32_t writeDisplayPng(const std::filesystem::path& path) const;
  std::string displayArt() const;

  std::vector<std::string> visibleState() const override;

 protected:
  void pageShown(const std::vector<uint8_t>& page) override;
  void powerChanged(bool on) override;

 private:
  mutable std::mutex m_pictureLock;
  std::deque<graphics::Image> m_pictures;  // the oldest leaves at the front
  int m_strayBits = 0;
};

}  // namespace handsets
