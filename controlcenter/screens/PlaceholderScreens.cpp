#include "controlcenter/screens/PlaceholderScreens.h"

#include "controlcenter/screens/ScreenDrawing.h"

namespace screens {

graphics::Image PlaceholderScreen::getComposedImage() { return createEmptyScreen(); }

std::string SkypeOutScreen::number() const {
  std::string joined;
  for (const std::string& part : m_numbers) joined += part;
  return joined;
}

}  // namespace screens
