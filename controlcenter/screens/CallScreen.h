// What the call screens share: the call record they show, kept from creation. The manager
// that creates them is not kept.
#pragma once

#include <memory>

#include "controlcenter/screens/Screenable.h"
#include "controlcenter/screens/callInfo.h"

namespace screens {

class CallScreen : public Screenable {
 public:
  std::shared_ptr<screens::callInfo> callInfo() const override { return m_callInfo; }
  // Drawn by each call screen's own work; until then the screen is blank.
  graphics::Image getComposedImage() override;

 protected:
  explicit CallScreen(std::shared_ptr<screens::callInfo> call) : m_callInfo(std::move(call)) {}

  std::shared_ptr<screens::callInfo> m_callInfo;
};

// The call screens that also show the recorder's state on their soft keys.
class RecorderAwareCallScreen : public CallScreen {
 public:
  void setRecorderStatus(bool recorderExists, int32_t status) override;
  bool recorderExists() const { return m_recorderExist; }
  int32_t recorderStatus() const { return m_recorderStatus; }

 protected:
  // Reads the recorder's state once, at creation.
  explicit RecorderAwareCallScreen(std::shared_ptr<screens::callInfo> call);

  bool m_recorderExist = false;
  int32_t m_recorderStatus = 0;
};

// A call being connected (status ROUTING).
class CallRoutingScreen : public CallScreen {
 public:
  CallRoutingScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&) : CallScreen(std::move(call)) {}
};

// A call ringing, incoming or outgoing.
class CallRingingScreen : public CallScreen {
 public:
  CallRingingScreen(std::shared_ptr<screens::callInfo> call, ScreenManager&) : CallScreen(std::move(call)) {}
};

}  // namespace screens
