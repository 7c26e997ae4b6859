// What the menus and the settings share: a cursor over a list of rows ending in a separator,
// moved by Up and Down with wrap-around over the real rows. Each screen adds its own left soft
// key and its picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controlcenter/screens/Screenable.h"

namespace screens {

class ItemListScreen : public Screenable {
 public:
  void onUp(const Text& key, ScreenManager& controller) override;
  void onDown(const Text& key, ScreenManager& controller) override;

  int32_t currentItemIndex() const { return m_currentItemIndex; }
  // The screen's rows, the separator last.
  virtual std::vector<std::string> items() const = 0;

 protected:
  void moveCursor(bool up);
  // A navigation list of the rows under the title's text key.
  graphics::Image composeNavigation(const char* titleKey) const;

  int32_t m_currentItemIndex = 0;
};

}  // namespace screens
