// A call on hold, here or at the far end.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallOnHoldScreen : public RecorderAwareCallScreen {
 public:
  CallOnHoldScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&)
      : RecorderAwareCallScreen(std::move(call)) {}
};

}  // namespace screens
