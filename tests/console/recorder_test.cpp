// The recorder driven from the handset over the session bus: a recorder stand-in in this
// process answers the console's commands as the recorder's command channel does; the Skype client
// simulator, the real Skype manager and the older display handset's firmware model complete the
// picture. The bus carries its messages in real time: virtual time goes on in small steps, and
// after each step the bus is drained (everything posted so far delivered and answered) with the
// virtual clock standing still, so that no presence check times out while an answer is on its way.
#include <thread>

#include "console/RecorderManager.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/scripting/Scripting.h"
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"
#include "tests/support/ProcessSupport.h"

using namespace kite2;
using namespace kite2::test;
using foundation::DistributedNotificationCenter;
using Texts = std::vector<std::string>;

namespace {

constexpr const char* kSentinel = "KavroTest.RecorderSentinel";

// What the recorder answers on its command channel; while it does not run, nothing.
class RecorderStandIn {
 public:
  RecorderStandIn() {
    auto& center = DistributedNotificationCenter::defaultCenter();
    center.addObserver(this, RecorderManager::kCommandNotification,
                       [this](const std::string&, const std::string&, const DistributedNotificationCenter::UserInfo& info) {
                         ++traffic;
                         const auto message = info.find("message");
                         if (running && message != info.end()) take(message->second);
                       });
    center.addObserver(this, RecorderManager::kResponseNotification, [this](auto&&...) { ++traffic; });
    center.addObserver(this, kSentinel, [this](const std::string&, const std::string&,
                                               const DistributedNotificationCenter::UserInfo& info) {
      sentinelSeen = std::stoull(info.at("token"));
    });
  }
  ~RecorderStandIn() { DistributedNotificationCenter::defaultCenter().removeObserver(this); }

  void say(const std::string& text) {
    DistributedNotificationCenter::defaultCenter().post(RecorderManager::kResponseNotification, {}, {{"message", text}});
  }
  // The commands received while running, the presence checks left out.
  Texts commandsBut(const std::string& left) const {
    Texts out;
    for (const auto& c : commands)
      if (c != left) out.push_back(c);
    return out;
  }

  bool running = false;
  std::string state = "IDLE";
  Texts commands;
  size_t traffic = 0;
  uint64_t sentinelSeen = 0;

 private:
  void take(const std::string& text) {
    commands.push_back(text);
    if (text == "GET STATUS") say("STATUS " + state);
    else if (text == "SET STATUS RECORD") status("RECORDING");
    else if (text == "SET STATUS PAUSE" && state == "RECORDING") status("RECORDING_PAUSE");
    else if (text == "SET STATUS RESUME" && state == "RECORDING_PAUSE") status("RECORDING");
    else if (text == "SET STATUS STOP") status("IDLE");
    else if (text.rfind("SET AUDIO_IN ", 0) == 0) say("AUDIO_IN " + text.substr(13));
    else if (text.rfind("SET AUDIO_OUT ", 0) == 0) say("AUDIO_OUT " + text.substr(14));
  }
  void status(const std::string& next) {
    state = next;
    say("STATUS " + state);
  }
};

class RecorderTest : public SimulatedSkypeTest {
 protected:
  void SetUp() override {
    if (!kavro::test::hasSessionBus()) GTEST_SKIP() << "no session bus";
    bus = std::make_unique<kavro::test::PrivateSessionBus>();
    ASSERT_TRUE(bus->running());
    SimulatedSkypeTest::SetUp();
    recorder = std::make_unique<RecorderStandIn>();
    scripting::clearScriptRuns();
  }
  void TearDown() override {
    SimulatedSkypeTest::TearDown();
    recorder.reset();
    bus.reset();
  }

