#include "controlcenter/screens/CallScreen.h"

#include <cstdio>

#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

bool isIncomingCall(int32_t type) { return type == 0 || type == 2; }
bool isOutgoingCall(int32_t type) { return type == 1 || type == 3; }
bool isTelephoneCall(int32_t type) { return type == 0 || type == 1; }

std::string partnerNameOf(const callInfo& call) {
  if (Text name = call.partnerName()) return *name;
  return call.partnerHandle().value_or("");
}

namespace {

std::string conferenceText() { return resources::localizedString("IDS_KITE2_CONFERENCE"); }

// Incoming calls, and calls of no known direction, know their conference by their partners.
std::string nameByParticipants(const callInfo& call) {
  return call.participantsCount() > 1 ? conferenceText() : partnerNameOf(call);
}

}  // namespace

std::string callDisplayName(const callInfo& call) {
  if (!isOutgoingCall(call.type())) return nameByParticipants(call);
  if (call.confID() == "0") return partnerNameOf(call);
  const auto related = SkypeController::getInstance()->relatedConfCalls(call);
  return related && related->size() > 1 ? conferenceText() : partnerNameOf(call);
}

std::string failedCallDisplayName(const callInfo& call) {
  if (!isOutgoingCall(call.type())) return nameByParticipants(call);
  return call.confID() == "0" ? partnerNameOf(call) : conferenceText();
}

