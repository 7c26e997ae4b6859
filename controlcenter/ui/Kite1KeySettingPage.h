// The keypad family's key tab on the toolkit: the handset's picture with the highlighted key,
// the three function key menus with their key pictures, and the key tone volume (0 to 100 on the
// slider, 0.0 to 1.0 for the controller). Pictures are the bundle's PNG images by name.
#pragma once

#include <wx/panel.h>

#include <array>

#include "controlcenter/core/KROKite1KeySetting.h"

class wxSlider;
class wxStaticBitmap;

namespace kro::ui {

class KROPopUpButton;

class Kite1KeySettingPage : public wxPanel, public KROKite1KeySettingView {
 public:
  explicit Kite1KeySettingPage(wxWindow* tabView);
  void setController(KROKite1KeySetting* controller) { m_controller = controller; }

  void setKeyImages(const std::array<std::string, 3>& names) override;
  void setKeyHintImage(const std::string& name) override;
  void setFunctionItems(int list, const std::vector<std::string>& titles) override;
  void selectFunction(int list, int32_t index) override;
  int32_t selectedFunction(int list) const override;
  void setMouseHandlers(int list, std::function<void()> entered, std::function<void()> exited) override;
  void setKeyVolume(double value) override;
  double keyVolume() const override;
  // The name of the handset picture shown (empty before the first).
  const std::string& keyHintImage() const { return m_keyHintName; }

 private:
  KROKite1KeySetting* m_controller = nullptr;
  wxStaticBitmap* m_KeyHintImage = nullptr;
  std::string m_keyHintName;
  std::array<wxStaticBitmap*, 3> m_icons{};
  std::array<KROPopUpButton*, 3> m_lists{};
  wxSlider* m_KeyVolume = nullptr;
};

// A picture of the main bundle's "Images" folder by name; an empty bitmap when there is none.
wxBitmap bundleImage(const std::string& name);

}  // namespace kro::ui
