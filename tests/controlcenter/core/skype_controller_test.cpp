#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/scripting/Scripting.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/controlcenter/core/ControlCenterFixture.h"

using namespace kro;
using foundation::seconds;
using kavro::test::Texts;

class SkypeControllerTest : public kavro::test::ControlCenterFixture {
 protected:
  void SetUp() override {
    ControlCenterFixture::SetUp();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const char* name : {"SkypeConnected", "SkypeDisconnected", "SkypeAudioInDeviceChanged",
                             "SkypeAudioOutDeviceChanged"}) {
      center.addObserver(this, name, [this](const foundation::Notification& n) { posted.push_back(n.name); });
    }
  }
  void TearDown() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
  Texts posted;
};

TEST_F(SkypeControllerTest, AttachAsksForStateThenPollsEveryTwoSeconds) {
  start();
  EXPECT_EQ(posted, Texts{"SkypeConnected"});
  EXPECT_EQ(skype->texts(), (Texts{"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE", "SEARCH FRIENDS"}));

  skype->clear();
  loop.runFor(seconds(4.05));
  const auto commands = skype->commands();
  ASSERT_EQ(commands.size(), 6u);
  const Texts poll = {"GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE"};
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i].text, poll[i % 3]);
  EXPECT_EQ(commands[3].at - commands[0].at, seconds(2.0));
  EXPECT_TRUE(screens::SkypeController::getInstance()->isAttached());  // its load ran meanwhile
}

TEST_F(SkypeControllerTest, UserListIsProbedFourQueriesPerUserTwentyMillisecondsApart) {
  skype->reply("SEARCH FRIENDS", "USERS alice, bob");
  start();
  loop.runFor(seconds(0.5));
  const auto commands = skype->commands();
  Texts probes;
  std::vector<foundation::Clock::time_point> times;
  for (const auto& c : commands) {
    if (c.text.rfind("GET USER ", 0) == 0) {
      probes.push_back(c.text);
      times.push_back(c.at);
    }
  }
  EXPECT_EQ(probes, (Texts{"GET USER alice HANDLE", "GET USER alice FULLNAME", "GET USER alice DISPLAYNAME",
                           "GET USER alice ONLINESTATUS", "GET USER bob HANDLE", "GET USER bob FULLNAME",
                           "GET USER bob DISPLAYNAME", "GET USER bob ONLINESTATUS"}));
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], seconds(0.020));
}

TEST_F(SkypeControllerTest, SkypeIsKeptOnTheVirtualDevices) {
  sim::HostDescription host = sim::HostDescription::builtInDefault();
  host.devices[0].uid = "vmic:1";
  host.devices[1].uid = "vspk:1";
  sim::SimAudioHost::install(host);
  start();
  skype->notify("AUDIO_OUT vspk:1");
  loop.runUntilIdle();
  skype->clear();
  skype->notify("AUDIO_IN Built-in Microphone");
  skype->notify("AUDIO_IN Built-in Microphone");
  loop.runUntilIdle();
  EXPECT_EQ(skype->texts(), Texts{"SET AUDIO_IN vmic:1"});
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeAudioOutDeviceChanged", "SkypeAudioInDeviceChanged"}));
  EXPECT_EQ(skypeController->audioInDeviceUID(), "Built-in Microphone");
}

TEST_F(SkypeControllerTest, SkypeIsLeftAloneWithoutVirtualDevices) {
  sim::HostDescription host = sim::HostDescription::builtInDefault();
  host.devices.erase(host.devices.begin(), host.devices.begin() + 2);  // the two virtual devices
  sim::SimAudioHost::install(host);
  start();
  skype->notify("AUDIO_IN Built-in Microphone");
  skype->notify("AUDIO_OUT Built-in Output");
  loop.runFor(seconds(2.5));
  for (const auto& text : skype->texts()) EXPECT_EQ(text.rfind("SET ", 0), std::string::npos) << text;
}