  // Everything posted so far is delivered and handled, round after round until a round brings
  // nothing new; the virtual clock stands still meanwhile (this thread does not wait on it).
  void drainBus() {
    auto& center = DistributedNotificationCenter::defaultCenter();
    for (int round = 0; round < 100 && !m_busLost; ++round) {
      const size_t before = recorder->traffic;
      const uint64_t token = ++m_sentinel;
      center.post(kSentinel, {}, {{"token", std::to_string(token)}});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (recorder->sentinelSeen < token && std::chrono::steady_clock::now() < deadline) {
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (recorder->sentinelSeen < token) {
        // The bus lost a message: the test fails at once rather than pumping on for hours.
        ADD_FAILURE() << "the bus did not deliver the sentinel " << token;
        m_busLost = true;
        return;
      }
      foundation::RunLoop::main().runUntilIdle();
      if (recorder->traffic == before) return;
    }
  }
  // Virtual time in steps of 5 ms, the bus drained after each, until pred() holds.
  bool pumpUntil(const std::function<bool()>& pred, foundation::Clock::duration timeout = std::chrono::seconds(10)) {
    const auto end = foundation::Clock::now() + timeout;
    drainBus();
    while (!m_busLost && !pred() && foundation::Clock::now() < end) {
      foundation::RunLoop::main().runFor(std::chrono::milliseconds(5));
      drainBus();
    }
    return pred();
  }
  // As shows(): the state reached with the handset's queue and the responses worked off, and then
  // 300 ms more.
  bool showsNow(uint32_t state) {
    const bool shown = pumpUntil([&] {
      const auto command = controller->_getHidCommand();
      return controller->screenState() == state && command && command->queuedCommandCount() == 0 &&
             controller->pendingResponses() == 0;
    });
    if (shown) pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    return shown;
  }
  // Attached with Skype ready, the idle screen shown and the recorder (when it runs) answered.
  void attachIdle() {
    begin();
    ASSERT_TRUE(pumpUntil([&] { return !window.texts.empty() && window.texts.back() == "Ready"; }));
    ASSERT_TRUE(showsNow(0));
    if (recorder->running) { ASSERT_TRUE(pumpUntil([&] { return controller->recorderAnswered(); })); }
  }
  // Attached with Skype ready and its call history loaded (one finished call in it, whose answers
  // complete the loading: calls are followed from then on), and a call from alice in progress.
  void attachInCall() {
    for (const char* text : {"CALL 40 TYPE OUTGOING_P2P", "CALL 40 PARTNER_HANDLE bob", "CALL 40 STATUS FINISHED"})
      ASSERT_EQ(sim->apply(text), std::nullopt) << text;
    begin();
    ASSERT_TRUE(pumpUntil([&] { return !window.texts.empty() && window.texts.back() == "Ready"; }));
    ASSERT_TRUE(pumpUntil([&] { return controller->hasDispatched(12); })) << "the call history is loaded";
    ASSERT_TRUE(showsNow(0));
    ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
    ASSERT_TRUE(showsNow(18));
    ASSERT_EQ(sim->apply("CALL " + std::to_string(controller->activeCallID()) + " STATUS INPROGRESS"), std::nullopt);
    ASSERT_TRUE(showsNow(20));
  }
  std::string text(const std::string& key) const {
    return foundation::Bundle(KITE2_BUNDLE_DIR).localizedString(key, "", "MainMenu");
  }
  Texts chatMessages() const {
    Texts out;
    for (const auto& c : sim->commands())
      if (c.rfind("MESSAGE ", 0) == 0) out.push_back(c);
    return out;
  }
  // The handset's display, all pages in one text.
  std::string screenText() const {
    std::string lines;
    for (int page = 0; page < 8; ++page) lines += "[" + line(page) + "]";
    return lines;
  }
  std::string handsetOut() const { return controller->virtualDeviceWrapper()->getKite2OutUid(); }
  std::string handsetIn() const { return controller->virtualDeviceWrapper()->getKite2InUid(); }

  std::unique_ptr<kavro::test::PrivateSessionBus> bus;
  std::unique_ptr<RecorderStandIn> recorder;
  uint64_t m_sentinel = 0;
  bool m_busLost = false;
};

// With the recorder running: the handset's devices are announced once, a PING is answered, and
// during a call the handset records, pauses, resumes and stops the recording; the recording
// screens follow the recorder's status, and the start of the recording tells the partner by chat.
TEST_F(RecorderTest, TheHandsetRecordsACallPausesResumesAndStops) {
  recorder->running = true;
  attachInCall();
  ASSERT_TRUE(pumpUntil([&] { return controller->recorderAnswered(); }));
  ASSERT_FALSE(handsetOut().empty());
  recorder->say("PING");
  ASSERT_TRUE(pumpUntil([&] { return recorder->commandsBut("GET STATUS").size() >= 3; }));
  EXPECT_EQ(recorder->commandsBut("GET STATUS"),
            (Texts{"SET AUDIO_OUT " + handsetOut(), "SET AUDIO_IN " + handsetIn(), "PONG"}));

  handset->pressKey(kRecord);
  ASSERT_TRUE(showsNow(33));
  keepPicture("recording-call");
  EXPECT_EQ(line(6), "    Ally");
  EXPECT_EQ(controller->recorderStatus(), 4u);
  EXPECT_EQ(chatMessages(), (Texts{"MESSAGE alice " + text("RECORDING_CONVERSATION")}));
  // Skype announces the call once more while it is recorded: the recording screen comes back
  // without a second message to the partner.
  const size_t events = controller->dispatched().size();
  ASSERT_EQ(sim->apply("notify CALL " + std::to_string(controller->activeCallID()) + " STATUS INPROGRESS"), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return controller->dispatched().size() > events; }));
  ASSERT_TRUE(showsNow(33));
  EXPECT_EQ(chatMessages().size(), 1u);

