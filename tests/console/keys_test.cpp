// The handset's keys drive the console: from the key reports of the older display handset's
// firmware model to the commands the Skype client simulator receives and the screens the handset
// shows; and the keys keep working while the Skype client answers nothing.
#include <algorithm>

#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

class KeysTest : public SimulatedSkypeTest {
 protected:
  // Attached, Skype ready, the idle screen shown, and the commands so far forgotten.
  void ready() {
    begin();
    ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
    ASSERT_TRUE(shows(0));
    sent = sim->commands().size();
  }
  void press(uint8_t key) { handset->pressKey(key); }
  // The commands the simulator received since the last call, once `wanted` is among them.
  std::vector<std::string> receivedWith(const std::string& wanted) {
    runUntil([&] {
      const auto all = sim->commands();
      return std::find(all.begin() + long(sent), all.end(), wanted) != all.end();
    });
    return receivedSoFar();
  }
  // The commands received since the last call, without waiting.
  std::vector<std::string> receivedSoFar() {
    const auto all = sim->commands();
    std::vector<std::string> fresh(all.begin() + long(sent), all.end());
    sent = all.size();
    return fresh;
  }
  static bool has(const std::vector<std::string>& commands, const std::string& command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
  }

  size_t sent = 0;
};

// An incoming call answered with the call key, held and taken back with the left soft key, a
// digit sent as DTMF, and hung up with the red key.
TEST_F(KeysTest, ACallAnsweredHeldResumedGivenADigitAndHungUpWithTheKeys) {
  ready();
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  const std::string call = "CALL " + std::to_string(controller->activeCallID());

  press(kGreen);
  EXPECT_TRUE(has(receivedWith("ALTER " + call + " ANSWER"), "ALTER " + call + " ANSWER"));
  ASSERT_TRUE(shows(20));
  EXPECT_FALSE(handset->state().buzzerOn);

  press(kLeftSoft);
  EXPECT_TRUE(has(receivedWith("ALTER " + call + " HOLD"), "ALTER " + call + " HOLD"));
  ASSERT_TRUE(shows(22));
  keepPicture("call-on-hold");
  EXPECT_EQ(line(6), "    Ally");

  press(kLeftSoft);
  EXPECT_TRUE(has(receivedWith("ALTER " + call + " RESUME"), "ALTER " + call + " RESUME"));
  ASSERT_TRUE(shows(20));

  // A digit during the call goes to the call as DTMF (and opens the number page, until the next
  // answer about the call brings the call screen back).
  press(0xB5);
  EXPECT_TRUE(has(receivedWith("SET " + call + " DTMF 5"), "SET " + call + " DTMF 5"));
  ASSERT_TRUE(runUntil([&] { return controller->screenState() == 20 || controller->screenState() == 25; }));
  if (controller->screenState() == 25) press(kRed);  // the red key leaves the number page
  ASSERT_TRUE(shows(20)) << "the idle screen reminds of the call in progress";
  EXPECT_EQ(line(6), "    Ally");
  press(kRed);
  EXPECT_TRUE(has(receivedWith("ALTER " + call + " HANGUP"), "ALTER " + call + " HANGUP"));
  ASSERT_TRUE(shows(21));
  press(kRed);
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(line(4), "Kavro Tester");
}

// The mute key during a call mutes Skype's microphone and back; the mute icon follows what Skype
// reports.
TEST_F(KeysTest, TheMuteKeyMutesTheCallAndTheIconFollowsSkype) {
  ready();
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  press(kGreen);
  ASSERT_TRUE(shows(20));
  // The icon's place: the first two cells of the line at pages 2 and 3.
  const auto iconPixels = [&] {
    const auto display = handset->display();
    const auto& image = display.image();
    int lit = 0;
    for (int row = 32; row < 48; ++row)
      for (int column = 0; column < 16; ++column) lit += image.isDark(column, row);
    return lit;
  };
  ASSERT_EQ(iconPixels(), 0);
  press(0x2F);
  EXPECT_TRUE(has(receivedWith("MUTE ON"), "MUTE ON"));
  ASSERT_TRUE(runUntil([&] { return iconPixels() > 0; }));
  ASSERT_TRUE(shows(20));
  keepPicture("call-muted");
  press(0x2F);
  EXPECT_TRUE(has(receivedWith("MUTE OFF"), "MUTE OFF"));
  ASSERT_TRUE(runUntil([&] { return iconPixels() == 0; })) << "the icon goes again";
}