TEST_F(SkypeControllerTest, InterpretsMirroredState) {
  start();
  struct Case {
    std::string text;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"SKYPEVERSION 2.8.0.1", [&] { return skypeController->skypeVersion() == Texts{"2", "8", "0", "1"}; }},
      {"MUTE ON", [&] { return skypeController->isSkypeMute(); }},
      {"MUTE OFF", [&] { return !skypeController->isSkypeMute(); }},
      {"CURRENTUSERHANDLE echo123", [&] { return skypeController->currentUserHandle() == "echo123"; }},
      {"CURRENTUSERHANDLE ", [&] { return skypeController->currentUserHandle().empty(); }},
      {"USERSTATUS AWAY", [&] { return skypeController->currentUserStatus() == "AWAY"; }},
      {"USER alice FULLNAME Alice Smith", [&] { return skypeController->userList().back() == "USER alice FULLNAME Alice Smith"; }},
  };
  for (const auto& c : cases) {
    skypeController->processIncomingMessage(c.text);
    EXPECT_TRUE(c.holds()) << c.text;
  }
  EXPECT_EQ(screens::SkypeController::getInstance()->receivedTexts().back(), "USER alice FULLNAME Alice Smith");
}

TEST_F(SkypeControllerTest, StatusCycleAndKeys) {
  start();
  struct Case {
    std::optional<std::string> status;
    std::string sent;
  };
  for (const Case& c : {Case{std::nullopt, "SET USERSTATUS ONLINE"}, Case{"AWAY", "SET USERSTATUS NA"},
                        Case{"INVISIBLE", "SET USERSTATUS ONLINE"}, Case{"OFFLINE", "SET USERSTATUS ONLINE"}}) {
    if (c.status) skypeController->processIncomingMessage("USERSTATUS " + *c.status);
    skype->clear();
    EXPECT_TRUE(skypeController->switchStatus());
    EXPECT_EQ(skype->texts(), Texts{c.sent});
  }

  skype->clear();
  skypeController->hideSkype();  // no version known yet
  skypeController->sendVKey(127);
  skypeController->sendVKey(24);
  skypeController->sendVKey(23);
  skypeController->processIncomingMessage("SKYPEVERSION 2.8.0.1");
  skypeController->activateSkype();
  EXPECT_EQ(skype->texts(), (Texts{"HIDE", "BTN_RELEASED YES", "BTN_RELEASED 5", "FOCUS"}));

  // The client version whose key presses go through scripts.
  skypeController->processIncomingMessage("SKYPEVERSION 5.0.0.7994");
  skype->clear();
  skypeController->sendVKey(127);  // no incoming call rings: nothing
  EXPECT_TRUE(skype->texts().empty());
}

TEST_F(SkypeControllerTest, SkypeGoingAwayAndComingBack) {
  start();
  skype->setAvailable(false);
  loop.runUntilIdle();
  EXPECT_FALSE(skypeController->isAvailable());
  EXPECT_FALSE(screens::SkypeController::getInstance()->isAttached());
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeDisconnected"}));

  skype->clear();
  skype->setAvailable(true);
  loop.runFor(seconds(0.1));
  EXPECT_TRUE(skypeController->isAvailable());
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeDisconnected", "SkypeConnected"}));
  EXPECT_EQ(skype->texts().front(), "GET SKYPEVERSION");
}

TEST_F(SkypeControllerTest, SendsFindingSkypeGoneDetachOnce) {
  start();
  skype->setAvailableQuietly(false);
  skypeController->sendMessage("GET MUTE");
  EXPECT_FALSE(skypeController->sendMessageSync("GET MUTE"));
  loop.runUntilIdle();
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeDisconnected"}));
}

TEST_F(SkypeControllerTest, LoggedOutStaysDetachedUntilSkypeRestarts) {
  start();
  skypeController->processIncomingMessage("CONNSTATUS LOGGEDOUT");
  skype->clear();
  loop.runFor(seconds(3));
  EXPECT_TRUE(skype->texts().empty());
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeDisconnected"}));
}