  handset->pressKey(kLeftSoft);
  ASSERT_TRUE(showsNow(34));
  keepPicture("recording-call-paused");
  EXPECT_EQ(controller->recorderStatus(), 5u);
  handset->pressKey(kLeftSoft);
  ASSERT_TRUE(showsNow(33));
  handset->pressKey(kRightSoft);
  ASSERT_TRUE(pumpUntil([&] { return recorder->state == "IDLE"; }));
  ASSERT_TRUE(showsNow(20));
  EXPECT_EQ(controller->recorderStatus(), 1u);
  EXPECT_EQ(line(6), "    Ally");

  EXPECT_EQ(recorder->commandsBut("GET STATUS"),
            (Texts{"SET AUDIO_OUT " + handsetOut(), "SET AUDIO_IN " + handsetIn(), "PONG", "PONG", "FOCUS",
                   "SET STATUS RECORD", "FOCUS", "SET STATUS PAUSE", "FOCUS", "SET STATUS RESUME", "FOCUS",
                   "SET STATUS STOP"}));
}

// With the recorder not running, the record key during a call shows the recorder's start screen,
// starts the recorder by script and asks for the recording only once the recorder answers.
TEST_F(RecorderTest, TheRecordKeyStartsTheRecorderByScriptWhenItDoesNotRun) {
  attachInCall();
  // The key is pressed once Skype's own announcements of the call have settled (a press right
  // after answering has a test of its own).
  pumpUntil([] { return false; }, std::chrono::seconds(4));
  ASSERT_EQ(controller->screenState(), 20u);
  handset->pressKey(kRecord);
  ASSERT_TRUE(showsNow(36));
  keepPicture("recorder-starting");
  ASSERT_TRUE(pumpUntil([&] { return !scripting::scriptRuns().empty(); }));
  EXPECT_EQ(scripting::scriptRuns().front().source, "activate application \"tovaCAP\"");
  pumpUntil([] { return false; }, std::chrono::seconds(3));
  EXPECT_EQ(controller->screenState(), 36u);
  EXPECT_TRUE(recorder->commands.empty()) << "nothing is heard while the recorder does not run";

  recorder->running = true;  // the recorder has come up
  ASSERT_TRUE(showsNow(33));
  EXPECT_EQ(chatMessages(), (Texts{"MESSAGE alice " + text("RECORDING_CONVERSATION")}));
  const Texts commands = recorder->commandsBut("GET STATUS");
  const Texts record{"FOCUS", "PONG", "SET STATUS RECORD"};
  EXPECT_NE(std::search(commands.begin(), commands.end(), record.begin(), record.end()), commands.end());
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "SET AUDIO_OUT " + handsetOut()), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "SET STATUS RECORD"), 1);
}

// Outside a call: the record key on the idle screen opens the recorder's main screen; there the
// handset records, pauses, resumes (the recording screen at once) and stops; the saving screen
// gives way to the idle screen after two seconds.
TEST_F(RecorderTest, TheRecordScreensOutsideACallFollowTheRecorder) {
  recorder->running = true;
  attachIdle();
  const size_t from = recorder->commandsBut("GET STATUS").size();
  struct Step {
    uint8_t key;
    uint32_t state;
    const char* text;
    uint32_t recorderStatus;
  };
  for (const Step& step : {Step{kRecord, 28, "RECORD", 0}, Step{kRecord, 29, "RECORDING", 2},
                           Step{kLeftSoft, 30, "PAUSE", 3}, Step{kLeftSoft, 29, "RECORDING", 2},
                           Step{kRightSoft, 31, "SAVINGFILE", 1}}) {
    SCOPED_TRACE(step.text);
    handset->pressKey(step.key);
    ASSERT_TRUE(showsNow(step.state));
    EXPECT_NE(screenText().find(text(step.text)), std::string::npos) << screenText();
    EXPECT_EQ(controller->recorderStatus(), step.recorderStatus);
  }
  keepPicture("recording-saved");
  ASSERT_TRUE(showsNow(0));
  const Texts all = recorder->commandsBut("GET STATUS");
  EXPECT_EQ(Texts(all.begin() + long(from), all.end()),
            (Texts{"FOCUS", "FOCUS", "PONG", "FOCUS", "SET STATUS RECORD", "FOCUS", "SET STATUS PAUSE", "FOCUS",
                   "SET STATUS RESUME", "FOCUS", "SET STATUS STOP", "FOCUS"}));
}

