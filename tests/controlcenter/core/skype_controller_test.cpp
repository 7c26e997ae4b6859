#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/scripting/Scripting.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/controlcenter/core/ControlCenterFixture.h"

using namespace kro;
using foundation::seconds;
using kavro::test::Texts;

class SkypeControllerTest : public kavro::test::ControlCenterFixture {
 protected:
  // The observers are registered here, before a test calls start(), because "SkypeConnected" is
  // posted during the start and would otherwise be missed. Names are appended in the order they
  // arrive, so the tests can compare whole sequences and notice a duplicate.
  void SetUp() override {
    ControlCenterFixture::SetUp();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const char* name : {"SkypeConnected", "SkypeDisconnected", "SkypeAudioInDeviceChanged",
                             "SkypeAudioOutDeviceChanged"}) {
      center.addObserver(this, name, [this](const foundation::Notification& n) { posted.push_back(n.name); });
    }
  }
  // The handlers capture this fixture and the notification center is shared by the whole process,
  // so they must be gone before the fixture is destroyed.
  void TearDown() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
  Texts posted;
};

TEST_F(SkypeControllerTest, AttachAsksForStateThenPollsEveryTwoSeconds) {
  start();
  EXPECT_EQ(posted, Texts{"SkypeConnected"});
  EXPECT_EQ(skype->texts(), (Texts{"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE", "SEARCH FRIENDS"}));

  skype->clear();
  // Slightly more than two poll periods, which gives two rounds of three commands, six in all. The
  // margin of 0.05 s keeps the second round from falling on the edge of the window.
  loop.runFor(seconds(4.05));
  const auto commands = skype->commands();
  ASSERT_EQ(commands.size(), 6u);
  const Texts poll = {"GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE"};
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i].text, poll[i % 3]);
  // Index 0 and index 3 are the first commands of the two rounds, so their distance is the poll
  // period itself and does not depend on when the window began.
  EXPECT_EQ(commands[3].at - commands[0].at, seconds(2.0));
  EXPECT_TRUE(screens::SkypeController::getInstance()->isAttached());  // its load ran meanwhile
}

TEST_F(SkypeControllerTest, UserListIsProbedFourQueriesPerUserTwentyMillisecondsApart) {
  // The reply has to be in place before start(), since SEARCH FRIENDS goes out during the attach
  // and its answer is what sets off the probes.
  skype->reply("SEARCH FRIENDS", "USERS alice, bob");
  start();
  // Two users with four queries each make eight probes and seven gaps; at 20 ms a gap that is 0.14
  // s, so half a second is ample and still ends before a 2 s poll.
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
  // The spacing is checked as a lower bound: a probe may come later than 20 ms after the one
  // before it, but not sooner.
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], seconds(0.020));
}

TEST_F(SkypeControllerTest, SkypeIsKeptOnTheVirtualDevices) {
  sim::HostDescription host = sim::HostDescription::builtInDefault();
  // The first two devices of the built-in host are the virtual ones. The changed host is installed
  // before start(), so the control center finds these UIDs from the beginning.
  host.devices[0].uid = "vmic:1";
  host.devices[1].uid = "vspk:1";
  sim::SimAudioHost::install(host);
  start();
  // Skype already reports the virtual speaker here, so the output needs no correction; the later
  // expectation can then be about the input alone.
  skype->notify("AUDIO_OUT vspk:1");
  loop.runUntilIdle();
  skype->clear();
  skype->notify("AUDIO_IN Built-in Microphone");
  // The same text twice must count as one change: one SET command goes out and one
  // "SkypeAudioInDeviceChanged" is posted.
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
  // Running past the 2 s poll means that a SET sent from there would be caught too, and not just
  // one sent in answer to the two notices.
  loop.runFor(seconds(2.5));
  for (const auto& text : skype->texts()) EXPECT_EQ(text.rfind("SET ", 0), std::string::npos) << text;
}

