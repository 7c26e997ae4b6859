#include "controlcenter/screens/IdleScreen.h"

#include <chrono>
#include <ctime>

#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/MenuScreen.h"
#include "controlcenter/screens/PcModeScreen.h"
#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/contactInfo.h"
#include "controlcenter/screens/resources.h"

namespace screens {

IdleScreen::IdleScreen(ScreenManager& controller) : m_screenManager(controller.weak_from_this()) {
  // The timer refers to the screen, not the other way round: the destructor stops it.
  m_timer = foundation::Timer::scheduled(foundation::seconds(kRefreshSeconds), true,
                                         [this](foundation::Timer&) { updateTime(); });
}

IdleScreen::~IdleScreen() { m_timer->invalidate(); }

void IdleScreen::updateTime() {
  const std::shared_ptr<ScreenManager> manager = m_screenManager.lock();
  if (!manager || manager->screenStack().empty() || manager->screenStack().back().get() != this) return;
  manager->updateScreen();
}

void IdleScreen::onContactInfoUpdated(const std::shared_ptr<contactInfo>&, ScreenManager& controller) {
  controller.updateScreen();
}

void IdleScreen::onLeftmenu(const Text&, ScreenManager& controller) {
  controller.pushScreen(std::make_shared<MenuScreen>());
}

void IdleScreen::onRightmenu(const Text&, ScreenManager& controller) {
  controller.pushScreen(std::make_shared<CallListScreen>(CallListScreen::kDialed));
}

void IdleScreen::onYes(const Text&, ScreenManager&) {
  SkypeController* skype = SkypeController::getInstance();
  skype->sendSkypeCommand("FOCUS");
  skype->sendSkypeCommand("BTN_RELEASED YES");
}

void IdleScreen::openContactList(ScreenManager& controller) {
  controller.pushScreen(std::make_shared<ContactListScreen>(ContactListScreen::kAllContacts));
}
void IdleScreen::onUp(const Text&, ScreenManager& controller) { openContactList(controller); }
void IdleScreen::onDown(const Text&, ScreenManager& controller) { openContactList(controller); }
void IdleScreen::onList(const Text&, ScreenManager& controller) { openContactList(controller); }

void IdleScreen::onSkype(const Text&, ScreenManager& controller) {
  SkypeController::getInstance()->sendSkypeCommand("FOCUS");
  controller.pushScreen(std::make_shared<PcModeScreen>());
}

graphics::Image IdleScreen::getComposedImage() {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  // Ring style 0 is silence; -1 (no handset) shows silence too.
  SkypeController* skype = SkypeController::getInstance();
  const std::shared_ptr<ScreenManager> manager = m_screenManager.lock();
  const auto ringer = manager && manager->getRingStyle() > 0 ? resources::ringonIcon() : resources::ringoffIcon();
  const float ringerWidth = ringer ? static_cast<float>(ringer->width()) : 0;
  if (ringer) canvas.drawImage(*ringer, {0, 48});
  if (!skype->voicemails().empty())
    if (const auto voicemail = resources::voicemailIcon()) canvas.drawImage(*voicemail, {ringerWidth, 48});
  const std::time_t now = std::chrono::system_clock::to_time_t(foundation::Clock::wallNow());
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M", &local);
  // The time comes after the icons: right-aligned in the same row, it leaves them the left.
  canvas.drawText(createTime(time), kTitleRow);
  const std::shared_ptr<contactInfo> user = skype->currentUser();
  canvas.drawText(createBoundedText(user ? user->canocalName() : std::string(), screenFont("Courier", 14),
                                    screenFont("Apple LiGothic", 16), graphics::Colour::black,
                                    graphics::Colour::white, graphics::Alignment::centred, 16),
                  {0, 24, 96, 16});
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_MENU")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_DIALED")), kHintRow);
  return image;
}

}  // namespace screens
