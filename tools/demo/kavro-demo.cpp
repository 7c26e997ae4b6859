// The demo: the control center runs here, on the simulated host with a simulated screen handset,
// with the Skype client simulator and the recorder as processes of their own on the session bus
// (all on the one host of the session). Alice calls; the handset rings and shows her call; its
// green key answers, its record key has the recorder record both sides; alice hangs up, her
// hang-up stops the recording, and the finished screen shows the call's length. Everything that
// crosses between the programs is printed, and the handset's display each time it changes.
//
// Then kite.2's part: the console runs here too, with the older display handset plugged in and a
// Skype client simulator of its own. Alice calls again; the handset rings, its green key answers
// and its record key asks the recorder to record; once she has hung up, the demo walks the
// handset's menu, its call lists and its contacts, printing each screen as it changes.
//
// Run it on a session bus of its own: `dbus-run-session -- xvfb-run -a build/bin/kavro-demo`
// (tools/demo.sh does this). The near side is the handset's microphone (a 440 Hz tone), which
// the control center routes into the virtual microphone; the far side is a 1000 Hz tone played
// into the virtual speaker for as long as alice is in the call.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "controlcenter/core/KROAudioDeviceMonitor.h"
#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROCallMonitor.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KRORecorderController.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/CallListScreen.h"
#include "controlcenter/screens/ContactListScreen.h"
#include "controlcenter/screens/ScreenManager.h"
#include "controlcenter/screens/callInfo.h"
#include "console/SkypeController.h"
#include "console/skype/SkypeManager.h"
#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DistributedNotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/TextArt.h"
#include "platform/portrouter/Route.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "simulators/handsets/catalog/HandsetCatalog.h"
#include "simulators/handsets/displayhandset/DisplayHandset.h"
#include "simulators/handsets/kite2v2/Kite2v2Handset.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using foundation::seconds;

std::mutex g_printLock;

void say(const char* who, const std::string& text) {
  std::lock_guard<std::mutex> g(g_printLock);
  std::printf("%-11s %s\n", who, text.c_str());
  std::fflush(stdout);
}

class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  ~Process() { stop(); }
  bool running() const { return m_pid > 0; }
  void stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

// Prints the simulator's conversation log as it grows ("<" a command it received, ">" a notification).
class LogFollower {
 public:
  explicit LogFollower(std::string path)
      : m_path(std::move(path)), m_thread([this] { follow(); }, "skype log") {}
  ~LogFollower() {
    m_done = true;
    m_thread.join();
  }

 private:
  void follow() {
    std::ifstream in;
    std::string pending;
    while (!m_done) {
      if (!in.is_open()) in.open(m_path);
      std::string line;
      while (in.is_open() && std::getline(in, line)) {
        if (in.eof()) {  // a line still being written
          pending += line;
          break;
        }
        say("skype", pending + line);
        pending.clear();
      }
      in.clear();
      foundation::Clock::sleepFor(seconds(0.05));
    }
  }
  std::string m_path;
  std::atomic<bool> m_done{false};
  foundation::Thread m_thread;
};

// What crosses the recorder command channel, with the sender of each line named: the controller
// that runs at the time (the control center, then kite.2) or the recorder. The polls that repeat
// (the presence checks' "GET STATUS" and an unchanged status in answer, the once-a-second "PING"
// and "PONG") are shown the first time, then counted, and their counts told once something new
// crosses the channel.
class RecorderChannelLog {
 public:
  void setController(std::string name) {
    flush();
    m_controller = std::move(name);
    m_lastStatus.clear();
  }
  void heard(bool toRecorder, const std::string& text) {
    const std::string who = toRecorder ? m_controller + "->rec" : "rec->" + m_controller;
    const bool status = !toRecorder && text.rfind("STATUS ", 0) == 0;
    const bool poll = text == "GET STATUS" || text == "PING" || text == "PONG" || (status && text == m_lastStatus);
    if (status) m_lastStatus = text;
    auto key = std::make_pair(who, text);
    const auto seen = std::find_if(m_polls.begin(), m_polls.end(), [&](const auto& p) { return p.first == key; });
    if (poll && seen != m_polls.end()) {
      ++seen->second;
      return;
    }
    if (!poll) flush();
    // A new status is news, and the same status answering the next polls is counted from here.
    if (poll || status) m_polls.emplace_back(std::move(key), 0);
    say(who.c_str(), text);
  }
  // The counts of the polls repeated since they were first shown.
  void flush() {
    for (const auto& [line, repeats] : m_polls)
      if (repeats > 0)
        say(line.first.c_str(), line.second + (repeats == 1 ? "  (once more)" : "  (" + std::to_string(repeats) + " times more)"));
    m_polls.clear();
  }