TEST_F(SkypeControllerTest, InterpretsMirroredState) {
  start();
  struct Case {
    std::string text;
    std::function<bool()> holds;
  };
  // The cases run in this order on one connection and build on each other: MUTE OFF has a mute to
  // undo, and the empty handle has to clear "echo123". In the last case at() throws if the USER
  // text left no entry for alice, which fails the test.
  const Case cases[] = {
      {"SKYPEVERSION 2.8.0.1", [&] { return skypeController->skypeVersion() == Texts{"2", "8", "0", "1"}; }},
      {"MUTE ON", [&] { return skypeController->isSkypeMute(); }},
      {"MUTE OFF", [&] { return !skypeController->isSkypeMute(); }},
      {"CURRENTUSERHANDLE echo123", [&] { return skypeController->currentUserHandle() == "echo123"; }},
      {"CURRENTUSERHANDLE ", [&] { return skypeController->currentUserHandle().empty(); }},
      {"USERSTATUS AWAY", [&] { return skypeController->currentUserStatus() == "AWAY"; }},
      {"USER alice FULLNAME Alice Smith",
       [&] { return skypeController->userList().at("alice")->fullName() == "Alice Smith"; }},
  };
  for (const auto& c : cases) {
    skypeController->processIncomingMessage(c.text);
    EXPECT_TRUE(c.holds()) << c.text;
  }
  // The data model is handed the same texts as the connection, so its newest entry must be the
  // text of the last case.
  EXPECT_EQ(screens::SkypeController::getInstance()->receivedTexts().back(), "USER alice FULLNAME Alice Smith");
}

TEST_F(SkypeControllerTest, StatusCycleAndKeys) {
  start();
  struct Case {
    std::optional<std::string> status;
    std::string sent;
  };
  // Without a known status the cycle begins at ONLINE. AWAY moves on to NA, INVISIBLE is the end
  // and wraps round to ONLINE, and OFFLINE also leads to ONLINE. The first case must stay first,
  // because the later ones leave a status behind.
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
  // A tenth of a second is far less than the poll period, so the new attach must follow from
  // Skype's return itself. It begins with the version question, as the first attach did.
  loop.runFor(seconds(0.1));
  EXPECT_TRUE(skypeController->isAvailable());
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeDisconnected", "SkypeConnected"}));
  EXPECT_EQ(skype->texts().front(), "GET SKYPEVERSION");
}

