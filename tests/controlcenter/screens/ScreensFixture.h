// Shared by the screen tests: a recording handset, the virtual clock, the bundle data of the
// source tree in English, and the Skype and recorder channels captured instead of sent.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/screens/RecorderController.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/SkypeController.h"
#include "controlcenter/screens/resources.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Png.h"
#include "platform/graphics/TextArt.h"
#include "tests/controlcenter/screens/FakeScreenDevice.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/TestEnvironment.h"

namespace screens::test {

using Texts = std::vector<std::string>;

inline void useLanguage(const std::string& language) {
  foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value(language)}),
                                             foundation::Preferences::kGlobalDomain);
}

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    useLanguage("en");
    resources::setBundle(foundation::Bundle(KAVRO_SCREENS_RESOURCES));
    SkypeController::getInstance()->setCommandSender([this](const std::string& command) -> Text {
      skypeCommands.push_back(command);
      auto reply = skypeReplies.find(command);
      if (reply == skypeReplies.end()) return std::nullopt;
      return reply->second;
    });
    recorderRemote.setCommandChannel([this](const std::string& text) { recorderCommands.push_back(text); });
    RecorderController::setRemote(&recorderRemote);
  }

  // A manager with a device, as the handset sets it up.
  std::shared_ptr<ScreenManager> makeManager() {
    auto manager = ScreenManager::initWithDefaults();
    manager->setDevice(device);
    return manager;
  }

  // A manager with a device, registered with the data model, showing the idle screen.
  std::shared_ptr<ScreenManager> makeRegisteredManager() {
    auto manager = makeManager();
    SkypeController::getInstance()->setScreenManager(manager);
    manager->onSkypeConnected();
    return manager;
  }

  void runFor(double seconds) { loop.runFor(foundation::seconds(seconds)); }

  // Skype answering later, as over the bus: the commands wait until skypeAnswers() answers them.
  void answerLater() {
    SkypeController::getInstance()->setCommandSender(
        [this](const std::string& command, const SkypeController::ReplyHandler& then) {
          skypeCommands.push_back(command);
          waitingCommands.emplace_back(command, then);
        });
  }
  // Answers the waiting commands in the order they were sent, and those the answers lead to, each
  // from skypeReplies as it stands then (after skypeActs has seen it); stops before the first
  // command that `until` holds for.
  void skypeAnswers(const std::function<bool(const std::string& command)>& until = {}) {
    while (!waitingCommands.empty() && !(until && until(waitingCommands.front().first))) {
      auto [command, then] = std::move(waitingCommands.front());
      waitingCommands.pop_front();
      if (skypeActs) skypeActs(command);
      const auto reply = skypeReplies.find(command);
      then(reply == skypeReplies.end() ? Text() : Text(reply->second));
    }
  }

  foundation::RunLoop& loop = foundation::RunLoop::main();
  std::shared_ptr<FakeScreenDevice> device = std::make_shared<FakeScreenDevice>();
  std::map<std::string, std::string> skypeReplies;
  Texts skypeCommands;
  std::deque<std::pair<std::string, SkypeController::ReplyHandler>> waitingCommands;  // answerLater()
  std::function<void(const std::string& command)> skypeActs;  // what Skype does on a command
  Texts recorderCommands;
  kro::KRORecorderController recorderRemote;
};

// Records as Skype reports them, for filing with the data model.
inline std::shared_ptr<contactInfo> makeContact(const std::string& handle, const std::string& name, int32_t status,
                                                int32_t buddy = 3) {
  auto contact = std::make_shared<contactInfo>();
  contact->setHandle(handle);
  contact->setDispName(name);
  contact->setStatus(status);
  contact->setBuddyStatus(buddy);
  return contact;
}

struct CallRecord {
  std::string id;
  int32_t type = 2;     // incoming peer-to-peer
  int32_t status = 7;   // finished
  std::string handle = "alice";
  std::string name = "Alice";
  std::string timestamp = "1700000000";
  bool seen = true;
};

inline std::shared_ptr<callInfo> makeCallRecord(const CallRecord& r) {
  auto call = std::make_shared<callInfo>();
  call->setCallID(r.id);
  call->setType(r.type);
  call->setStatus(r.status);
  call->setPartnerHandle(r.handle);
  call->setPartnerName(r.name);
  call->setTimestamp(r.timestamp);
  call->setSeen(r.seen);
  call->setConfID("0");
  return call;
}

// The class of every screen on the stack, bottom first.
template <class... Screens>
bool stackIs(const ScreenManager& manager) {
  const auto& stack = manager.screenStack();
  if (stack.size() != sizeof...(Screens)) return false;
  size_t i = 0;
  return (isExactly<Screens>(*stack[i++]) && ...);
}

// Compares a picture with its golden PNG; KAVRO_UPDATE_GOLDEN=1 writes the PNG instead.
inline void expectGolden(const graphics::Image& image, const std::string& name) {
  kavro::test::expectGoldenPicture(image, KAVRO_SCREENS_GOLDEN, name);
}

}  // namespace screens::test