 private:
  std::string m_controller = "cc";
  std::string m_lastStatus;
  std::vector<std::pair<std::pair<std::string, std::string>, int>> m_polls;
};

RecorderChannelLog g_channel;

bool step(const std::string& what, const std::function<bool()>& done, double timeout) {
  say("demo", what);
  if (foundation::RunLoop::main().runUntil(done, seconds(timeout))) return true;
  say("demo", "gave up waiting: " + what);
  return false;
}

fs::path newestRecording() {
  const fs::path folder = foundation::Paths::home() / "Documents" / "KAVRO Audio";
  fs::path newest;
  fs::file_time_type newestTime{};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && (newest.empty() || entry.last_write_time() > newestTime)) {
      newest = entry.path();
      newestTime = entry.last_write_time();
    }
  }
  return newest;
}

// The handset's menus after the call: the main menu, the received calls with the call just made
// on top and its details, then the contacts. Each key waits for the display to be printed.
bool walkTheHandsetsMenus(kro::KROControlCenter& controller, const std::function<void(uint32_t, const char*)>& press) {
  constexpr uint32_t kLeftKey = 0x51, kDownKey = 0x22, kNoKey = 0x32, kListKey = 0x33;
  std::shared_ptr<screens::ScreenManager> manager;
  for (const auto& phone : controller.phoneMonitor()->connectedPhones())
    if (auto* kite = dynamic_cast<kro::KROPhoneKite2v2*>(phone.get())) manager = kite->screenManager();
  if (!manager) return false;
  auto key = [&](uint32_t code, const char* name) {
    press(code, name);
    foundation::RunLoop::main().runFor(seconds(0.4));  // the display is printed as it changes
  };
  say("demo", "the call log: menu, call logs, received calls");
  key(kLeftKey, "left soft");
  key(kLeftKey, "left soft");
  key(kDownKey, "down");
  key(kDownKey, "down");
  key(kLeftKey, "left soft");
  const auto* log = dynamic_cast<const screens::CallListScreen*>(manager->screenStack().back().get());
  const auto call = log ? screens::CallListScreen::callUnder(log->sortedCallIDs(), log->currentCall()) : nullptr;
  if (!call || call->partnerHandle() != "alice") {
    say("demo", "the received calls do not begin with alice's call");
    return false;
  }
  say("demo", "the call just made, newest of the received calls: " + call->partnerName().value_or(""));
  key(kLeftKey, "left soft");
  key(kNoKey, "red");
  say("demo", "the contacts");
  key(kListKey, "list");
  const auto* contacts = dynamic_cast<const screens::ContactListScreen*>(manager->screenStack().back().get());
  if (!contacts || contacts->sortedContactHandles().empty()) {
    say("demo", "the contact list is empty");
    return false;
  }
  say("demo", std::to_string(contacts->sortedContactHandles().size()) + " contacts, the online ones first");
  key(kDownKey, "down");
  key(kDownKey, "down");
  key(kNoKey, "red");
  return true;
}

// kite.2's window as the demo shows it: its status line.
class ConsoleStatus : public kite2::MainWindowView {
 public:
  void setStatusText(const std::string& text) override { say("kite.2", "status: " + text); }
  void setStatusIcon(const std::filesystem::path&) override {}
  bool isVisible() const override { return false; }
  void makeKeyAndOrderFront() override {}
  void miniaturize() override {}
};