TEST_F(SkypeControllerTest, SendsFindingSkypeGoneDetachOnce) {
  start();
  // Skype goes without any notice, so the connection can learn of it only from a send that fails.
  // Both sends below run into this, yet one disconnect is posted.
  skype->setAvailableQuietly(false);
  skypeController->sendMessage("GET MUTE");
  std::vector<std::optional<std::string>> replies;
  skypeController->sendMessageForReply("GET MUTE", [&](const std::optional<std::string>& reply) { replies.push_back(reply); });
  EXPECT_TRUE(replies.empty()) << "the answer never comes before the send returns";
  loop.runUntilIdle();
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeDisconnected"}));
  // The caller still gets exactly one answer, an empty optional, so code waiting for a reply is
  // not left hanging.
  EXPECT_EQ(replies, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(SkypeControllerTest, LoggedOutStaysDetachedUntilSkypeRestarts) {
  start();
  skypeController->processIncomingMessage("CONNSTATUS LOGGEDOUT");
  skype->clear();
  loop.runFor(seconds(3));
  EXPECT_TRUE(skype->texts().empty());
  EXPECT_EQ(posted, (Texts{"SkypeConnected", "SkypeDisconnected"}));
}

// A probe runs on a thread of its own and uses the Skype connection between its queries; quitting
// destroys the connection, so the probe must stop there and nothing may reach the connection later.
TEST_F(SkypeControllerTest, QuittingStopsTheUserProbesBeforeTheConnectionGoes) {
  start();
  skypeController->processIncomingMessage("USERS alice, bob, carol");
  // Three users make twelve queries, 20 ms apart, so 0.03 s stops in the middle of them. The two
  // assertions below make sure of that; with no query sent, or all twelve, the quit would prove
  // nothing.
  loop.runFor(seconds(0.03));
  auto probes = [this] {
    size_t n = 0;
    for (const auto& text : skype->texts()) n += text.rfind("GET USER ", 0) == 0;
    return n;
  };
  const size_t before = probes();
  ASSERT_GT(before, 0u);
  ASSERT_LT(before, 12u);

  controller.reset();
  const size_t atQuit = probes();
  // The remaining queries would need about 0.24 s, so a probe that had survived the quit would
  // show up well within this second.
  foundation::Clock::sleepFor(seconds(1));
  loop.runFor(seconds(0.1));  // replies handed to the main thread before the quit are dropped
  EXPECT_EQ(probes(), atQuit);
  EXPECT_LE(atQuit, before + 1);  // at most the query under way when the quit came
}

// Every script the connection runs, as the Skype client receives it. A text the scripting
// stand-in does not know fails the test by itself (tests/support).
TEST_F(SkypeControllerTest, ScriptsReachTheSkypeClientAsItsActions) {
  using Action = scripting::SkypeAction;
  using Kind = Action::Kind;
  std::vector<Action> actions;
  bool frontMost = true;
  // The handler holds references to locals of this test, which is why it is replaced by an empty
  // one before they go out of scope. Only the front-most query gets a real answer; the other
  // actions return an empty descriptor.
  scripting::setSkypeClientHandler([&](const Action& a) -> std::optional<scripting::Descriptor> {
    actions.push_back(a);
    return a.kind == Kind::IsFrontMost ? scripting::Descriptor::boolean(frontMost) : scripting::Descriptor();
  });
  auto act = [](Kind kind, const char* application = "Skype", int code = 0, char key = 0) {
    Action a{kind, application};
    a.keyCode = code;
    a.keystroke = key;
    return a;
  };
  auto bringForward = [&](const char* application = "Skype") {
    return std::vector<Action>{act(Kind::Reopen, application), act(Kind::Activate, application)};
  };
  // Clears the record before the operation, so the result holds the actions of that one call and
  // nothing from earlier steps.
  auto ran = [&](const std::function<void()>& operation) {
    actions.clear();
    operation();
    return actions;
  };
  start();

  EXPECT_EQ(ran([&] { skypeController->activateSkype(); }), bringForward());  // no version known yet
  EXPECT_TRUE(skypeController->isFrontMost());
  frontMost = false;
  EXPECT_FALSE(skypeController->isFrontMost());
  EXPECT_EQ(actions.back(), act(Kind::IsFrontMost));

  // The client version whose windows and keys are driven by scripts.
  skypeController->processIncomingMessage("SKYPEVERSION 5.0.0.7994");
  EXPECT_EQ(ran([&] { skypeController->hideSkype(); }), std::vector<Action>{act(Kind::CloseWindows)});
  // A key goes to whichever application is in front, so each press must first reopen and activate
  // Skype: three actions per key, in that order.
  for (int code : {18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 125, 126}) {
    auto expected = bringForward();
    expected.push_back(act(Kind::KeyCode, "Skype", code));
    EXPECT_EQ(ran([&] { skypeController->sendVKey(code); }), expected) << code;
  }
  // These three codes are sent as characters and not as key codes, so the expected action keeps
  // key code 0 and carries the character.
  for (const auto& [code, key] : {std::pair{129, '*'}, std::pair{130, '#'}, std::pair{131, '+'}}) {
    auto expected = bringForward();
    expected.push_back(act(Kind::Keystroke, "Skype", 0, key));
    EXPECT_EQ(ran([&] { skypeController->sendVKey(code); }), expected) << code;
  }

  // Not attached: the installed client is brought forward, its regional edition first.
  skypeController->processIncomingMessage("CONNSTATUS LOGGEDOUT");
  // Detached and with no client in the applications folder, there is nothing to bring forward, so
  // no script may run.
  EXPECT_TRUE(ran([&] { skypeController->activateSkype(); }).empty());
  const auto applications = foundation::Paths::applicationsDirectory();
  std::filesystem::create_directories(applications / "Skype.app");
  EXPECT_EQ(ran([&] { skypeController->activateSkype(); }), bringForward());
  // Skype.app is still installed at this point, so the result shows which of the two is preferred
  // and not merely which one exists.
  std::filesystem::create_directories(applications / "Nuvoma-Skype.app");
  EXPECT_EQ(ran([&] { skypeController->activateSkype(); }), bringForward("Nuvoma-Skype"));

  // Without a client to run them the scripts fail, and the front-most query answers NO.
  scripting::setSkypeClientHandler({});
  // Set to true so that a NO can come only from the failed script and not from the answer the
  // handler used to give.
  frontMost = true;
  EXPECT_FALSE(skypeController->isFrontMost());
}

// "SkypeIncomingMessage" tells the handsets of Skype's traffic: an unprompted text once the
// connection and the screens' data model have taken it in, a command just before it goes out,
// never the reply of an asynchronous command, and always on the main thread.
TEST_F(SkypeControllerTest, SkypeIncomingMessageFollowsNotificationsAndPrecedesCommands) {
  start();
  struct Post {
    std::string text;
    bool onMainThread;
    size_t commandsSent;  // what Skype had received when the post arrived
    bool muteKnown;       // Skype's mute as the connection held it then
    std::string modelSaw; // the last text the screens' data model had been given
  };
  std::vector<Post> posts;
  // Registered after start(), so the commands of the attach are not among the posts. The address
  // of posts serves as the observer's key, apart from the fixture's own, and each post records the
  // state at the moment it arrives.
  foundation::NotificationCenter::defaultCenter().addObserver(&posts, "SkypeIncomingMessage",
                                                              [&](const foundation::Notification& n) {
    const auto& model = screens::SkypeController::getInstance()->receivedTexts();
    posts.push_back({std::any_cast<std::string>(n.object), foundation::RunLoop::isMainThread(),
                     skype->commands().size(), skypeController->isSkypeMute(), model.empty() ? "" : model.back()});
  });
  auto texts = [&] {
    Texts out;
    for (const auto& p : posts) out.push_back(p.text);
    return out;
  };

  skype->notify("MUTE ON");
  loop.runUntilIdle();
  ASSERT_EQ(texts(), Texts{"MUTE ON"});
  EXPECT_TRUE(posts[0].muteKnown);
  EXPECT_EQ(posts[0].modelSaw, "MUTE ON");

  // Commands: posted before they reach Skype; their replies are interpreted but not posted.
  skype->reply("GET MUTE", "MUTE OFF");
  skype->reply("GET AUDIO_IN", "AUDIO_IN Built-in Microphone");
  posts.clear();
  // The count before the sends is the yardstick for the order. If it were 5, the first post must
  // see 5, as GET MUTE is not out yet, and the second must see 6, as GET MUTE is out but GET
  // AUDIO_IN is not.
  const size_t sent = skype->commands().size();
  skypeController->sendMessage("GET MUTE");
  std::optional<std::string> returned;
  skypeController->sendMessageForReply("GET AUDIO_IN", [&](const std::optional<std::string>& reply) { returned = reply; });
  loop.runUntilIdle();
  EXPECT_EQ(returned, "AUDIO_IN Built-in Microphone");
  EXPECT_EQ(texts(), (Texts{"GET MUTE", "GET AUDIO_IN"}));
  EXPECT_EQ(posts[0].commandsSent, sent);
  EXPECT_EQ(posts[1].commandsSent, sent + 1);
  EXPECT_FALSE(skypeController->isSkypeMute());                      // the asynchronous reply was interpreted
  EXPECT_EQ(skypeController->audioInDeviceUID(), "");                // the other one only went to its caller
  for (const auto& p : posts) EXPECT_TRUE(p.onMainThread) << p.text;

  // Sends from other threads post on the main thread, in the order they were made.
  posts.clear();
  foundation::Thread other([&] {
    skypeController->sendMessage("GET MUTE");
    skypeController->sendMessageForReply("GET AUDIO_IN", {});
  });
  other.join();
  // The thread has been joined, so both sends have returned, but the main loop has not turned
  // since. An empty list proves that the posts are queued for the main thread and not delivered on
  // the sender's.
  EXPECT_TRUE(posts.empty());
  loop.runUntilIdle();
  EXPECT_EQ(texts(), (Texts{"GET MUTE", "GET AUDIO_IN"}));
  for (const auto& p : posts) EXPECT_TRUE(p.onMainThread) << p.text;
  // TearDown removes only the fixture's observers. This one refers to locals of the test and has
  // to be removed here.
  foundation::NotificationCenter::defaultCenter().removeObserver(&posts);
}
