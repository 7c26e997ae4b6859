#include "controlcenter/screens/CallRoutingScreen.h"

#include "controlcenter/screens/resources.h"

namespace screens {

void CallRoutingScreen::onRightmenu(const Text&, ScreenManager&) { endCall(); }
void CallRoutingScreen::onNo(const Text&, ScreenManager&) { endCall(); }

graphics::Image CallRoutingScreen::getComposedImage() {
  CallScreenLayout layout;
  layout.leftHint = "";
  layout.rightHint = resources::localizedString("IDS_KITE2_END");
  // Only outgoing calls are routed; anything else shows just the way out.
  if (isOutgoingCall(m_callInfo->type())) {
    layout.stateLine = resources::localizedString("IDS_KITE2_CONNECTING");
    placeCallName(layout, *m_callInfo);
  }
  return composeCallScreen(*m_callInfo, layout);
}

}  // namespace screens