// kite.2 with the older display handset: started and attached to a Skype client of its own, alice
// calls, the handset answers and has the recorder record, then its menu, call lists and contacts.
bool runTheConsole(const std::string& bin, const fs::path& work) {
  say("demo", "kite.2: the older display handset plugged in, kite.2 started");
  g_channel.setController("kite.2");
  const std::string skypeLog = (work / "skype-console.log").string();
  Process skype({bin + "/skypesim", "--scenario", KAVRO_SOURCE_DIR "/docs/examples/demo-console.skype", "--log", skypeLog});
  LogFollower follower(skypeLog);
  auto handset = displayhandset::DisplayHandset::plug({.locationID = 0x1A200000});
  ConsoleStatus status;
  kite2::SkypeController::Options options;
  options.bundle = foundation::Bundle(KITE2_BUNDLE_DIR);
  options.skypeManagerFactory = [] { return kite2::SkypeManager::createInstance(); };
  // The simulated handset answers at once: its reports go closer together than a real one's.
  options.timing.reportSpacing = std::chrono::microseconds(500);
  auto console = kite2::SkypeController::create(&status, std::move(options));
  console->awakeFromNib();
  console->applicationDidFinishLaunching();

  // The handset's display each time a new picture is complete.
  std::string shown;
  auto display = foundation::Timer::make(seconds(0.1), true, [&](foundation::Timer&) {
    const auto command = console->_getHidCommand();
    if (!command || command->queuedCommandCount() != 0) return;
    const std::string art = graphics::textArt(handset->display().image());
    if (art == shown) return;
    shown = art;
    say("kite.2", "handset display:\n" + art);
  });
  foundation::RunLoop::main().addTimer(display, foundation::RunLoopMode::Common);
  auto state = [&](uint32_t wanted) { return [&console, wanted] { return console->screenState() == wanted; }; };
  // A key, then the time for its picture to reach the handset and be printed.
  auto press = [&](uint8_t code, const char* name) {
    say("demo", std::string("pressing the older handset's ") + name + " key");
    handset->pressKey(code);
    auto& loop = foundation::RunLoop::main();
    loop.runFor(seconds(0.1));
    loop.runUntil([&] { return console->_getHidCommand() && console->_getHidCommand()->queuedCommandCount() == 0; },
                  seconds(3));
    loop.runFor(seconds(0.15));
  };
  constexpr uint8_t kLeftSoft = 0x1A, kRightSoft = 0x1B, kDown = 0x1E, kGreen = 0x1F, kRed = 0x20, kRecord = 0x34;
  bool ok = step("kite.2: attaching to Skype", [&] { return console->isSkypeConnected(); }, 15) &&
            step("kite.2: waiting for alice to call", state(18), 15);
  if (ok) {
    press(kGreen, "green");
    ok = step("kite.2: answered", state(20), 10);
  }
  if (ok) {
    press(kRecord, "record");
    ok = step("kite.2: talking until alice hangs up", state(21), 15);
    foundation::DistributedNotificationCenter::defaultCenter().post("KRORecorderCommand", "",
                                                                     {{"message", "SET STATUS STOP"}});
  }
  if (ok) {
    press(kRed, "red");
    say("demo", "kite.2: the menu, the received calls with alice's call and its detail");
    press(kLeftSoft, "left soft");
    press(kLeftSoft, "left soft");
    press(kDown, "down");
    press(kDown, "down");
    press(kLeftSoft, "left soft");
    press(kLeftSoft, "left soft");
    press(kRightSoft, "right soft");
    press(kRed, "red");
    say("demo", "kite.2: the contacts");
    press(kDown, "down");
    press(kDown, "down");
    press(kDown, "down");
    press(kRed, "red");
    ok = console->screenState() == 0;
  }
  display->invalidate();
  console->applicationShouldTerminate();
  console.reset();
  foundation::RunLoop::main().runUntilIdle();
  skype.stop();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kavro-demo  (on a session bus and display of its own: tools/demo.sh)\n";
  if (argc > 1) {
    const std::string option = argv[1];
    const bool help = option == "--help" || option == "-h";
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr, "kavro-demo: no session bus; run it as tools/demo.sh does\n");
    return 2;
  }
  setenv("KAVRO_HOST", KAVRO_SOURCE_DIR "/docs/examples/demo-host.plist", 0);
  setenv("NO_AT_BRIDGE", "1", 0);    // no accessibility bus for the recorder's window
  setenv("KAVRO_HEADLESS", "1", 0);  // nobody answers a message box: log it and take the default
  signal(SIGPIPE, SIG_IGN);
  // The control center runs here, so its bundle (texts, key tones) is this program's main bundle,
  // and the applications it starts are the build tree's.
  setenv("KAVRO_ROOT", KAVRO_BIN_DIR "/../root", 0);
  foundation::Bundle::setMain(foundation::Bundle(foundation::Paths::applicationBundle("KAVRO Control Center")));

  if (std::string error; !coreaudio::installDefaultBackend(error)) {
    std::fprintf(stderr, "kavro-demo: %s\n", error.c_str());
    return 1;
  }
  const auto host = sim::SimAudioHost::instance();
  // The screen handset of the host description, plugged in before the control center starts.
  const auto attached = handsets::attachHandsetsFromEnvironment();
  const handsets::Kite2v2Handset* screenHandset = nullptr;
  for (const auto& h : attached) {
    if (auto* k = dynamic_cast<const handsets::Kite2v2Handset*>(h.get())) screenHandset = k;
  }
  // What the handset's microphone hears of the user: a 440 Hz tone.
  if (const auto microphone = screenHandset ? screenHandset->audioDevice() : std::nullopt) {
    sim::InputSignal voice;
    voice.kind = sim::InputSignal::Kind::Sine;
    voice.frequency = 440;
    voice.level = 0.3;
    host->setInputSignal(*microphone, voice);
  }
  const std::string bin = KAVRO_BIN_DIR;
  const fs::path work = fs::temp_directory_path() / ("kavro-demo-" + std::to_string(getpid()));
  fs::create_directories(work);

  // What crosses the recorder command channel.
  auto& bus = foundation::DistributedNotificationCenter::defaultCenter();
  int pings = 0;
  bus.addObserver(&pings, "", [&pings](const std::string& name, const std::string&, const auto& info) {
    const auto message = info.find("message");
    if (message == info.end()) return;
    if (message->second == "PING") ++pings;
    g_channel.heard(name == "KRORecorderCommand", message->second);
  });

  const std::string skypeLog = (work / "skype.log").string();
  Process skype({bin + "/skypesim", "--scenario", KAVRO_SOURCE_DIR "/docs/examples/demo.skype", "--log", skypeLog});
  LogFollower follower(skypeLog);
  auto controller = kro::KROControlCenter::create();
  Process recorder({bin + "/tovacap"});

  // The handset's display, shown each time it changes.
  size_t picturesShown = 0;
  auto display = foundation::Timer::make(seconds(0.2), true, [&](foundation::Timer&) {
    if (!screenHandset) return;
    const size_t count = screenHandset->pictures().size();
    if (count == picturesShown) return;
    picturesShown = count;
    say("handset", "display:\n" + screenHandset->displayArt());
  });
  foundation::RunLoop::main().addTimer(display, foundation::RunLoopMode::Common);

  auto* skypeController = controller->skypeController();
  auto* recorderController = controller->recorderController();
  portrouter::Route farSide;
  bool ok =
      step("waiting for the Skype client to accept the control center", [&] { return skypeController->isAvailable(); }, 15) &&
      step("waiting for the recorder", [&] { return pings > 0; }, 20);
  // The handset's keys, by their places in its key matrix.
  auto press = [&](uint32_t code, const char* name) {
    say("demo", std::string("pressing the handset's ") + name + " key");
    if (auto* h = const_cast<handsets::Kite2v2Handset*>(screenHandset)) {
      h->pressKey(code);
      foundation::RunLoop::main().runFor(seconds(0.1));
      h->releaseKey(code);
    }
  };
  constexpr uint32_t kYesKey = 0x52, kRecordKey = 0x41;
  if (ok) ok = step("waiting for alice to call", [&] { return skypeController->isAnyIncomingCallRinging(); }, 40);
  if (ok) {
    foundation::RunLoop::main().runFor(seconds(1));  // the ringing screen
    press(kYesKey, "green");
    ok = step("answering", [&] { return skypeController->isAnyCallInProgress(); }, 15);
  }
  if (ok) {
    const auto far = host->deviceByUID("DemoFarSide");
    const auto speaker = host->deviceByUID("KAVROVirtualSpeaker");
    if (far && speaker) farSide.start(*far, *speaker);
    press(kRecordKey, "record");
    ok = step("recording the call", [&] { return recorderController->isRecorderRecording(); }, 15);
  }
  if (ok) {
    ok = step("talking until alice hangs up", [&] { return !skypeController->isAnyCallInProgress(); }, 30);
    // Her hang-up ends what is recorded: her side goes silent and the recording stops.
    farSide.stop();
    recorderController->stop();
    ok = step("alice hung up: stopping the recording", [&] { return recorderController->isRecorderIdle(); }, 15) && ok;
    foundation::RunLoop::main().runFor(seconds(1.5));  // the finished screen, then idle again
  }
  if (ok) ok = walkTheHandsetsMenus(*controller, press);
  const fs::path recording = newestRecording();
  if (ok && !recording.empty()) say("demo", "recording: " + recording.string());
  else ok = false;

  display->invalidate();
  controller.reset();
  skype.stop();
  if (ok) ok = runTheConsole(bin, work);
  recorder.stop();
  foundation::Clock::sleepFor(seconds(0.2));  // the log's last lines
  bus.removeObserver(&pings);
  g_channel.flush();
  std::error_code ec;
  fs::remove_all(work, ec);
  say("demo", ok ? "done" : "the demo did not finish");
  return ok ? 0 : 1;
}
