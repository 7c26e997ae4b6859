#include "simulators/handsets/kite2v2/Kite2v2Handset.h"

#include <fstream>
#include <iterator>

#include "platform/graphics/Png.h"
#include "platform/graphics/TextArt.h"

namespace handsets {

namespace {

int countStrayBits(const std::vector<uint8_t>& page) {
  int stray = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    const int column = int(i % Kite2v2Handset::kPageColumns), firstRow = int(i / Kite2v2Handset::kPageColumns) * 8;
    for (int bit = 0; bit < 8; ++bit) {
      const bool visible = column >= Kite2v2Handset::kPanelLeft && firstRow + bit < Kite2v2Handset::kPanelHeight;
      if (!visible && (page[i] >> bit & 1)) ++stray;
    }
  }
  return stray;
}

}  // namespace

Kite2v2Handset::Kite2v2Handset(uint32_t locationID) : VD40800Handset(kProductName, kProductID, locationID) {}

Kite2v2Handset::~Kite2v2Handset() { unplug(); }

graphics::Image Kite2v2Handset::decodePage(const std::vector<uint8_t>& page) {
  graphics::Image image(kPanelWidth, kPanelHeight);
  // A byte holds eight rows of one column, the upper row in the lower bit; most bytes are blank.
  for (int top = 0; top < kPanelHeight; top += 8) {
    for (int column = 0; column < kPanelWidth; ++column) {
      const size_t at = size_t(kPageColumns * (top / 8) + kPanelLeft + column);
      if (at >= page.size() || page[at] == 0) continue;
      for (int row = top; row < top + 8 && row < kPanelHeight; ++row)
        if (page[at] >> (row % 8) & 1) image.setPixel(column, kPanelHeight - 1 - row, graphics::Colour::black);
    }
  }
  return image;
}

void Kite2v2Handset::pageShown(const std::vector<uint8_t>& page) {
  graphics::Image image = decodePage(page);
  const int stray = countStrayBits(page);
  std::lock_guard<std::mutex> guard(m_pictureLock);
  if (m_pictures.size() == kKeptPictures) m_pictures.pop_front();
  m_pictures.push_back(std::move(image));
  m_strayBits += stray;
}

void Kite2v2Handset::powerChanged(bool on) {
  VD40800Handset::powerChanged(on);
  std::lock_guard<std::mutex> guard(m_pictureLock);
  m_pictures.clear();
  m_strayBits = 0;
}

graphics::Image Kite2v2Handset::picture() const {
  std::lock_guard<std::mutex> guard(m_pictureLock);
  return m_pictures.empty() ? graphics::Image(kPanelWidth, kPanelHeight) : m_pictures.back();
}

std::vector<graphics::Image> Kite2v2Handset::pictures() const {
  std::lock_guard<std::mutex> guard(m_pictureLock);
  return {m_pictures.begin(), m_pictures.end()};
}

int Kite2v2Handset::strayBits() const {
  std::lock_guard<std::mutex> guard(m_pictureLock);
  return m_strayBits;
}

std::optional<std::filesystem::path> Kite2v2Handset::ringToneFile(const std::filesystem::path& folder) const {
  const std::vector<uint8_t> tone = ringTone();
  if (tone.empty()) return std::nullopt;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec) || entry.file_size(ec) != tone.size()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes == tone) return entry.path();
  }
  return std::nullopt;
}

int32_t Kite2v2Handset::writeDisplayPng(const std::filesystem::path& path) const {
  return graphics::writePng(picture(), path);
}

std::string Kite2v2Handset::displayArt() const { return graphics::textArt(picture()); }

std::vector<std::string> Kite2v2Handset::visibleState() const {
  std::vector<std::string> state = VD40800Handset::visibleState();
  state.push_back(isBacklightOn() ? "backlight on" : "backlight off");
  return state;
}

}  // namespace handsets