// Where no screen takes the key (here while kite.2 waits for the recorder during a call), the mute
// key mutes the handset's microphone when the audio page shows it unmuted, and unmutes it when
// muted, and shows that page; Skype's microphone goes along only while there are calls.
TEST_F(KeysTest, TheMuteKeyWithoutAScreenMutesTheHandsetsMicrophoneAndSkypesDuringACall) {
  ready();
  const auto microphone = *handset->audioDevice();
  const auto muted = [&] { return host->mute(microphone, true, 0).value_or(false); };
  const auto pressMute = [&](bool mutes) {
    window.pages.clear();
    press(kMute);
    ASSERT_TRUE(runUntil([&] { return muted() == mutes; })) << (mutes ? "muted" : "unmuted");
    settle();  // the audio page's box follows the device
    EXPECT_EQ(window.pages, std::vector<int>{0}) << "the audio page is shown";
  };
  controller->setLCMUIStatus(36);
  pressMute(true);
  pressMute(false);
  for (const auto& c : receivedSoFar()) EXPECT_EQ(c.find("MUTE"), std::string::npos) << c << ": no call";

  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  press(kGreen);
  ASSERT_TRUE(shows(20));
  controller->setLCMUIStatus(36);
  receivedSoFar();
  pressMute(true);
  EXPECT_TRUE(has(receivedWith("MUTE ON"), "MUTE ON"));
  EXPECT_TRUE(sim->mute());
  pressMute(false);
  EXPECT_TRUE(has(receivedWith("MUTE OFF"), "MUTE OFF"));
  EXPECT_FALSE(sim->mute());
}

// The call screens show the mute icon as the audio page's microphone box is (the system muted the
// handset's microphone, say), whatever Skype's own mute: the hold screen, which no later mute
// report of Skype redraws, shows it.
TEST_F(KeysTest, TheCallScreensShowTheMicrophoneBoxOfTheAudioPage) {
  ready();
  const auto microphone = mtcoreaudio::MTCoreAudioDevice::deviceWithID(*handset->audioDevice());
  // The icon's place: the first two cells of the line at pages 2 and 3.
  const auto iconPixels = [&] {
    const auto display = handset->display();
    int lit = 0;
    for (int row = 32; row < 48; ++row)
      for (int column = 0; column < 16; ++column) lit += display.image().isDark(column, row);
    return lit;
  };
  const struct {
    bool boxMuted, skypeMuted;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "box " << c.boxMuted << ", Skype " << c.skypeMuted);
    microphone->setMute(c.boxMuted, 0, mtcoreaudio::kMTCoreAudioDeviceRecordDirection);
    sim->setMute(c.skypeMuted);
    ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
    ASSERT_TRUE(shows(18));
    receivedSoFar();
    press(kGreen);
    receivedWith("GET MUTE");  // the call in progress asks Skype; its answer draws Skype's mute
    ASSERT_TRUE(shows(20));
    settle();
    press(kLeftSoft);
    ASSERT_TRUE(shows(22));
    EXPECT_EQ(iconPixels() > 0, c.boxMuted);
    ASSERT_EQ(sim->apply("far-hangs-up alice"), std::nullopt);
    ASSERT_TRUE(shows(21));
    press(kRed);
    ASSERT_TRUE(shows(0));
  }
}

// A second call rings while the first is in progress: the call key holds the first and answers
// the second; with only a held call left, the red key ends nothing held (Skype is told to hang up
// what it may be dialling) and the held call stays.
TEST_F(KeysTest, TheCallKeyHoldsTheCallInProgressToAnswerTheOneRinging) {
  ready();
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  const std::string first = "CALL " + std::to_string(controller->activeCallID());
  press(kGreen);
  ASSERT_TRUE(shows(20));
  ASSERT_EQ(sim->apply("call-from bob"), std::nullopt);
  ASSERT_TRUE(shows(18));
  EXPECT_TRUE(controller->ledFlashing()) << "a call in progress: the second call blinks, no buzzer";
  EXPECT_FALSE(handset->state().buzzerOn);
  const std::string second = "CALL " + std::to_string(controller->activeCallID());
  ASSERT_NE(second, first);
  press(kGreen);
  const auto answered = receivedWith("ALTER " + second + " ANSWER");
  const auto hold = std::find(answered.begin(), answered.end(), "ALTER " + first + " HOLD");
  const auto answer = std::find(answered.begin(), answered.end(), "ALTER " + second + " ANSWER");
  EXPECT_TRUE(hold < answer && answer != answered.end()) << "held, then answered";
  ASSERT_TRUE(shows(20));

  ASSERT_EQ(sim->apply("far-hangs-up bob"), std::nullopt);
  ASSERT_TRUE(runUntil([&] { return controller->trackedCalls() == 1; }));
  ASSERT_TRUE(shows(22)) << "the held call is shown again";
  press(kRed);
  const auto ended = receivedWith("HOOK ON");
  EXPECT_TRUE(has(ended, "BTN_RELEASED NO"));
  EXPECT_FALSE(has(ended, "ALTER " + first + " HANGUP"));
  EXPECT_EQ(controller->trackedCalls(), 1u);
}

