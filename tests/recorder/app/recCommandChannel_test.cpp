// The recorder's end of the command channel, fed command by command: replies, posted clicks,
// the presence flag and the once-a-second check.
#include "recorder/app/recCommandChannel.h"

#include <gtest/gtest.h>

#include "tests/recorder/support/recordingView.h"
#include "tests/recorder/support/simHost.h"

namespace recorder {
namespace {

using Texts = std::vector<std::string>;

class recCommandChannelTest : public test::recControllerFixture {
 protected:
  void SetUp() override {
    test::recControllerFixture::SetUp();
    start();
    takeSent();
  }
};

TEST_F(recCommandChannelTest, QueriesAreAnsweredInTheTablesOrder) {
  struct Case {
    std::string command;
    Texts replies;
  };
  const Case cases[] = {
      {"GET STATUS", {"STATUS IDLE"}},
      {"GET MODE", {"MODE DUAL"}},
      {"SET MODE NORMAL", {"MODE DUAL"}},
      {"GET AGC", {"AGC OFF"}},
      {"SET AGC OFF", {"AGC OFF"}},
      {"GET AUDIO_IN", {"AUDIO_IN BuiltInMicrophone"}},
      {"GET AUDIO_OUT", {"AUDIO_OUT BuiltInOutput"}},
      // An empty id binds the first device and the reply names it.
      {"SET AUDIO_IN ", {"STATUS IDLE", "AUDIO_IN BuiltInMicrophone"}},
      {"SET AUDIO_OUT nowhere", {"AUDIO_OUT BuiltInOutput"}},
      // A device id holding a keyword is caught by the earlier test.
      {"SET AUDIO_IN MODEM", {"MODE DUAL"}},
      {"SET AUDIO_IN AGC-1", {"AGC OFF"}},
      // Compared whole and case-sensitively; anything else is ignored.
      {"FOO", {}},
      {"get status", {}},
      {"GET STATUS ", {}},
      {"PONG", {}},
  };
  for (const Case& c : cases) {
    command(c.command);
    EXPECT_EQ(takeSent(), c.replies) << c.command;
  }
  EXPECT_EQ(core->settings.recordDeviceUID, "BuiltInMicrophone");
  EXPECT_TRUE(messages.empty());

  command("SET AGC ON");
  EXPECT_EQ(takeSent(), Texts{"AGC ON"});
  command("SET AGC ON");  // already on
  EXPECT_EQ(takeSent(), Texts{"AGC ON"});
  EXPECT_EQ(core->settings.agcOn, 1u);

  // A notification without a text message is dropped.
  channel->onNotified(nullptr);
  const foundation::DistributedNotificationCenter::UserInfo other{{"text", "GET STATUS"}};
  channel->onNotified(&other);
  const foundation::DistributedNotificationCenter::UserInfo good{{"message", "GET STATUS"}};
  channel->onNotified(&good);
  EXPECT_EQ(takeSent(), Texts{"STATUS IDLE"});
}

TEST_F(recCommandChannelTest, ActingCommandsPostClicksAndMarkTheControlApplicationPresent) {
  command("SET STATUS PAUSE");  // idle: the click does nothing, but the mark is set
  EXPECT_TRUE(core->controlCenterAlive);
  EXPECT_TRUE(takeSent().empty());

  core->controlCenterAlive = false;
  command("HIDE");
  EXPECT_EQ(view.minimizes, 1);
  EXPECT_FALSE(core->controlCenterAlive);
  command("FOCUS");
  EXPECT_EQ(view.fronts, 1);

  channel->onCommand("SET STATUS RECORD");
  EXPECT_EQ(controller->state(), Idle);  // the click runs after the callback
  settle();
  EXPECT_EQ(controller->state(), DualRecording);
  EXPECT_EQ(view.fronts, 2);
  command("SET STATUS PAUSE");
  command("SET STATUS RESUME");
  EXPECT_EQ(controller->state(), DualRecording);
  command("SET STATUS RECORD");  // recording already: nothing
  command("SET STATUS STOP");
  EXPECT_EQ(controller->state(), Idle);
  EXPECT_EQ(takeSent(), (Texts{"STATUS RECORDING", "STATUS RECORDING_PAUSE", "STATUS RECORDING", "STATUS IDLE"}));

  // "RESUME" outside a pause brings the window forward and nothing else.
  core->controlCenterAlive = false;
  command("SET STATUS RESUME");
  EXPECT_FALSE(core->controlCenterAlive);
  EXPECT_TRUE(takeSent().empty());
}

TEST_F(recCommandChannelTest, ThePresenceMarkLastsUntilTheNextTick) {
  runFor(1.05);
  EXPECT_EQ(takeSent(), Texts{"PING"});
  command("PONG");
  runFor(0.9);
  EXPECT_TRUE(core->controlCenterAlive);
  runFor(0.1);
  EXPECT_FALSE(core->controlCenterAlive);
  EXPECT_EQ(takeSent(), Texts{"PING"});
  // Without a mark a Record click records the chosen input alone.
  controller->onRecordButtonPressed();
  EXPECT_EQ(controller->state(), Recording);
}

}  // namespace
}  // namespace recorder

