#include "controlcenter/screens/PauseRecordingScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDrawing.h"

namespace screens {

void PauseRecordingScreen::onLeftmenu(const Text&, ScreenManager&) { RecorderController::getInstance()->resume(); }
void PauseRecordingScreen::onRecord(const Text&, ScreenManager&) { RecorderController::getInstance()->resume(); }

graphics::Image PauseRecordingScreen::getComposedImage() {
  return composeMessageScreen("IDS_KITE2_PAUSERECORDING", kBody, "IDS_KITE2_RESUME", "IDS_KITE2_STOP");
}

}  // namespace screens