// A call that rings while the console starts (found by its first look at Skype's calls, not told
// as progress) shows its ringing screen and is answered with the call key.
TEST_F(KeysTest, ACallRingingAtTheStartIsShownAndAnswered) {
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  begin();
  ASSERT_TRUE(shows(18));
  const std::string call = "CALL " + std::to_string(controller->activeCallID());
  sent = sim->commands().size();
  press(kGreen);
  EXPECT_TRUE(has(receivedWith("ALTER " + call + " ANSWER"), "ALTER " + call + " ANSWER"));
  ASSERT_TRUE(shows(20));
}

// A number called from the number page is a SkypeOut call: its screen shows the balance Skype
// reports; the red key ends it and the idle screen comes back.
TEST_F(KeysTest, ASkypeOutCallShowsTheBalanceAndEndsWithTheRedKey) {
  ASSERT_EQ(sim->apply("PROFILE PSTN_BALANCE 1234"), std::nullopt);
  ASSERT_EQ(sim->apply("PROFILE PSTN_BALANCE_CURRENCY EUR"), std::nullopt);
  ASSERT_EQ(sim->apply("far-side +15550100 no-answer"), std::nullopt);
  ready();
  for (uint8_t key : {0xC3, 0xB1, 0xB5, 0xB5, 0xB5, 0xB0, 0xB1, 0xB0, 0xB0}) press(key);
  ASSERT_TRUE(shows(25));
  press(kGreen);
  const auto dialled = receivedWith("GET PROFILE PSTN_BALANCE_CURRENCY");
  EXPECT_TRUE(has(dialled, "CALL +15550100"));
  EXPECT_TRUE(has(dialled, "GET PROFILE PSTN_BALANCE"));
  ASSERT_TRUE(shows(17));
  keepPicture("skypeout-call");
  EXPECT_EQ(line(4), "+15550100");
  EXPECT_EQ(line(6).substr(line(6).find_first_not_of(' ')), "12.34") << "the balance, in hundredths";
  press(kRed);
  EXPECT_FALSE(receivedWith("HANGUP").empty());
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(controller->trackedCalls(), 0u);
}

// "+" during a call starts the number but is no DTMF tone: nothing goes to the call.
TEST_F(KeysTest, PlusDuringACallSendsNoTone) {
  ready();
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  press(kGreen);
  ASSERT_TRUE(shows(20));
  receivedSoFar();
  press(0xC3);
  const auto commands = receivedWith("FOCUS");
  // The number page took it: a large "+" (digit code 12) at the first place. (A later answer
  // about the call may bring the call screen back.)
  ASSERT_TRUE(runUntil([&] { return reportsWith(0xB1) > 0; }));
  const auto reports = handset->receivedReports();
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const auto& r) { return r[2] == 0xB1 && r[9] == 12; }));
  runUntil([] { return false; }, std::chrono::seconds(1));
  const auto later = receivedSoFar();
  for (const auto& c : {commands, later})
    EXPECT_FALSE(std::any_of(c.begin(), c.end(), [](const auto& t) { return t.find("DTMF") != std::string::npos; }));
}

// Digits on the idle screen make a number on the number page, shown as large digits; the call key
// calls it and the idle screen comes back.
TEST_F(KeysTest, ANumberKeyedInOnTheIdleScreenIsCalled) {
  ready();
  for (uint8_t key : {0xB0, 0xB1, 0xBA, 0xB9}) press(key);
  ASSERT_TRUE(shows(25));
  keepPicture("number-page");
  EXPECT_EQ(std::string({handset->display().bigDigit(0, 0), handset->display().bigDigit(0, 1),
                         handset->display().bigDigit(0, 2), handset->display().bigDigit(0, 3)}),
            "01*9");
  press(kGreen);
  const auto commands = receivedWith("CALL 01*9");
  EXPECT_TRUE(has(commands, "CALL 01*9"));
  EXPECT_FALSE(std::any_of(commands.begin(), commands.end(), [](const auto& c) { return c.find("DTMF") != std::string::npos; }))
      << "no call in progress takes the digits";
  ASSERT_TRUE(runUntil([&] { return controller->screenState() != 25; }));
}

// The left soft key on the idle screen opens the main menu at its first row; the red key leaves it.
TEST_F(KeysTest, TheLeftSoftKeyOpensTheMenu) {
  ready();
  press(kLeftSoft);
  ASSERT_TRUE(shows(1));
  keepPicture("menu");
  EXPECT_EQ(line(4), "") << "the rows are label pictures, not text";
  EXPECT_GT(reportsWith(0x00 | (4 << 5) | 2), 0u) << "the first row's picture at page 4, cell 2";
  press(kRed);
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(line(4), "Kavro Tester");
}

