#include "controlcenter/screens/RecordingStateScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenManager.h"

namespace screens {

void RecordingStateScreen::onRightmenu(const Text&, ScreenManager&) { RecorderController::getInstance()->stop(); }

void RecordingStateScreen::onNo(const Text&, ScreenManager& controller) {
  controller.clearStaticScreen();
  RecorderController::getInstance()->stop();
}

}  // namespace screens
