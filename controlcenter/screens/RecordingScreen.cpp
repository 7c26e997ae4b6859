#include "controlcenter/screens/RecordingScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDrawing.h"

namespace screens {

void RecordingScreen::onLeftmenu(const Text&, ScreenManager&) { RecorderController::getInstance()->pause(); }
void RecordingScreen::onRecord(const Text&, ScreenManager&) { RecorderController::getInstance()->pause(); }

graphics::Image RecordingScreen::getComposedImage() {
  return composeMessageScreen("IDS_KITE2_RECORDING2", kBody, "IDS_KITE2_PAUSE", "IDS_KITE2_STOP");
}

}  // namespace screens
