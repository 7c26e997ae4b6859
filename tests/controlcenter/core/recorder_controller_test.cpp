/*
 * Drives the recorder controller from both sides: recorder status texts go in, and the checks look
 * at its mirrored state, the chat commands it sends to Skype and the commands it posts for the
 * recorder. One fixture feeds texts straight into handleRecorderResponseMessage and pumps the loop
 * by hand, because Skype's scripted answers arrive only when the loop runs. The other goes through
 * notifications on a private session bus and waits for commands to come back. Two plain tests
 * cover the stored recording options and the login item list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROCallMonitor.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scripting/Scripting.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "platform/workspace/LoginItems.h"
#include "tests/controlcenter/core/ControlCenterFixture.h"
#include "tests/support/ProcessSupport.h"

using namespace kro;
using foundation::seconds;
using kavro::test::Texts;

// Works without the bus: the Skype side is scripted and every status text is handed over by direct
// call. A test has to run the loop before it checks anything that depends on an answer from Skype.
class RecorderControllerTest : public kavro::test::ControlCenterFixture {
 protected:
  void SetUp() override {
    ControlCenterFixture::SetUp();
    start();
    recorder = controller->recorderController();
    // Drops what start() sent, so the tests count only their own commands.
    skype->clear();
    // The callback captures this, hence the removal in TearDown. The notification's object must
    // hold a std::string, or any_cast throws.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, "RECORDER_MESSAGE_RECEIVED",
        [this](const foundation::Notification& n) { handed.push_back(std::any_cast<std::string>(n.object)); });
  }
  void TearDown() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

  // A call in progress with `partner`, as Skype reports it.
  void callInProgress(const std::string& id, const std::string& partner) {
    // Both answers are scripted before the status arrives, since the new call makes the monitor
    // ask for them.
    skype->reply("GET CALL " + id + " TYPE", "CALL " + id + " TYPE OUTGOING_P2P");
    skype->reply("GET CALL " + id + " PARTNER_HANDLE", "CALL " + id + " PARTNER_HANDLE " + partner);
    controller->skypeController()->callMonitor()->handleCallMessages("CALL " + id + " STATUS INPROGRESS");
    loop.runUntilIdle();  // Skype's answers about the new call
    skype->clear();
  }
  // The prefix "CHAT" takes in both "CHAT CREATE" and "CHATMESSAGE", so a complete notice counts
  // as two commands.
  Texts chatCommands() const {
    Texts out;
    for (const auto& t : skype->texts()) {
      if (t.rfind("CHAT", 0) == 0) out.push_back(t);
    }
    return out;
  }

  // Borrowed from the controller, which must outlive its use.
  KRORecorderController* recorder = nullptr;
  Texts handed;
};

TEST_F(RecorderControllerTest, RepliesAreMirrored) {
  struct Case {
    std::string text;
    std::function<bool()> holds;
  };
  // The rows share one recorder, so their order matters. "STATUS SINGING" and "MODE WHATEVER"
  // expect the state of the row before to stand, and the bare "AUDIO_IN" has to clear the device
  // just set.
  const Case cases[] = {
      {"STATUS RECORDING", [&] { return recorder->isRecorderRecording(); }},
      {"STATUS CONVERTING", [&] { return recorder->isRecorderConverting(); }},
      {"STATUS SINGING", [&] { return recorder->isRecorderConverting(); }},
      {"MODE DUAL", [&] { return recorder->isModeDual(); }},
      {"MODE WHATEVER", [&] { return recorder->isModeDual(); }},
      {"MODE NORMAL", [&] { return !recorder->isModeDual(); }},
      {"AGC ON", [&] { return recorder->isAGCOn(); }},
      {"AGC OFF", [&] { return !recorder->isAGCOn(); }},
      {"AUDIO_IN USB Audio Device:1a2b0000:1", [&] { return recorder->audioIn() == "USB Audio Device:1a2b0000:1"; }},
      {"AUDIO_IN", [&] { return recorder->audioIn().empty(); }},
      {"AUDIO_OUT spk:3", [&] { return recorder->audioOut() == "spk:3"; }},
      {"AUDIO_OUT ", [&] { return recorder->audioOut().empty(); }},
  };
  for (const auto& c : cases) {
    recorder->handleRecorderResponseMessage(c.text);
    EXPECT_TRUE(c.holds()) << c.text;
  }
  // Every text reaches the handsets, the ones that change nothing included.
  EXPECT_EQ(handed.size(), std::size(cases));
}

TEST_F(RecorderControllerTest, RecordingNoticeGoesToTheOneToOnePartnerOnceARecordingStarts) {
  callInProgress("42", "alice");
  // Each partner is followed by a comma and a space, the last one too; the scripted command must
  // match that exactly.
  skype->reply("CHAT CREATE alice, ", "CHAT #carol/$alice;1a2b3c STATUS DIALOG");
  recorder->handleRecorderResponseMessage("STATUS RECORDING");
  EXPECT_EQ(chatCommands(), Texts{"CHAT CREATE alice, "});  // the notice waits for Skype's answer
  loop.runUntilIdle();
  const Texts sent = chatCommands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "CHAT CREATE alice, ");
  EXPECT_EQ(sent[1].rfind("CHATMESSAGE #carol/$alice;1a2b3c ", 0), 0u);

  skype->clear();
  // A pause, its resumption and a repeated status all belong to the recording already announced,
  // so none brings a second notice.
  for (const char* t : {"STATUS RECORDING_PAUSE", "STATUS RECORDING", "STATUS RECORDING"}) {
    recorder->handleRecorderResponseMessage(t);
  }
  loop.runUntilIdle();
  EXPECT_TRUE(chatCommands().empty());

  // Off: nothing at all goes to Skype.
  foundation::Dictionary off;
  off[KROPreferenceController::kRecordingNotice] = false;
  KROPreferenceController::setRecordingOptions(off);
  // Going idle first makes the next status a fresh start; otherwise the silence could come from
  // the repeat rather than from the option.
  recorder->handleRecorderResponseMessage("STATUS IDLE");
  recorder->handleRecorderResponseMessage("STATUS RECORDING");
  loop.runUntilIdle();
  EXPECT_TRUE(chatCommands().empty());
}

TEST_F(RecorderControllerTest, ConferenceNoticeNeedsExactlyThePartners) {
  callInProgress("1", "bob");
  callInProgress("2", "Dave");
  skype->processSelf("carol");
  loop.runUntilIdle();
  struct Case {
    std::string reply;
    bool notice;
  };
  // The member list must equal the partners plus the user's own handle, in whatever order. "dave"
  // for "Dave" fails on case, and "erin" is one member too many.
  for (const Case& c : {Case{"CHAT #c/$x MEMBERS Dave carol bob", true}, Case{"CHAT #c/$x MEMBERS dave carol bob", false},
                        Case{"CHAT #c/$x MEMBERS Dave carol bob erin", false}, Case{"ERROR 68 Access denied", false}}) {
    skype->reply("CHAT CREATE bob, Dave, ", c.reply);
    skype->clear();
    // Without the idle status, later rounds would count as the same recording and send nothing.
    recorder->handleRecorderResponseMessage("STATUS IDLE");
    recorder->handleRecorderResponseMessage("STATUS RECORDING");
    loop.runUntilIdle();
    // Two commands are the chat's creation and the message; one means the creation was tried but
    // no notice followed.
    EXPECT_EQ(chatCommands().size(), c.notice ? 2u : 1u) << c.reply;
  }
}

TEST(RecordingOptions, DefaultIsStoredOnFirstRead) {
  KROControlCenter::initialize();
  const foundation::Value options(KROPreferenceController::getRecordingOptions());
  EXPECT_TRUE(options[KROPreferenceController::kRecordingNotice].boolValue());
  const auto domain = foundation::UserDefaults::standard().persistentDomainForName(KROControlCenter::kPreferencesDomain);
  ASSERT_TRUE(domain);
  // Storing the default must add to the preferences domain, not replace it.
  EXPECT_TRUE(domain->count("Supported Models"));
  EXPECT_TRUE(foundation::Value(*domain)["Recording Options"]["Recording Notice"].boolValue());
}

TEST(LoginItem, AddingTwiceKeepsOneItemAndRemovalTakesTheExactPath) {
  workspace::LoginItems::add("/Applications/Other.app", true);
  KROPreferenceController::addToLoginItems(KROPreferenceController::kApplicationPath, false);
  // A trailing slash names the same application, so the list stays at two: the other application
  // and this one.
  KROPreferenceController::addToLoginItems(std::string(KROPreferenceController::kApplicationPath) + "/", false);
  EXPECT_EQ(workspace::LoginItems::list().size(), 2u);
  EXPECT_TRUE(KROPreferenceController::isLoginItem());

  workspace::LoginItems::add("/Users/carol/Apps/KAVRO Control Center.app", false);
  // Three items before, two after: only the one at the given path goes.
  KROPreferenceController::removeLoginItem(KROPreferenceController::kApplicationPath);
  EXPECT_TRUE(KROPreferenceController::isLoginItem());  // the copy elsewhere still starts at login
  const auto items = workspace::LoginItems::list();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (workspace::LoginItems::Item{"/Applications/Other.app", true}));
}

// Over the session bus: what the recorder would see.
class RecorderChannel : public testing::Test {
 protected:
  // The bus and the scripted transport are set up before the controller is created, so it starts
  // with both in place.
  void SetUp() override {
    if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus";
    bus = std::make_unique<kavro::test::PrivateSessionBus>();
    skypeapi::SkypeAPI::setTransport(std::make_shared<kavro::test::ScriptedSkype>());
    controller = KROControlCenter::create();
    foundation::DistributedNotificationCenter::defaultCenter().addObserver(
        this, KRORecorderController::kCommandNotification,
        [this](const std::string&, const std::string&, const foundation::DistributedNotificationCenter::UserInfo& info) {
          commands.push_back(info.at("message"));
        });
  }
  void TearDown() override { foundation::DistributedNotificationCenter::defaultCenter().removeObserver(this); }
  void recorderSays(const std::string& text) {
    foundation::DistributedNotificationCenter::defaultCenter().post(KRORecorderController::kResponseNotification, {},
                                                                    {{"message", text}});
  }
  // Returns false after ten seconds. It stops at the count, so a surplus command arriving later
  // goes unnoticed.
  bool waitFor(size_t count) {
    return foundation::RunLoop::main().runUntil([&] { return commands.size() >= count; }, seconds(10));
  }
  // Declared before the controller, so the fixture releases the controller first and the bus after
  // it.
  std::unique_ptr<kavro::test::PrivateSessionBus> bus;
  std::shared_ptr<KROControlCenter> controller;
  Texts commands;
};

TEST_F(RecorderChannel, PingIsAnsweredAndActivationRefreshes) {
  controller->recorderController()->setAudioIn("mic:1");
  recorderSays("PING");
  // Two, because setAudioIn already sends a command of its own ahead of the answer to the ping.
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(commands, (Texts{"SET AUDIO_IN mic:1", "PONG"}));

  commands.clear();
  recorderSays("RECORDER ACTIVATED");
  ASSERT_TRUE(waitFor(6));
  // Activation sends the chosen devices again; the output was never set, so its command ends in a
  // space with no name.
  EXPECT_EQ(commands, (Texts{"FOCUS", "GET STATUS", "GET AGC", "GET MODE", "SET AUDIO_IN mic:1", "SET AUDIO_OUT "}));
}

TEST_F(RecorderChannel, RecordLaunchesTheRecorderThenAsksForTheRecording) {
  // The check below reads the first script run, so runs left by earlier tests must go.
  scripting::clearScriptRuns();
  controller->recorderController()->record();
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(commands, (Texts{"FOCUS", "SET STATUS RECORD"}));
  ASSERT_FALSE(scripting::scriptRuns().empty());
  EXPECT_EQ(scripting::scriptRuns().front().source, "reopen application \"tovaCAP\"");
}
