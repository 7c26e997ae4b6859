#include "controlcenter/screens/SkypeDisconnectedScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"

namespace screens {

SkypeDisconnectedScreen::SkypeDisconnectedScreen(ScreenManager& controller)
    : m_screenManager(controller.weak_from_this()) {}

graphics::Image SkypeDisconnectedScreen::getComposedImage() {
  return composeMessageScreen("IDS_KVH_SKYPE_UNAVAILABLE", kMessageArea, {}, {});
}

}  // namespace screens
