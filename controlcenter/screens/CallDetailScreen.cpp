#include "controlcenter/screens/CallDetailScreen.h"

#include <ctime>

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/callInfo.h"
#include "controlcenter/screens/resources.h"

namespace screens {

CallDetailScreen::CallDetailScreen(std::shared_ptr<CallListScreen> prevScreen) : m_prevScreen(std::move(prevScreen)) {}

void CallDetailScreen::onCallInfoUpdated(const std::shared_ptr<screens::callInfo>& call, ScreenManager& controller) {
  if (m_prevScreen) m_prevScreen->onCallInfoUpdated(call, controller);
  controller.updateScreen();
}

void CallDetailScreen::onLeftmenu(const Text&, ScreenManager&) {
  if (m_prevScreen) CallListScreen::callBack(m_prevScreen->sortedCallIDs(), m_prevScreen->currentCall());
}

void CallDetailScreen::onYes(const Text& key, ScreenManager& controller) { onLeftmenu(key, controller); }

void CallDetailScreen::onUp(const Text&, ScreenManager& controller) {
  if (m_prevScreen) m_prevScreen->scrollUp();
  controller.updateScreen();
}

void CallDetailScreen::onDown(const Text&, ScreenManager& controller) {
  if (m_prevScreen) m_prevScreen->scrollDown();
  controller.updateScreen();
}

graphics::Image CallDetailScreen::getComposedImage() {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  const int32_t cursor = m_prevScreen ? m_prevScreen->currentCall() : 0;
  const graphics::TextRun number = createMarkedItem(positionNumber(cursor + 1));
  canvas.drawText(number, graphics::Point{0, 48});
  const auto call = m_prevScreen ? CallListScreen::callUnder(m_prevScreen->sortedCallIDs(), cursor) : nullptr;
  if (!call) {
    canvas.drawText(createUserName(resources::localizedString("IDS_KITE2_NOINFO")), {0, 32, 96, 16});
    canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
    return image;
  }
  const float w = number.size().width;
  canvas.drawText(createItem(call->partnerName().value_or("")), {w, 48, kScreenWidth - w, 16});
  canvas.drawText(createUserName(call->partnerHandle().value_or("")), {0, 32, 96, 16});
  // A time stamp that cannot be shown as a local date leaves the row empty.
  std::string date;
  if (const auto local = localTimeOfTimestamp(call->timestamp())) {
    char text[32];
    if (std::strftime(text, sizeof text, kDateFormat, &*local) > 0) date = text;
  }
  canvas.drawText(createTime(date), {0, 16, 96, 16});
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_CALL")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
  return image;
}

}  // namespace screens