namespace recorder {
namespace {

// While a message box is open the recorder goes on serving the channel (the box's own event loop
// runs the commands that arrive). The hook plays that loop: `whileOpen` runs inside the first box.
class recChannelWithBoxTest : public recCommandChannelTest {
 protected:
  void openBoxRuns(std::function<void()> whileOpen) {
    onMessage = [this, whileOpen](const recMessage&) {
      if (inBox) return;
      inBox = true;
      whileOpen();
      inBox = false;
    };
  }
  bool inBox = false;
};

TEST_F(recChannelWithBoxTest, ARecordDeviceChangeIsAnnouncedAndTheBoundIdReportedWhileItsBoxIsOpen) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string command;
    std::string box;
    Texts beforeBox;   // what the channel had sent for the command when its box opened
    std::string inUse;  // the reply to "GET AUDIO_IN" while the box is open
  };
  const Case cases[] = {
      {"dual recording, unknown id", [&] { command("SET STATUS RECORD"); }, "SET AUDIO_IN nope",
       "Recording terminated due to record device removed.",
       {"STATUS IDLE", "AUDIO_IN BuiltInMicrophone"}, "AUDIO_IN BuiltInMicrophone"},
      {"single recording, unknown id", [&] { controller->onRecordButtonPressed(); }, "SET AUDIO_IN nope",
       "Recording terminated due to record device removed.",
       {"STATUS IDLE", "AUDIO_IN BuiltInMicrophone"}, "AUDIO_IN BuiltInMicrophone"},
      {"a binding that fails", [&] {
         host->addDevice(test::simDevice("USB Headset", "usb", 1, 0));
         host->setOutputUnitAvailable(false);
       },
       "SET AUDIO_IN usb", "Set new record device error.", {"STATUS IDLE", "AUDIO_IN BuiltInMicrophone"},
       "AUDIO_IN BuiltInMicrophone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    settle();
    takeSent();
    messages.clear();
    Texts sentBeforeBox, inUse;
    openBoxRuns([&] {
      sentBeforeBox = takeSent();
      command("GET AUDIO_IN");
      inUse = takeSent();
    });
    command(c.command);
    EXPECT_EQ(messages, Texts{c.box});
    EXPECT_EQ(sentBeforeBox, c.beforeBox);
    EXPECT_EQ(inUse, Texts{c.inUse});
    EXPECT_EQ(controller->state(), Idle);
    EXPECT_EQ(core->settings.recordDeviceUID, "BuiltInMicrophone");
    onMessage = nullptr;
  }
}

TEST_F(recChannelWithBoxTest, AFailureOfTheKindWhoseBoxIsOpenOpensNoSecondBox) {
  core->settings.fileType = "OGG";
  openBoxRuns([&] {
    for (int i = 0; i < 5; ++i) command("SET STATUS RECORD");
  });
  command("SET STATUS RECORD");
  EXPECT_EQ(messages, Texts{"Create file error."});
  // Each click is still answered.
  EXPECT_EQ(takeSent(), Texts(6, "STATUS IDLE"));
  // Once it is closed, the next failure shows its box again.
  onMessage = nullptr;
  command("SET STATUS RECORD");
  EXPECT_EQ(messages.size(), 2u);
}

}  // namespace
}  // namespace recorder
