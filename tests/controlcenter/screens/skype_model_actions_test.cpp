// The Skype data model's actions: the commands the screens send through it, the conference-wide
// forms, the user status and the SkypeOut balance.
#include <functional>

#include "tests/controlcenter/screens/ScreensFixture.h"

using namespace screens;
using namespace screens::test;

namespace {

class SkypeModelActionsTest : public ScreensTest {
 protected:
  SkypeController* model = SkypeController::getInstance();

  std::shared_ptr<callInfo> conferenceCall(const std::string& id, const std::string& conf) {
    auto record = std::make_shared<callInfo>();
    record->setCallID(id);
    record->setType(3);
    record->setStatus(5);
    record->setConfID(conf);
    model->classifyCall(record);
    return record;
  }
};

TEST_F(SkypeModelActionsTest, EachActionSendsItsCommand) {
  struct Case {
    std::function<void()> act;
    std::string sent;
  };
  const Case cases[] = {
      {[&] { model->callFor("+49 30 1234"); }, "CALL +49 30 1234"},
      {[&] { model->answerFor("42"); }, "SET CALL 42 STATUS INPROGRESS"},
      {[&] { model->resumeCall("42"); }, "SET CALL 42 STATUS INPROGRESS"},
      {[&] { model->holdCall("42"); }, "SET CALL 42 STATUS ONHOLD"},
      {[&] { model->finishCall("42"); }, "SET CALL 42 STATUS FINISHED"},
      {[&] { model->playVoicemail("7"); }, "ALTER VOICEMAIL 7 STARTPLAYBACK"},
      {[&] { model->finishPlayingVoicemail("7"); }, "ALTER VOICEMAIL 7 STOPPLAYBACK"},
  };
  for (const auto& c : cases) {
    skypeCommands.clear();
    c.act();
    EXPECT_EQ(skypeCommands, Texts{c.sent});
  }
}

TEST_F(SkypeModelActionsTest, UserStatusByCodeAndNothingOutsideTheTable) {
  for (int32_t code = -1; code <= 7; ++code) model->setCurrentUserStauts(code);
  EXPECT_EQ(skypeCommands, (Texts{"SET USERSTATUS AWAY", "SET USERSTATUS DND", "SET USERSTATUS INVISIBLE", "SET USERSTATUS NA",
                                  "SET USERSTATUS OFFLINE", "SET USERSTATUS ONLINE", "SET USERSTATUS SKYPEME"}));
}

TEST_F(SkypeModelActionsTest, BalanceAndCurrency) {
  struct Case {
    std::optional<std::string> reply;
    double balance;
  };
  for (const Case& c : {Case{"PROFILE PSTN_BALANCE 1234", 12.34}, Case{"PROFILE PSTN_BALANCE ", 0.0},
                        Case{"ERROR 68 Access denied", 0.0}, Case{std::nullopt, 0.0}}) {
    if (c.reply)
      skypeReplies["GET PROFILE PSTN_BALANCE"] = *c.reply;
    else
      skypeReplies.erase("GET PROFILE PSTN_BALANCE");
    EXPECT_DOUBLE_EQ(model->PSTNBalance(), c.balance) << c.reply.value_or("none");
  }
  EXPECT_EQ(model->PSTNBalanceCurrency(), std::nullopt);
  skypeReplies["GET PROFILE PSTN_BALANCE_CURRENCY"] = "PROFILE PSTN_BALANCE_CURRENCY EUR";
  EXPECT_EQ(model->PSTNBalanceCurrency(), "EUR");
}

// Skype answering later: the screens draw the balance Skype last gave, ask again (one question at
// a time), and are redrawn when an answer brings a different balance.
TEST_F(SkypeModelActionsTest, TheBalanceIsRedrawnWhenSkypesAnswerComes) {
  answerLater();
  auto manager = makeRegisteredManager();
  skypeReplies["GET PROFILE PSTN_BALANCE"] = "PROFILE PSTN_BALANCE 1234";
  skypeReplies["GET PROFILE PSTN_BALANCE_CURRENCY"] = "PROFILE PSTN_BALANCE_CURRENCY EUR";
  EXPECT_DOUBLE_EQ(model->PSTNBalance(), 0.0);
  EXPECT_EQ(model->PSTNBalanceCurrency(), std::nullopt);
  EXPECT_EQ(skypeCommands, (Texts{"GET PROFILE PSTN_BALANCE", "GET PROFILE PSTN_BALANCE_CURRENCY"}));
  device->calls.clear();
  skypeAnswers();
  EXPECT_EQ(device->count("setScreen"), 1u);
  EXPECT_DOUBLE_EQ(model->PSTNBalance(), 12.34);
  EXPECT_EQ(model->PSTNBalanceCurrency(), "EUR");
  skypeAnswers();  // the same balance again: nothing to redraw
  EXPECT_EQ(device->count("setScreen"), 1u);
}

TEST_F(SkypeModelActionsTest, ConferenceActionsReachEveryCallOrTheCallItself) {
  const auto first = conferenceCall("10", "c");
  conferenceCall("11", "c");
  conferenceCall("12", "c");
  model->finishCallWithConference(*first);
  EXPECT_EQ(skypeCommands, (Texts{"SET CALL 10 STATUS FINISHED", "SET CALL 11 STATUS FINISHED", "SET CALL 12 STATUS FINISHED"}));
  skypeCommands.clear();
  model->holdCallWithConference(*first);
  model->resumeCallWithConference(*first);
  EXPECT_EQ(skypeCommands, (Texts{"SET CALL 10 STATUS ONHOLD", "SET CALL 11 STATUS ONHOLD", "SET CALL 12 STATUS ONHOLD",
                                  "SET CALL 10 STATUS INPROGRESS", "SET CALL 11 STATUS INPROGRESS",
                                  "SET CALL 12 STATUS INPROGRESS"}));

  // A conference whose list emptied still ends the call itself.
  const auto left = conferenceCall("20", "d");
  model->removeFromConfCalls(*left);
  skypeCommands.clear();
  model->finishCallWithConference(*left);
  EXPECT_EQ(skypeCommands, Texts{"SET CALL 20 STATUS FINISHED"});
}

}  // namespace