// The right soft key on the idle screen opens the dialed calls, the latest first.
TEST_F(KeysTest, TheRightSoftKeyOpensTheDialedCalls) {
  for (const char* line : {"CALL 40 TYPE OUTGOING_P2P", "CALL 40 PARTNER_HANDLE bob", "CALL 40 TIMESTAMP 1767500000",
                           "CALL 40 STATUS FINISHED", "CALL 41 TYPE OUTGOING_PSTN", "CALL 41 PARTNER_HANDLE +15550100",
                           "CALL 41 TIMESTAMP 1767600000", "CALL 41 STATUS FINISHED"})
    ASSERT_EQ(sim->apply(line), std::nullopt) << line;
  ready();
  ASSERT_TRUE(runUntil([&] { return controller->hasDispatched(12); })) << "the call history is loaded";
  press(0x1B);
  ASSERT_TRUE(shows(3));
  keepPicture("dialed-calls");
  EXPECT_EQ(line(4), "01+15550100") << "its number in the list, then the latest dialed";
}

// The Skype key opens PC mode; there the scroll keys scroll Skype, of a run of fast-scroll events
// every second one; the red key goes back to the idle screen.
TEST_F(KeysTest, PcModeScrollsSkypeWithEverySecondFastScrollEvent) {
  ready();
  press(kSkypeKey);
  ASSERT_TRUE(shows(27));
  keepPicture("pc-mode");
  EXPECT_EQ(line(4), "  PC mode");
  for (int i = 0; i < 4; ++i) press(kFastUp);
  press(0x1E);  // Down
  const auto commands = receivedWith("BTN_RELEASED DOWN");
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "BTN_RELEASED UP"), 2);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "FOCUS"), 4);
  press(kRed);
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(line(4), "Kavro Tester");
}

// The scroll keys on the idle screen open every contact; the contacts key then steps through the
// SkypeOut contacts, each custom group, and every contact again.
TEST_F(KeysTest, TheContactsKeyStepsThroughTheContactLists) {
  sim->addUser({"+15550100", "", "", "SKYPEOUT", 3});
  for (const char* line : {"GROUP 12 DISPLAYNAME Family", "GROUP 12 USERS bob"})
    ASSERT_EQ(sim->apply(line), std::nullopt) << line;
  ready();
  struct Step {
    uint8_t key;
    std::string title, first;
  };
  // In the contact order: those online first, then those of no known status (the SkypeOut
  // number), each by name.
  for (const Step& step : {Step{0x1E, "All Contacts", "Ally"}, Step{0x21, "SkypeOut", "+15550100"},
                           Step{0x21, "Family", "Bob Jones"}, Step{0x21, "All Contacts", "Ally"}}) {
    SCOPED_TRACE(step.title);
    press(step.key);
    ASSERT_TRUE(shows(8));
    EXPECT_EQ(line(6).substr(line(6).find_first_not_of(' ')), step.title);
    EXPECT_EQ(line(3), "  " + step.first);
  }
}

// A Skype client that has stopped answering (as one stopped with SIGSTOP): the handset's keys still
// change its screen, and the quit does not wait for the client.
class StoppedClient : public skypeapi::SkypeTransport {
 public:
  explicit StoppedClient(std::shared_ptr<skypeapi::SkypeTransport> client) : m_client(std::move(client)) {}
  void open(Events events) override { m_client->open(std::move(events)); }
  void close() override { m_client->close(); }
  bool isSkypeAvailable() override { return m_client->isSkypeAvailable(); }
  std::optional<std::string> invoke(const std::string& command) override {
    if (!stopped) return m_client->invoke(command);
    ++waitedFor;  // would wait for a reply that never comes
    return std::nullopt;
  }
  void invokeAsync(const std::string& command, Reply done) override {
    if (!stopped) return m_client->invokeAsync(command, std::move(done));
    ++unanswered;
  }
  std::atomic<bool> stopped{false};
  std::atomic<int> waitedFor{0}, unanswered{0};

 private:
  std::shared_ptr<skypeapi::SkypeTransport> m_client;
};

TEST_F(KeysTest, WithTheSkypeClientStoppedKeysStillChangeTheScreenAndQuitDoesNotWait) {
  auto client = std::make_shared<StoppedClient>(std::make_shared<skypesim::InProcessTransport>(*sim));
  skypeapi::SkypeAPI::setTransport(client);
  ready();
  client->stopped = true;
  press(kSkypeKey);
  ASSERT_TRUE(shows(27));
  EXPECT_EQ(line(4), "  PC mode");
  press(kRed);
  ASSERT_TRUE(shows(0));
  EXPECT_EQ(line(4), "Kavro Tester");
  EXPECT_GT(client->unanswered, 0) << "the keys' commands went to the stopped client";
  const auto before = foundation::Clock::now();
  EXPECT_TRUE(controller->applicationShouldTerminate());
  EXPECT_LT(foundation::Clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(client->waitedFor, 0);
}

}  // namespace
