// The key tab of the keypad family: three menus choosing what the function keys F1 to F3 do, a
// picture of the handset that highlights the key whose menu the mouse is over, and the key tone
// volume. Settings are read from and written to the family's entry, "Kite-1 USB Phone", and the
// handsets are told through "Kite1FunctionKeyChanged" and "Kite1KeyToneVolumeChanged".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROPhone;

class KROKite1KeySettingView {
 public:
  virtual ~KROKite1KeySettingView() = default;
  // m_F1Icon, m_F2Icon, m_F3Icon and m_KeyHintImage, by image name.
  virtual void setKeyImages(const std::array<std::string, 3>& names) = 0;
  virtual void setKeyHintImage(const std::string& name) = 0;
  // m_F1List, m_F2List, m_F3List (list 0 to 2): the menus that report the mouse entering and
  // leaving them.
  virtual void setFunctionItems(int list, const std::vector<std::string>& titles) = 0;
  virtual void selectFunction(int list, int32_t index) = 0;
  virtual int32_t selectedFunction(int list) const = 0;
  virtual void setMouseHandlers(int list, std::function<void()> entered, std::function<void()> exited) = 0;
  // m_KeyVolume: the key tone volume, 0.0 to 1.0.
  virtual void setKeyVolume(double value) = 0;
  virtual double keyVolume() const = 0;
};

class KROKite1KeySetting : public KROObject {
 public:
  static constexpr int kFunctionCount = 5;  // function indexes 0 to 4

  void connect(KROKite1KeySettingView* view) { m_View = view; }
  void awakeFromNib();

  void mouseEnterF1List();
  void mouseEnterF2List();
  void mouseEnterF3List();
  void resetKeyHintImage();
  // The pictures that fit the handset's version; a handset of neither version changes nothing.
  void adjustIcons(const KROPhone& phone);

  void setCustomKey1Function() { setCustomKeyFunction(0); }
  void setCustomKey2Function() { setCustomKeyFunction(1); }
  void setCustomKey3Function() { setCustomKeyFunction(2); }
  void setKeyVolume();

  // The names of the highlight pictures (F1 to F3) and of the picture without highlight.
  const std::array<std::string, 3>& focusImages() const { return m_Focus; }
  const std::string& noFocusImage() const { return m_NoFocus; }

 private:
  // Row 0 of the picture table (first version) or row 1 (second version).
  void useImageRow(int row);
  void setCustomKeyFunction(int key);

  KROKite1KeySettingView* m_View = nullptr;
  std::array<std::string, 3> m_Focus;  // F1Focus, F2Focus, F3Focus
  std::string m_NoFocus;               // NoFocus
};

}  // namespace kro
