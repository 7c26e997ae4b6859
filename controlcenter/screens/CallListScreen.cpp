#include "controlcenter/screens/CallListScreen.h"

#include <algorithm>

#include "controlcenter/screens/CallDetailScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

namespace {

const char* titleKey(int32_t listType) {
  switch (listType) {
    case CallListScreen::kMissed: return "IDS_KITE2_MISSEDCALL";
    case CallListScreen::kReceived: return "IDS_KITE2_RECEIVEDCALL";
    default: return "IDS_KITE2_DIALEDCALL";
  }
}

}  // namespace

CallListScreen::CallListScreen(int32_t listType) : m_currentListType(listType) { switchList(); }

void CallListScreen::switchList() {
  SkypeController* model = SkypeController::getInstance();
  std::vector<std::string> ids;
  switch (m_currentListType) {
    case kDialed: ids = model->sortedDialedCallIDs(); break;
    case kMissed: ids = model->sortedMissedCallIDs(); break;
    case kReceived: ids = model->sortedReceivedCallIDs(); break;
    default: break;
  }
  if (ids.size() > kMaxCalls) ids.resize(kMaxCalls);
  m_sortedCallIDs = std::move(ids);
}

void CallListScreen::scrollUp() {
  m_currentCallIndex = dataListUp(m_currentCallIndex, static_cast<int>(m_sortedCallIDs.size()));
}

void CallListScreen::scrollDown() {
  m_currentCallIndex = dataListDown(m_currentCallIndex, static_cast<int>(m_sortedCallIDs.size()));
}

void CallListScreen::onCallInfoUpdated(const std::shared_ptr<screens::callInfo>&, ScreenManager& controller) {
  const std::optional<std::string> shown = entryUnder(m_sortedCallIDs, m_currentCallIndex);
  switchList();
  m_currentCallIndex = reanchoredCursor(m_currentCallIndex, shown, m_sortedCallIDs);
  controller.updateScreen();
}

std::shared_ptr<screens::callInfo> CallListScreen::callUnder(const std::vector<std::string>& ids, int32_t cursor) {
  const std::optional<std::string> id = entryUnder(ids, cursor);
  return id ? SkypeController::getInstance()->knownCall(*id) : nullptr;
}

void CallListScreen::callBack(const std::vector<std::string>& ids, int32_t cursor) {
  const auto call = callUnder(ids, cursor);
  if (!call) return;
  if (const Text handle = call->partnerHandle()) SkypeController::getInstance()->callFor(*handle);
}

void CallListScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  if (!callUnder(m_sortedCallIDs, m_currentCallIndex)) return;
  controller.pushScreen(std::make_shared<CallDetailScreen>(shared_from_this()));
}

void CallListScreen::onYes(const Text&, ScreenManager&) { callBack(m_sortedCallIDs, m_currentCallIndex); }

void CallListScreen::onUp(const Text&, ScreenManager& controller) {
  scrollUp();
  controller.updateScreen();
}

void CallListScreen::onDown(const Text&, ScreenManager& controller) {
  scrollDown();
  controller.updateScreen();
}

graphics::Image CallListScreen::getComposedImage() {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createTitle(resources::localizedString(titleKey(m_currentListType))), kTitleRow);
  const auto call = callUnder(m_sortedCallIDs, m_currentCallIndex);
  if (!call) {
    canvas.drawText(createUserName(resources::localizedString("IDS_KITE2_NOINFO")), kBody);
    canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
    return image;
  }
  const graphics::TextRun number = createMarkedItem(positionNumber(m_currentCallIndex + 1));
  canvas.drawText(number, graphics::Point{0, 32});
  // The partner's status; a partner that is no contact (a number, a stranger) shows as offline.
  const Text handle = call->partnerHandle();
  const auto contact = handle ? SkypeController::getInstance()->knownContact(*handle) : nullptr;
  const auto icon = contactStatusIcon(contact ? contact->status() : 4);
  float w = number.size().width;
  if (icon) {
    canvas.drawImage(*icon, {0, 16});
    w = std::max(w, static_cast<float>(icon->width()));
  }
  canvas.drawText(createItem(call->partnerName().value_or("")), {w, 16, kScreenWidth - w, 32});
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_DETAIL")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_BACK")), kHintRow);
  // The call has been shown: Skype counts it as seen.
  if (const Text id = call->callID()) SkypeController::getInstance()->sendSkypeCommand("SET CALL " + *id + " SEEN TRUE");
  return image;
}

}  // namespace screens