// The routing device the user picks in the window is the recorder's device too.
TEST_F(RecorderTest, ARoutingDevicePickedInTheWindowGoesToTheRecorder) {
  recorder->running = true;
  begin();
  ASSERT_TRUE(pumpUntil([&] { return !window.texts.empty() && window.texts.back() == "Ready"; }));
  ASSERT_TRUE(pumpUntil([&] { return controller->recorderAnswered(); }));
  const auto& menus = controller->audioDeviceMenus();
  ASSERT_GE(menus.routingIn.size(), 1u);
  const size_t from = recorder->commandsBut("GET STATUS").size();
  controller->onChangeSkypeAudioInDevice(0);
  ASSERT_TRUE(pumpUntil([&] { return recorder->commandsBut("GET STATUS").size() > from; }));
  const std::string sent = recorder->commandsBut("GET STATUS").back();
  EXPECT_EQ(sent.rfind("SET AUDIO_IN ", 0), 0u) << sent;
  EXPECT_TRUE(mtcoreaudio::MTCoreAudioDevice::deviceWithUID(sent.substr(13))) << "a device that exists: " << sent;
}

// The recorder comes up while Skype runs and the user has routed another device: its first
// answer puts Skype back on the virtual devices, announces the handset's devices to it once, and
// the routing pop-ups show the handset again.
TEST_F(RecorderTest, TheRecordersFirstAnswerPutsSkypeAndTheRoutingOnTheHandset) {
  attachIdle();
  const auto& chosen = controller->audioDeviceMenus();
  const auto builtIn = std::find(chosen.routingOut.begin(), chosen.routingOut.end(), "Built-in Output");
  ASSERT_NE(builtIn, chosen.routingOut.end());
  controller->onChangeSkypeAudioOutDevice(int(builtIn - chosen.routingOut.begin()));
  ASSERT_EQ(chosen.routingOut[size_t(chosen.routingOutSelected)], "Built-in Output");
  // Where the virtual speaker is played: the device of a running route (the handset's device
  // runs the microphone's route too).
  const auto builtInOutput = host->deviceByUID("BuiltInOutput");
  const auto handsetAudio = host->deviceByUID(handsetOut());
  ASSERT_TRUE(builtInOutput && handsetAudio);
  const auto routes = [&] { return std::pair{host->runningIO(*builtInOutput), host->runningIO(*handsetAudio)}; };
  const auto routed = routes();
  ASSERT_EQ(routed.first, 1);
  drainBus();  // the choice was told to a recorder that does not run: it is lost
  const size_t skypeFrom = sim->commands().size();

  recorder->running = true;
  ASSERT_TRUE(pumpUntil([&] { return controller->recorderAnswered(); }));
  pumpUntil([] { return false; }, std::chrono::seconds(1));
  const auto& vd = *controller->virtualDeviceWrapper();
  const auto toSkype = sim->commands();
  const Texts sinceAnswer(toSkype.begin() + long(skypeFrom), toSkype.end());
  for (const std::string& expected : {"SET AUDIO_OUT " + vd.getVirtualSpeakerUid(), "SET AUDIO_IN " + vd.getVirtualMicUid()})
    EXPECT_EQ(std::count(sinceAnswer.begin(), sinceAnswer.end(), expected), 1) << expected;
  const Texts toRecorder = recorder->commandsBut("GET STATUS");
  EXPECT_EQ(Texts(toRecorder.begin(), toRecorder.begin() + std::min<long>(2, long(toRecorder.size()))),
            (Texts{"SET AUDIO_OUT " + handsetOut(), "SET AUDIO_IN " + handsetIn()}));
  EXPECT_EQ(std::count(toRecorder.begin(), toRecorder.end(), "SET AUDIO_OUT " + handsetOut()), 1);
  EXPECT_EQ(routes(), std::pair(0, routed.second + 1)) << "the virtual speaker plays on the handset again";
  const AudioDeviceMenus& shown = window.menus;
  ASSERT_GE(shown.routingOutSelected, 0);
  ASSERT_GE(shown.routingInSelected, 0);
  EXPECT_EQ(shown.routingOut[size_t(shown.routingOutSelected)], "kite.2");
  EXPECT_EQ(shown.routingIn[size_t(shown.routingInSelected)], "kite.2");
}

