// A call in progress.
#pragma once

#include "controlcenter/screens/CallScreen.h"

namespace screens {

class CallInProgressScreen : public RecorderAwareCallScreen {
 public:
  CallInProgressScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&)
      : RecorderAwareCallScreen(std::move(call)) {}
};

}  // namespace screens
