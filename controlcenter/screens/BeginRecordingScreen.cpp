#include "controlcenter/screens/BeginRecordingScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"

namespace screens {

void BeginRecordingScreen::onLeftmenu(const Text&, ScreenManager&) { RecorderController::getInstance()->record(); }
void BeginRecordingScreen::onYes(const Text&, ScreenManager&) { RecorderController::getInstance()->record(); }
void BeginRecordingScreen::onRecord(const Text&, ScreenManager&) { RecorderController::getInstance()->record(); }

void BeginRecordingScreen::onNo(const Text&, ScreenManager& controller) {
  controller.clearStaticScreen();
  controller.removeMe(this);
}

graphics::Image BeginRecordingScreen::getComposedImage() {
  return composeMessageScreen("IDS_KITE2_RECORD", kBody, "IDS_KITE2_REC", "IDS_KITE2_BACK");
}

}  // namespace screens
