#include "controlcenter/screens/SkypeOutScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"

namespace screens {

SkypeOutScreen::SkypeOutScreen(const Text& number) {
  m_numbers.reserve(kMaxLength);
  if (number) m_numbers.push_back(*number);
}

std::string SkypeOutScreen::number() const {
  std::string joined;
  for (const std::string& part : m_numbers) joined += part;
  return joined;
}

// The screen stays: the call screens that follow clear it.
void SkypeOutScreen::dial() { SkypeController::getInstance()->callFor(number()); }

void SkypeOutScreen::onLeftmenu(const Text&, ScreenManager&) { dial(); }
void SkypeOutScreen::onYes(const Text&, ScreenManager&) { dial(); }

void SkypeOutScreen::onRightmenu(const Text&, ScreenManager& controller) {
  if (m_numbers.size() > 1) {
    m_numbers.pop_back();
    controller.updateScreen();
  } else {
    controller.removeMe(this);
  }
}

void SkypeOutScreen::append(const Text& key, ScreenManager& controller) {
  if (!key || m_numbers.size() >= kMaxLength) return;
  m_numbers.push_back(*key);
  controller.updateScreen();
}

// "+" counts against the length like any other key.
void SkypeOutScreen::onOut(const Text&, ScreenManager& controller) { append("+", controller); }
void SkypeOutScreen::onDigit(const Text& key, ScreenManager& controller) { append(key, controller); }
void SkypeOutScreen::onAsterisk(const Text& key, ScreenManager& controller) { append(key, controller); }
void SkypeOutScreen::onSharp(const Text& key, ScreenManager& controller) { append(key, controller); }

graphics::Image SkypeOutScreen::getComposedImage() {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createLeftHint(resources::localizedString("IDS_KITE2_CALL")), kHintRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_CLEAR")), kHintRow);
  // A long number wraps onto a second line within the three upper rows.
  if (!m_numbers.empty()) canvas.drawText(createDialedNumbers(number()), {0, 16, 96, 48});
  return image;
}

}  // namespace screens
