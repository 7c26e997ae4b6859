#include "controlcenter/screens/ActivateRecorderScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"

namespace screens {

graphics::Image ActivateRecorderScreen::getComposedImage() {
  return composeMessageScreen("IDS_KITE2_APSTART", kBody, {}, {});
}

}  // namespace screens
