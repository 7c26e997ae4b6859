#include "controlcenter/screens/CallMissedScreen.h"

#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

CallMissedScreen::CallMissedScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&)
    : CallScreen(std::move(call)), m_unseenMissedCallsCount(countUnseenMissedCalls()) {}

int32_t CallMissedScreen::countUnseenMissedCalls() {
  int32_t count = 0;
  for (const auto& [id, call] : SkypeController::getInstance()->missedCalls())
    if (call && !call->seen()) ++count;
  return count;
}

void CallMissedScreen::onCallInfoUpdated(const std::shared_ptr<screens::callInfo>&, ScreenManager& controller) {
  m_unseenMissedCallsCount = countUnseenMissedCalls();
  if (m_unseenMissedCallsCount > 0)
    controller.updateScreen();
  else
    controller.removeMe(this);
}

void CallMissedScreen::openMissedCallLog(ScreenManager& controller) {
  controller.clearStaticScreen();  // this screen goes too
  controller.pushScreen(std::make_shared<CallListScreen>(CallListScreen::kMissed));
}

void CallMissedScreen::onLeftmenu(const Text&, ScreenManager& controller) { openMissedCallLog(controller); }
void CallMissedScreen::onYes(const Text&, ScreenManager& controller) { openMissedCallLog(controller); }
void CallMissedScreen::onRightmenu(const Text&, ScreenManager& controller) { clearAction(controller); }
void CallMissedScreen::onNo(const Text&, ScreenManager& controller) { clearAction(controller); }

graphics::Image CallMissedScreen::getComposedImage() {
  const std::string text =
      std::to_string(m_unseenMissedCallsCount) + "\n" + resources::localizedString("IDS_KITE2_MISSED");
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createBoundedText(text, screenFont("Courier", 14), screenFont("Apple LiGothic", 16),
                                    graphics::Colour::black, graphics::Colour::white, graphics::Alignment::centred,
                                    48),
                  {0, 16, 96, 48});
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_CHECK")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
  return image;
}

}  // namespace screens
