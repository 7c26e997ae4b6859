#include "controlcenter/screens/CallFinishedScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/resources.h"

namespace screens {

void CallFinishedScreen::onRightmenu(const Text&, ScreenManager& controller) { backAction(controller); }

graphics::Image CallFinishedScreen::getComposedImage() {
  // The partner is not named: the notice is about the line, not the person.
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  canvas.drawText(createTitle(resources::localizedString("IDS_KITE2_LASTCALL")), kCurrentRow);
  canvas.drawText(createTitle(durationText(m_callInfo->duration())), kNextRow);
  canvas.drawText(createRightHint(resources::localizedString("IDS_KITE2_END")), kHintRow);
  return image;
}

}  // namespace screens
