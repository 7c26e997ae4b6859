// A control center on the virtual clock, attached to a scripted Skype client.
#pragma once


#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/controlcenter/core/ScriptedSkype.h"

namespace kavro::test {

using Texts = std::vector<std::string>;

class ControlCenterFixture : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    skypeapi::SkypeAPI::setTransport(skype);
    // These tests watch the connection's own traffic; the screens' data model, which loads
    // and asks on every attach, has tests of its own and stays silent here.
    screens::SkypeController::getInstance()->setCommandSender([](const std::string&) -> screens::Text { return std::nullopt; });
  }
  // Starts the control center and lets it attach; the attach traffic is then forgotten.
  void start() {
    controller = kro::KROControlCenter::create();
    loop.runFor(foundation::seconds(0.1));
    skypeController = controller->skypeController();
    ASSERT_TRUE(skypeController->isAvailable());
  }

  foundation::RunLoop& loop = foundation::RunLoop::main();
  std::shared_ptr<ScriptedSkype> skype = std::make_shared<ScriptedSkype>();
  std::shared_ptr<kro::KROControlCenter> controller;
  kro::KROSkypeController* skypeController = nullptr;
};

}  // namespace kavro::test
