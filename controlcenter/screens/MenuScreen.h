// The main menu: call logs, contacts, voicemails, settings and the recorder, one entry under
// the cursor and the next below it.
#pragma once

#include <cstdint>

#include "controlcenter/screens/Screenable.h"

namespace screens {

class MenuScreen : public Screenable {
 public:
  MenuScreen() = default;

  // Opens the entry under the cursor.
  void onLeftmenu(const Text& key, ScreenManager& controller) override;
  // Move the cursor, wrapping over the five entries.
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;

  graphics::Image getComposedImage() override;

  int32_t currentItemIndex() const { return m_currentItemIndex; }

 private:
  int32_t m_currentItemIndex = 0;
};

}  // namespace screens
