#include "controlcenter/screens/CallFailedScreen.h"

#include "controlcenter/screens/ScreenDrawing.h"
#include "controlcenter/screens/resources.h"

namespace screens {

graphics::Image CallFailedScreen::getComposedImage() {
  // The word for failure goes over the lower half of the name's two rows.
  graphics::Image image = createEmptyScreen();
  graphics::Canvas canvas(image);
  drawCallName(canvas, failedCallDisplayName(*m_callInfo), kBody);
  canvas.drawText(createTitle(resources::localizedString("IDS_KITE2_FAILED")), kNextRow);
  return image;
}

}  // namespace screens
