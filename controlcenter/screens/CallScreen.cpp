#include "controlcenter/screens/CallScreen.h"

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDrawing.h"

namespace screens {

graphics::Image CallScreen::getComposedImage() { return createEmptyScreen(); }

RecorderAwareCallScreen::RecorderAwareCallScreen(std::shared_ptr<screens::callInfo> call)
    : CallScreen(std::move(call)) {
  const RecorderController* recorder = RecorderController::getInstance();
  m_recorderExist = recorder->isRecorderExists();
  m_recorderStatus = recorder->recorderStatus();
}

void RecorderAwareCallScreen::setRecorderStatus(bool recorderExists, int32_t status) {
  m_recorderExist = recorderExists;
  m_recorderStatus = status;
}

}  // namespace screens