// An incoming call refused while the recorder records (or pauses) outside a call gives the
// recording screen back, drawn, in place of the idle screen.
TEST_F(RecorderTest, ARefusedCallGivesTheRecordingScreenBack) {
  recorder->running = true;
  attachIdle();
  handset->pressKey(kRecord);
  ASSERT_TRUE(showsNow(28));
  struct Case {
    uint8_t key;  // on the recording screen, before the call comes
    uint32_t state;
    const char* text;
  };
  for (const Case& c : {Case{kRecord, 29, "RECORDING"}, Case{kLeftSoft, 30, "PAUSE"}}) {
    SCOPED_TRACE(c.text);
    handset->pressKey(c.key);
    ASSERT_TRUE(showsNow(c.state));
    ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
    ASSERT_TRUE(showsNow(18));
    handset->pressKey(kRed);
    ASSERT_TRUE(showsNow(c.state));
    EXPECT_NE(screenText().find(text(c.text)), std::string::npos) << screenText();
  }
}

// The record key pressed right after answering, while the recorder does not run yet: Skype
// announcing the call anew leaves the wait for the recorder as it is, and the recording starts
// once the recorder answers, without a second press.
TEST_F(RecorderTest, SkypeAnnouncingTheCallAnewKeepsTheWaitForTheRecorder) {
  attachInCall();
  handset->pressKey(kRecord);
  ASSERT_TRUE(showsNow(36));
  const size_t events = controller->dispatched().size();
  ASSERT_EQ(sim->apply("notify CALL " + std::to_string(controller->activeCallID()) + " STATUS INPROGRESS"), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return controller->dispatched().size() > events; }));
  // The first seconds of the call, in which Skype announces it again by itself.
  pumpUntil([] { return false; }, std::chrono::seconds(4));
  EXPECT_EQ(controller->screenState(), 36u);

  recorder->running = true;
  ASSERT_TRUE(showsNow(33));
  EXPECT_EQ(std::count(recorder->commands.begin(), recorder->commands.end(), "SET STATUS RECORD"), 1);
  EXPECT_EQ(chatMessages(), (Texts{"MESSAGE alice " + text("RECORDING_CONVERSATION")}));
}

// A wait for a starting recorder ends when its screen is left: the call that was to be recorded
// has ended, and a recorder that comes up later is not asked to record.
TEST_F(RecorderTest, AWaitForTheRecorderEndsWhenItsScreenIsLeft) {
  attachInCall();
  pumpUntil([] { return false; }, std::chrono::seconds(4));
  handset->pressKey(kRecord);
  ASSERT_TRUE(showsNow(36));
  ASSERT_EQ(sim->apply("far-hangs-up alice"), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return controller->screenState() != 36; }));
  recorder->running = true;
  ASSERT_TRUE(pumpUntil([&] { return controller->recorderAnswered(); }));
  pumpUntil([] { return false; }, std::chrono::seconds(2));
  EXPECT_EQ(std::count(recorder->commands.begin(), recorder->commands.end(), "SET STATUS RECORD"), 0);
}

}  // namespace

// While the recorder answers, the status thread asks it about five times a second: every
// presence check sleeps its 200 ms, however quickly the answer comes.
TEST_F(RecorderTest, ARunningRecorderIsAskedForItsStatusAboutFiveTimesASecond) {
  recorder->running = true;
  attachIdle();
  const auto asked = [&] { return std::count(recorder->commands.begin(), recorder->commands.end(), "GET STATUS"); };
  const auto before = asked();
  pumpUntil([] { return false; }, std::chrono::seconds(2));
  const auto inTwoSeconds = asked() - before;
  EXPECT_GE(inTwoSeconds, 8);
  EXPECT_LE(inTwoSeconds, 11);
}