std::string durationText(int32_t seconds) {
  char text[32];
  if (seconds <= 3600)
    std::snprintf(text, sizeof text, "%.2d:%.2d", seconds / 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

void drawCallName(graphics::Canvas& canvas, const std::string& name, const graphics::Rect& area) {
  canvas.drawText(createBoundedText(name, screenFont("Courier", 12), screenFont("Apple LiGothic", 12),
                                    graphics::Colour::black, graphics::Colour::white, graphics::Alignment::centred,
                                    32),
                  area);
}

void drawBalanceRow(graphics::Canvas& canvas) {
  SkypeController* skype = SkypeController::getInstance();
  char amount[64];
  std::snprintf(amount, sizeof amount, "%.2f", skype->PSTNBalance());
  const graphics::TextRun text = createTitle(amount);
  const std::optional<graphics::Image> icon = resources::currencyIcon(skype->PSTNBalanceCurrency());
  if (!icon) {
    canvas.drawText(text, kTitleRow);
    return;
  }
  const float iconWidth = static_cast<float>(icon->width());
  const float x = (kScreenWidth - (text.size().width + iconWidth)) * 0.5f;
  canvas.drawImage(*icon, {x, kTitleRow.y});
  canvas.drawText(text, graphics::Point{x + iconWidth, kTitleRow.y});
}

graphics::Image composeCallScreen(const callInfo& call, const CallScreenLayout& layout) {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  if (layout.top == CallScreenLayout::Top::nameBlock)
    drawCallName(canvas, callDisplayName(call), {0, 32, 96, 32});
  else if (layout.top == CallScreenLayout::Top::balanceRow)
    drawBalanceRow(canvas);
  if (layout.nameTitle) canvas.drawText(createTitle(*layout.nameTitle), kCurrentRow);
  if (layout.stateLine) canvas.drawText(createTitle(*layout.stateLine), kNextRow);
  if (layout.leftHint) canvas.drawText(createLeftHint(*layout.leftHint), kHintRow);
  if (layout.rightHint) canvas.drawText(createRightHint(*layout.rightHint), kHintRow);
  return image;
}

void placeCallName(CallScreenLayout& layout, const callInfo& call) {
  const int32_t type = call.type();
  if (isTelephoneCall(type)) {
    layout.top = CallScreenLayout::Top::balanceRow;
    layout.nameTitle = callDisplayName(call);
  } else if (type == 2 || type == 3) {
    layout.top = CallScreenLayout::Top::nameBlock;
  }
}

// ------------------------------------------------------------------------------ CallScreen

void CallScreen::leaveAndPassOn(Handler handler, const Text& key, ScreenManager& controller) {
  controller.removeMe(this);  // this screen may be gone from here on
  if (controller.screenStack().empty()) return;
  const std::shared_ptr<Screenable> top = controller.screenStack().back();
  ((*top).*handler)(key, controller);
}

void CallScreen::clearAndPassOn(Handler handler, const Text& key, ScreenManager& controller) {
  controller.clearStaticScreen();
  if (controller.screenStack().empty()) return;
  const std::shared_ptr<Screenable> top = controller.screenStack().back();
  ((*top).*handler)(key, controller);
}

void CallScreen::endCall() const { SkypeController::getInstance()->finishCallWithConference(*m_callInfo); }

// ------------------------------------------------------------------------------ CallNoticeScreen

CallNoticeScreen::CallNoticeScreen(std::shared_ptr<screens::callInfo> call, ScreenManager& controller)
    : CallScreen(std::move(call)) {
  m_timer = foundation::Timer::scheduled(foundation::seconds(kNoticeSeconds), false,
                                         [this, manager = controller.weak_from_this()](foundation::Timer&) {
                                           if (auto m = manager.lock()) m->removeMe(this);
                                         });
}

CallNoticeScreen::~CallNoticeScreen() { m_timer->invalidate(); }

void CallNoticeScreen::onLeftmenu(const Text& key, ScreenManager& c) { passOn(&Screenable::onLeftmenu, key, c); }
void CallNoticeScreen::onRightmenu(const Text& key, ScreenManager& c) { passOn(&Screenable::onRightmenu, key, c); }
void CallNoticeScreen::onYes(const Text& key, ScreenManager& c) { passOn(&Screenable::onYes, key, c); }
void CallNoticeScreen::onNo(const Text& key, ScreenManager& c) { passOn(&Screenable::onNo, key, c); }
void CallNoticeScreen::onUp(const Text& key, ScreenManager& c) { passOn(&Screenable::onUp, key, c); }
void CallNoticeScreen::onDown(const Text& key, ScreenManager& c) { passOn(&Screenable::onDown, key, c); }
void CallNoticeScreen::onSkype(const Text& key, ScreenManager& c) { passOn(&Screenable::onSkype, key, c); }
void CallNoticeScreen::onOut(const Text& key, ScreenManager& c) { passOn(&Screenable::onOut, key, c); }
void CallNoticeScreen::onList(const Text& key, ScreenManager& c) { passOn(&Screenable::onList, key, c); }
void CallNoticeScreen::onDigit(const Text& key, ScreenManager& c) { passOn(&Screenable::onDigit, key, c); }
void CallNoticeScreen::onAsterisk(const Text& key, ScreenManager& c) { passOn(&Screenable::onAsterisk, key, c); }
void CallNoticeScreen::onSharp(const Text& key, ScreenManager& c) { passOn(&Screenable::onSharp, key, c); }

// ------------------------------------------------------------------------------ RecorderAwareCallScreen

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

void RecorderAwareCallScreen::onCallInfoUpdated(const std::shared_ptr<screens::callInfo>& call,
                                                ScreenManager& controller) {
  if (call && call->callID() == m_callInfo->callID()) m_callInfo = call;
  controller.updateScreen();
}

void RecorderAwareCallScreen::onLeftmenu(const Text&, ScreenManager&) {
  switch (m_recorderStatus) {
    case RecorderController::kIdle:
      leftCallAction();
      break;
    case RecorderController::kRecording:
      RecorderController::getInstance()->pause();
      break;
    case RecorderController::kPaused:
      RecorderController::getInstance()->resume();
      break;
    default:
      break;
  }
}

void RecorderAwareCallScreen::onRightmenu(const Text&, ScreenManager&) {
  switch (m_recorderStatus) {
    case RecorderController::kIdle:
      endCall();
      break;
    case RecorderController::kRecording:
    case RecorderController::kPaused:
      RecorderController::getInstance()->stop();
      break;
    default:
      break;
  }
}

void RecorderAwareCallScreen::onRecord(const Text&, ScreenManager&) {
  RecorderController* recorder = RecorderController::getInstance();
  if (!recorder->isRecorderExists()) {
    recorder->activateRecorder();
    return;
  }
  switch (recorder->recorderStatus()) {
    case RecorderController::kIdle:
      recorder->record();
      break;
    case RecorderController::kRecording:
      recorder->pause();
      break;
    case RecorderController::kPaused:
      recorder->resume();
      break;
    default:
      break;
  }
}

}  // namespace screens
