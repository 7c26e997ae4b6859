// A control center on the virtual clock, attached to a scripted Skype client.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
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
