#include "controlcenter/screens/VolumeScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/resources.h"

namespace screens {

namespace {

// The band edges 1/6, 1/3, 2/3 and 5/6 are compared in double precision, the middle one in
// single precision, so that volumes stored as floats fall where they always have.
int band(float volume) {
  const double v = volume;
  if (volume == 0.0f) return 0;
  if (v < 1.0 / 6) return 1;
  if (v < 1.0 / 3) return 2;
  if (volume < 0.5f) return 3;
  if (v < 2.0 / 3) return 4;
  if (v < 5.0 / 6) return 5;
  return 6;
}

float middleOfBand(int band) { return band <= 0 ? 0.0f : band >= 7 ? 1.0f : static_cast<float>((2 * band - 1) / 12.0); }

}  // namespace

// Without a handset the manager answers -1: that, and anything else below 0, counts as 0.
VolumeScreen::VolumeScreen(ScreenManager& controller) : m_currentVolume(controller.getVolume()) {
  if (!(m_currentVolume >= 0.0f)) m_currentVolume = 0.0f;
  scheduleClose(controller);
}

VolumeScreen::~VolumeScreen() {
  if (m_timer) m_timer->invalidate();
}

int VolumeScreen::barsFor(float volume) { return band(volume); }

float VolumeScreen::stepUp(float volume) { return middleOfBand(band(volume) + 1); }

float VolumeScreen::stepDown(float volume) {
  const int b = band(volume);
  return b <= 1 ? 0.0f : middleOfBand(b - 1);
}

void VolumeScreen::scheduleClose(ScreenManager& controller) {
  if (m_timer) m_timer->invalidate();
  m_timer = foundation::Timer::scheduled(foundation::seconds(kCloseSeconds), false,
                                         [this, manager = controller.weak_from_this()](foundation::Timer&) {
                                           if (auto m = manager.lock()) m->removeMe(this);
                                         });
}

void VolumeScreen::setVolume(float volume, ScreenManager& controller) {
  m_currentVolume = volume;
  controller.setVolume(volume);
  controller.updateScreen();
}

void VolumeScreen::onVolumeUp(const Text&, ScreenManager& controller) {
  setVolume(stepUp(m_currentVolume), controller);
  scheduleClose(controller);
}

void VolumeScreen::onVolumeDown(const Text&, ScreenManager& controller) {
  setVolume(stepDown(m_currentVolume), controller);
  scheduleClose(controller);
}

void VolumeScreen::onMute(const Text&, ScreenManager& controller) { setVolume(0.0f, controller); }

graphics::Image VolumeScreen::getComposedImage() {
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  const int filled = barsFor(m_currentVolume);
  for (int i = 0; i < 6; ++i) {
    const graphics::Rect bar{static_cast<float>((6 - i) * 48.0 / 7), static_cast<float>(1.28 + 6.4 * (i + 1)),
                             static_cast<float>((i + 1) * 96.0 / 7), 3.84f};
    if (i < filled)
      canvas.fillRect(bar, graphics::Colour::black);
    else
      canvas.outlineRect(bar, graphics::Colour::black);
  }
  canvas.drawText(createTitle(resources::localizedString("IDS_KITE2_VOLUME")), {0, 44.8f, 96, 16});
  return image;
}

}  // namespace screens
