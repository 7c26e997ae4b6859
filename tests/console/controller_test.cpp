#include <gtest/gtest.h>

#include <algorithm>

#include "console/UserProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/iokit/IOReturn.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UsbIdentity.h"
#include "platform/workspace/LoginItems.h"
#include "platform/scripting/Scripting.h"
#include "platform/workspace/Workspace.h"
#include "tests/console/ControllerFixture.h"

using namespace kite2;
using namespace kite2::test;
using displayhandset::DisplayHandset;

namespace {
constexpr uint32_t kFirst = 0x1A200000, kSecond = 0x1A300000, kThird = 0x1A400000;
const std::string kNoHandset = "kite.2: Not connected", kNoSkype = "Skype: Not connected";
}  // namespace

TEST_F(ControllerTest, AHandsetPresentAtStartIsAttachedWithItsAudioDevicesAndStatus) {
  auto& handset = plug(kFirst);
  start();
  ASSERT_EQ(recordRefs(), std::vector<uint32_t>{handset.deviceRef()});
  EXPECT_EQ(window.texts, (std::vector<std::string>{kNoHandset, kNoSkype}));
  EXPECT_EQ(window.icons.back(), "NotConnected.png");
  EXPECT_FALSE(controller->isSkypeConnected());

  // The command object runs: the firmware query goes out first, and its answer is read.
  const auto command = controller->_getHidCommand();
  ASSERT_TRUE(runUntil([&] { return command->fwVersion().has_value(); }));
  EXPECT_EQ(command->fwVersion(), "1.2.3.4");
  const auto sent = handset.receivedReports();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0][2], 0x90);
  EXPECT_EQ(sent[1][2], 0x91);

  // The record: identity, the bundle's setting version, the handset's own audio devices.
  const auto record = controller->_getHidInfo();
  const std::string uid = DisplayHandset::audioDeviceUID("kite.2 USB Phone", kFirst);
  EXPECT_EQ(record->vendorID.integerValue(), foundation::usbVendorID());
  EXPECT_EQ(record->productID.integerValue(), displayhandset::kProductID);
  EXPECT_EQ(record->locationID.integerValue(), kFirst);
  EXPECT_EQ(record->productName, "kite.2 USB Phone");
  EXPECT_EQ(record->settingVersion.stringValue(), "1.0");
  EXPECT_EQ(record->audioOutGUID, uid);
  EXPECT_EQ(record->audioInGUID, uid);
  EXPECT_EQ(record->audioOutDeviceID, handset.audioDevice());
  ASSERT_TRUE(controller->handsetInputDevice() && controller->handsetOutputDevice());
  EXPECT_EQ(controller->handsetOutputDevice()->deviceUID(), uid);
  EXPECT_EQ(controller->virtualDeviceWrapper()->getKite2OutUid(), uid);
  EXPECT_EQ(host->volume(*handset.audioDevice(), false, 1), 0.6f) << "the speaker at 0.6";
  EXPECT_EQ(host->volume(*handset.audioDevice(), true, 0), 0.6f) << "the microphone at 0.6";
  EXPECT_EQ(controller->volumeLevel(), 4);
  EXPECT_EQ(controller->screenState(), 0u);
  EXPECT_TRUE(controller->displayTimerRunning());
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->calls(), (std::vector<std::string>{"connect", "check"}));
  EXPECT_EQ(reports, std::vector<std::string>{"+" + std::to_string(kFirst)});
}

TEST_F(ControllerTest, UnpluggedTheRecordGoesWithItsThreadsAndQuitLeavesNothing) {
  start();
  EXPECT_EQ(window.texts, std::vector<std::string>{kNoHandset});
  EXPECT_TRUE(controller->threadsRunning()) << "the response, LED and recorder threads run without a handset";
  auto& handset = plug(kFirst);
  ASSERT_TRUE(runUntil([&] { return controller->hidInfos().size() == 1; }));
  EXPECT_EQ(window.texts.back(), kNoSkype);
  std::weak_ptr<HandsetRecord> record = controller->_getHidInfo();
  std::weak_ptr<HIDCommand> command = controller->_getHidCommand();
  ASSERT_TRUE(runUntil([&] { return command.lock()->fwVersion().has_value(); }));
  EXPECT_EQ(handset.device().openClients(), 1);

  handset.unplug();
  ASSERT_TRUE(runUntil([&] { return controller->hidInfos().empty(); }));
  EXPECT_EQ(window.texts.back(), kNoHandset);
  EXPECT_TRUE(record.expired()) << "nothing holds the record: the key callback holds it weakly";
  EXPECT_TRUE(command.expired());
  EXPECT_EQ(handset.device().openClients(), 0);
  EXPECT_FALSE(controller->displayTimerRunning());
  EXPECT_EQ(controller->handsetOutputDevice(), nullptr);
  EXPECT_EQ(controller->devAction(), 0);
  EXPECT_EQ(links[0]->calls(), (std::vector<std::string>{"connect", "check", "clear", "disconnect", "waitForWorkers"}));
  EXPECT_EQ(reports, (std::vector<std::string>{"+" + std::to_string(kFirst), "-" + std::to_string(kFirst)}));

  // Plugged again and quit with it attached.
  handset.plugIn();
  ASSERT_TRUE(runUntil([&] { return controller->hidInfos().size() == 1; }));
  EXPECT_TRUE(controller->applicationShouldTerminate());
  EXPECT_TRUE(controller->hidInfos().empty());
  EXPECT_FALSE(controller->threadsRunning());
  EXPECT_FALSE(controller->displayTimerRunning());
  EXPECT_EQ(handset.device().openClients(), 0);
  EXPECT_EQ(foundation::RunLoop::main().timerCount(), 0u);
  handsets.clear();
  EXPECT_EQ(sim::SimulatedRegistry::heldReferences(), baselineReferences) << "every device reference given back";
}

// A second handset of the family and a device of another product, plugged and unplugged in
// every order: the two handsets get records in the order they came, the first is the only one
// started and the only one with a Skype link, the other product never gets a record, and
// nothing is left behind.
TEST_F(ControllerTest, ASecondHandsetWaitsAndAForeignDeviceIsNeverAttachedInAnyOrder) {
  const uint16_t kOtherProduct = displayhandset::kProductID + 1;
  struct Order {
    std::string plugs, unplugs;  // "A" and "B": the handsets, "U": the other product
  };
  std::vector<Order> orders;
  std::string plugs = "ABU";
  do orders.push_back({plugs, "ABU"}); while (std::next_permutation(plugs.begin(), plugs.end()));
  std::string unplugs = "ABU";
  do orders.push_back({"ABU", unplugs}); while (std::next_permutation(unplugs.begin(), unplugs.end()));

  const std::map<char, uint32_t> locations{{'A', kFirst}, {'B', kSecond}, {'U', kThird}};
  for (const Order& order : orders) {
    SCOPED_TRACE("plugged " + order.plugs + ", unplugged " + order.unplugs);
    links.clear();
    start();
    std::vector<char> present;  // the handsets plugged in, in order
    auto check = [&] {
      std::vector<uint32_t> expected;
      for (char h : present)
        if (h != 'U') expected.push_back(handsets.at(locations.at(h))->deviceRef());
      ASSERT_TRUE(runUntil([&] { return recordRefs() == expected; }));
      settle();
      const auto records = controller->hidInfos();
      for (size_t i = 0; i < records.size(); ++i) {
        const bool active = i == 0;
        auto& handset = *handsets.at(uint32_t(records[i]->locationID.integerValue()));
        EXPECT_EQ(handset.device().openClients(), active ? 1 : 0) << "record " << i;
        EXPECT_EQ(records[i]->skypeManager != nullptr, active) << "record " << i;
      }
      if (handsets.contains(kThird)) {
        EXPECT_EQ(handsets.at(kThird)->device().openClients(), 0);
      }
      EXPECT_EQ(window.texts.back(), records.empty() ? kNoHandset : kNoSkype);
    };
    for (char h : order.plugs) {
      plug(locations.at(h), h == 'U' ? kOtherProduct : displayhandset::kProductID);
      present.push_back(h);
      check();
    }
    for (char h : order.unplugs) {
      handsets.at(locations.at(h))->unplug();
      std::erase(present, h);
      check();
    }
    EXPECT_FALSE(controller->displayTimerRunning());
    controller->applicationShouldTerminate();
    EXPECT_FALSE(controller->threadsRunning());
    controller.reset();
    handsets.clear();
    EXPECT_EQ(sim::SimulatedRegistry::heldReferences(), baselineReferences);
    EXPECT_EQ(foundation::RunLoop::main().timerCount(), 0u);
  }
}

// Removing the handset that waits leaves the active one as it is; removing the active one hands
// everything to the next: its keys, its audio devices, its own Skype link, and the display timer.
TEST_F(ControllerTest, OnlyTheActiveHandsetsRemovalHandsOverToTheNext) {
  auto& a = plug(kFirst);
  auto& b = plug(kSecond);
  auto& c = plug(kThird);
  start();
  ASSERT_EQ(recordRefs(), (std::vector<uint32_t>{a.deviceRef(), b.deviceRef(), c.deviceRef()}));
  ASSERT_TRUE(runUntil([&] { return queried(a); }));
  controller->_updateConnectionStatus(SkypeController::kReady);  // Skype attached meanwhile
  settle();
  // The display timer's first tick has drawn the idle screen's clock (later ticks draw it only
  // when the minute changes).
  foundation::RunLoop::main().runFor(std::chrono::milliseconds(1100));
  const auto activeCommand = controller->_getHidCommand();
  const size_t sentToA = a.receivedReports().size();
  const auto output = controller->handsetOutputDevice();

  b.unplug();
  ASSERT_TRUE(runUntil([&] { return controller->hidInfos().size() == 2; }));
  settle();
  EXPECT_EQ(controller->_getHidCommand(), activeCommand);
  EXPECT_EQ(a.receivedReports().size(), sentToA) << "the active handset is not started again";
  EXPECT_EQ(a.device().openClients(), 1);
  EXPECT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->calls(), (std::vector<std::string>{"connect", "check"})) << "Skype keeps its devices";
  EXPECT_TRUE(controller->isSkypeConnected());
  EXPECT_EQ(window.texts.back(), "Ready");
  EXPECT_EQ(controller->handsetOutputDevice(), output);
  EXPECT_TRUE(controller->displayTimerRunning());

  a.unplug();
  ASSERT_TRUE(runUntil([&] { return recordRefs() == std::vector<uint32_t>{c.deviceRef()}; }));
  ASSERT_TRUE(runUntil([&] { return queried(c); })) << "the next handset is started";
  EXPECT_EQ(c.device().openClients(), 1);
  EXPECT_EQ(links[0]->calls(), (std::vector<std::string>{"connect", "check", "SET AUDIO_OUT BuiltInOutput",
                                                         "SET AUDIO_IN BuiltInMicrophone", "clear",
                                                         "disconnect", "waitForWorkers"}));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1]->calls(), (std::vector<std::string>{"connect", "check"}));
  EXPECT_EQ(window.texts.back(), kNoSkype);
  EXPECT_EQ(controller->handsetOutputDevice()->deviceUID(), DisplayHandset::audioDeviceUID("kite.2 USB Phone", kThird));
  EXPECT_TRUE(controller->displayTimerRunning()) << "the new active handset has its display timer";
  c.pressKey(0xB3);
  ASSERT_TRUE(runUntil([&] {
    return std::any_of(controller->keys.begin(), controller->keys.end(), [](auto& k) { return k.key == 0xB300; });
  }));
  EXPECT_EQ(controller->keys.back().deviceRef, c.deviceRef());
}

// At quit Skype goes back to the handset's own devices; the threads and the handset end.
TEST_F(ControllerTest, QuitGivesSkypeTheHandsetsDevicesThenDetachesIt) {
  auto& handset = plug(kFirst);
  start();
  ASSERT_TRUE(runUntil([&] { return queried(handset); }));
  controller->_updateConnectionStatus(SkypeController::kReady);
  EXPECT_EQ(window.icons.back(), "kite2.png");
  const auto link = links.at(0);
  ASSERT_TRUE(controller->applicationShouldTerminate());
  const std::string uid = DisplayHandset::audioDeviceUID("kite.2 USB Phone", kFirst);
  EXPECT_EQ(link->calls(), (std::vector<std::string>{"connect", "check", "SET AUDIO_OUT " + uid, "SET AUDIO_IN " + uid,
                                                     "clear", "disconnect", "waitForWorkers"}));
  EXPECT_TRUE(controller->hidInfos().empty());
  EXPECT_FALSE(controller->threadsRunning());
  EXPECT_EQ(handset.device().openClients(), 0);
  // After the quit the window is left alone.
  const size_t shown = window.texts.size();
  controller->_updateConnectionStatus(SkypeController::kNoHandset);
  EXPECT_EQ(window.texts.size(), shown);
}

// A handset whose microphone is not found: the mute key where no screen takes it mutes nothing
// and says so in the log.
TEST_F(ControllerTest, WithoutTheHandsetsMicrophoneTheMuteKeyOnlyLogs) {
  handsets[kFirst] = std::make_unique<DisplayHandset>(DisplayHandset::Options{.locationID = kFirst});
  DisplayHandset& handset = *handsets[kFirst];
  handset.setAudioForm(handsets::AudioForm::OutputOnly);
  handset.plugIn();
  start();
  controller->handleResults = true;
  ASSERT_TRUE(runUntil([&] { return queried(handset) && controller->handsetOutputDevice() != nullptr; }));
  ASSERT_EQ(controller->handsetInputDevice(), nullptr);
  std::mutex lock;
  int said = 0;
  const auto previous = foundation::setSystemLogHook([&](const std::string& line) {
    std::lock_guard guard(lock);
    said += line.ends_with("]: Audio Input device is empty!");
  });
  controller->setLCMUIStatus(36);
  handset.pressKey(0x2F);
  runUntil([&] {
    std::lock_guard guard(lock);
    return said > 0;
  });
  settle();
  foundation::setSystemLogHook(previous);
  EXPECT_EQ(said, 1);
  EXPECT_EQ(host->mute(*handset.audioDevice(), false, 0), false) << "the earpiece is left as it was";
}

// The idle screen lights the handset's light after 31 s without a key; kite.2's quit puts it out
// (the LED switch) before it lets the handset go.
TEST_F(ControllerTest, QuitPutsTheHandsetsLightOut) {
  auto& handset = plug(kFirst);
  start();
  ASSERT_TRUE(runUntil([&] { return queried(handset); }));
  foundation::RunLoop::main().runFor(std::chrono::seconds(32));
  ASSERT_TRUE(handset.state().ledOn);
  ASSERT_TRUE(controller->applicationShouldTerminate());
  EXPECT_FALSE(handset.state().ledOn);
  const auto reports = handset.receivedReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back()[2], 0x00) << "the LED switch is the last command";
}

// Keys leave the poller at once and reach the main loop in order, with their handset's record;
// a key whose handset is gone by then goes nowhere.
TEST_F(ControllerTest, KeysReachTheMainLoopInOrderAndDieWithTheirHandset) {
  auto& handset = plug(kFirst);
  start();
  ASSERT_TRUE(runUntil([&] { return queried(handset); }));
  for (uint8_t code : {0xB3, 0xB4, 0xB5}) handset.pressKey(code);
  ASSERT_TRUE(runUntil([&] { return controller->keys.size() >= 4; }));
  std::vector<uint16_t> words;
  for (const auto& k : controller->keys) {
    words.push_back(k.key);
    EXPECT_TRUE(k.onMainThread);
    EXPECT_EQ(k.deviceRef, handset.deviceRef());
  }
  EXPECT_EQ(words, (std::vector<uint16_t>{HIDCommand::kFirmwareNotice, 0xB300, 0xB400, 0xB500}));

  // A key handed over while the main thread is busy removing its handset: the removal does not
  // wait for the key, and the key finds no handset afterwards.
  std::weak_ptr<HandsetRecord> record = controller->_getHidInfo();
  controller->keys.clear();
  handset.pressKey(0xB6);
  foundation::Clock::sleepFor(std::chrono::milliseconds(20));  // the poller has handed it over
  controller->deviceRemoved(handset.deviceRef());
  EXPECT_TRUE(record.expired());
  settle();
  EXPECT_TRUE(controller->keys.empty());
}

// The status line's three states, their icons and what they say of Skype.
TEST_F(ControllerTest, TheStatusLineShowsTheConnectionState) {
  start();
  struct Case {
    int code;
    std::string text, icon;
    bool skypeConnected;
  };
  for (const Case& c : {Case{SkypeController::kSkypeNotConnected, kNoSkype, "NotConnected.png", false},
                        Case{SkypeController::kReady, "Ready", "kite2.png", true},
                        Case{SkypeController::kNoHandset, kNoHandset, "NotConnected.png", true}}) {
    controller->_updateConnectionStatus(c.code);
    EXPECT_EQ(window.texts.back(), c.text) << c.code;
    EXPECT_EQ(window.icons.back(), c.icon) << c.code;
    EXPECT_EQ(controller->isSkypeConnected(), c.skypeConnected) << c.code;
  }
  const size_t shown = window.texts.size();
  controller->_updateConnectionStatus(2);  // no such state
  EXPECT_EQ(window.texts.size(), shown);
}

// Skype accepted us: the status reads ready, the first commands are queued in order (Skype's
// sound to the virtual devices only where the host has them), then the five list refreshes start
// in order. An attach answer for a handset that is gone does nothing; Skype going away takes the
// status back and empties the lists.
TEST_F(ControllerTest, SkypesAttachQueuesTheFirstCommandsAndStartsTheListsAndItsLossUndoesIt) {
  const std::vector<std::string> lists{"queryCountOfMissCalls", "UpdateVM", "updateContacts", "updateContactGroup",
                                       "UpdateCallsList"};
  auto withoutVirtualDevices = sim::HostDescription::builtInDefault();
  std::erase_if(withoutVirtualDevices.devices, [](const auto& d) { return d.uid.starts_with("KAVROVirtual"); });
  struct Case {
    const char* name;
    std::optional<sim::HostDescription> host;
    std::vector<std::string> devices;
  };
  for (const Case& c : {Case{"virtual devices", std::nullopt,
                             {"queued SET AUDIO_IN KAVROVirtualMicrophone", "queued SET AUDIO_OUT KAVROVirtualSpeaker"}},
                        Case{"none", withoutVirtualDevices, {}}}) {
    SCOPED_TRACE(c.name);
    if (c.host) host = sim::SimAudioHost::install(*c.host);
    links.clear();
    auto& handset = plug(kFirst);
    start();
    ASSERT_EQ(links.size(), 1u);
    const auto link = links[0];
    link->attached();
    EXPECT_EQ(window.texts.back(), "Ready");
    EXPECT_TRUE(controller->isSkypeConnected());
    std::vector<std::string> expected{"connect", "check", "queued PROTOCOL 2"};
    expected.insert(expected.end(), c.devices.begin(), c.devices.end());
    expected.insert(expected.end(), {"queued GET PROFILE FULLNAME", "queued GET CURRENTUSERHANDLE"});
    expected.insert(expected.end(), lists.begin(), lists.end());
    EXPECT_EQ(link->calls(), expected);

    foundation::NotificationCenter::defaultCenter().post("SkypeNotAvailable");
    EXPECT_EQ(window.texts.back(), kNoSkype);
    EXPECT_FALSE(controller->isSkypeConnected());
    EXPECT_EQ(link->calls().back(), "clear");

    handset.unplug();
    ASSERT_TRUE(runUntil([&] { return controller->hidInfos().empty(); }));
    const size_t made = link->calls().size(), shown = window.texts.size();
    link->attached();  // a late answer for the handset that went
    EXPECT_EQ(link->calls().size(), made);
    EXPECT_EQ(window.texts.size(), shown);
    foundation::NotificationCenter::defaultCenter().post("SkypeNotAvailable");
    EXPECT_EQ(window.texts.back(), kNoHandset);
    controller->applicationShouldTerminate();
    handsets.clear();
  }
}

// The window comes back when the program is opened again; the screen saver is quit only while it
// runs; Skype's results wait in the queue for the response thread.
TEST_F(ControllerTest, ReopenScreenSaverAndSkypeResults) {
  auto& handset = plug(kFirst);
  start();
  EXPECT_FALSE(controller->applicationShouldHandleReopen(true));
  EXPECT_EQ(window.broughtForward, 0) << "a visible window stays as it is";
  window.visible = false;
  EXPECT_FALSE(controller->applicationShouldHandleReopen(false));
  EXPECT_EQ(window.broughtForward, 1);

  auto& workspace = workspace::Workspace::shared();
  const int activity = workspace.systemActivityReports();
  scripting::clearScriptRuns();
  controller->stopScreenSaver();
  EXPECT_EQ(workspace.systemActivityReports(), activity);
  controller->screenSaverStart();
  controller->stopScreenSaver();
  EXPECT_EQ(workspace.systemActivityReports(), activity + 1);
  ASSERT_EQ(scripting::scriptRuns().size(), 1u);
  EXPECT_EQ(scripting::scriptRuns()[0].source, "tell application \"ScreenSaverEngine\" to quit");
  controller->screenSaverStop();
  controller->stopScreenSaver();
  EXPECT_EQ(workspace.systemActivityReports(), activity + 1);

  ASSERT_TRUE(runUntil([&] { return queried(handset); }));
  const auto link = links.at(0);
  ASSERT_TRUE(link->response);
  for (int i = 0; i < 3; ++i) link->respond(0, i, foundation::Value("x"));  // from the link's own thread, say
  ASSERT_TRUE(runUntil([&] { return controller->results == 3; }));
  EXPECT_EQ(controller->pendingResponses(), 0u);
}

// The stored preferences are read at start: texts in the application's defaults, a missing key
// its default, and whether kite.2 is a login item.
TEST_F(ControllerTest, StoredPreferencesAndTheLoginItemAreReadAtStart) {
  foundation::UserDefaults defaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
  start();
  const UserProfile* profile = controller->profile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(std::vector<int>({profile->f1KeyAction(), profile->f2KeyAction(), profile->f3KeyAction(),
                              profile->ringerStyle(), profile->keyToneVolume()}),
            (std::vector<int>{0, 1, 3, 0, 1}));
  EXPECT_EQ(profile->redialHandle(), std::nullopt);
  EXPECT_FALSE(profile->launchApp());
  EXPECT_EQ(profile->appBundlePath(), KITE2_BUNDLE_DIR) << "the running program's own bundle (outside the system's root here)";
  controller->applicationShouldTerminate();

  defaults.setObject("4", "KeyF2Action");
  defaults.setObject("7", "KeyRingerStyle");
  defaults.setObject("2", "KeyToneVolume");
  defaults.setObject("x", "KeyF3Action");  // not a number: 0
  defaults.setObject("echo123", "KeyRedialHandle");
  workspace::LoginItems::add("/Users/someone/Applications/kite.2.app", false);
  start();
  profile = controller->profile();
  EXPECT_EQ(std::vector<int>({profile->f1KeyAction(), profile->f2KeyAction(), profile->f3KeyAction(),
                              profile->ringerStyle(), profile->keyToneVolume()}),
            (std::vector<int>{0, 4, 0, 7, 2}));
  EXPECT_EQ(profile->redialHandle(), "echo123");
  EXPECT_TRUE(profile->launchApp()) << "an entry of this application, wherever it lies";
}

// A handset that another program holds cannot be opened: it gets no record, no Skype link and no
// threads, and the status line and the log say so; as the only handset, and as the next one when
// the active handset goes.
TEST_F(ControllerTest, AHandsetThatCannotBeOpenedKeepsNoRecordAndTheStatusLineSaysSo) {
  const std::vector<iokit::IOReturn> held(10, iokit::kIOReturnExclusiveAccess);  // every attempt of one open
  for (const bool asTheNext : {false, true}) {
    SCOPED_TRACE(asTheNext ? "as the next handset" : "as the only handset");
    std::vector<std::string> logged;
    const auto previous = foundation::setSystemLogHook([&](const std::string& line) { logged.push_back(line); });
    links.clear();
    reports.clear();
    DisplayHandset* first = asTheNext ? &plug(kFirst) : nullptr;
    auto& unopened = plug(kSecond);
    unopened.device().scriptOpenResults(held);
    start();
    if (first) {
      ASSERT_EQ(recordRefs(), (std::vector<uint32_t>{first->deviceRef(), unopened.deviceRef()}));
      first->unplug();
      ASSERT_TRUE(runUntil([&] { return controller->hidInfos().size() < 2; }));
    }
    EXPECT_TRUE(controller->hidInfos().empty());
    EXPECT_EQ(window.texts.back(), "kite.2: The handset cannot be opened");
    EXPECT_FALSE(controller->displayTimerRunning());
    EXPECT_EQ(unopened.device().openClients(), 0);
    EXPECT_TRUE(unopened.receivedReports().empty());
    EXPECT_EQ(links.size(), asTheNext ? 1u : 0u) << "only a handset that opened has a Skype link";
    const std::string one = std::to_string(kFirst), two = std::to_string(kSecond);
    const std::vector<std::string> expected =
        asTheNext ? std::vector<std::string>{"+" + one, "+" + two, "-" + one, "-" + two} : std::vector<std::string>{};
    EXPECT_EQ(reports, expected)
        << "reported attached only while it waited, and gone when it could not be opened";
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) {
                              return line.ends_with("kite.2: the handset kite.2 USB Phone at location 0x1A300000 "
                                                    "cannot be opened; it is left alone");
                            }),
              1);
    foundation::setSystemLogHook(previous);
    controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
  }
}

// When the handset goes, Skype is handed the other devices only while they still exist, else the
// system's default devices.
TEST_F(ControllerTest, RemovalHandsSkypeOnlyOtherDevicesThatStillExist) {
  auto description = sim::HostDescription::builtInDefault();
  sim::AudioDeviceDescription speaker, microphone;
  speaker.name = "Desk Speaker";
  speaker.uid = "DeskSpeaker";
  speaker.outputStreams = {2};
  microphone.name = "Desk Mic";
  microphone.uid = "DeskMic";
  microphone.inputStreams = {1};
  description.devices.insert(description.devices.begin() + 2, {speaker, microphone});
  description.defaultInput = "BuiltInMicrophone";
  description.defaultOutput = "BuiltInOutput";
  host = sim::SimAudioHost::install(description);
  auto& handset = plug(kFirst);
  start();
  ASSERT_TRUE(runUntil([&] { return queried(handset); }));
  controller->_updateConnectionStatus(SkypeController::kReady);
  host->removeDevice(*host->deviceByUID("DeskSpeaker"));
  handset.unplug();
  ASSERT_TRUE(runUntil([&] { return controller->hidInfos().empty(); }));
  EXPECT_EQ(links.at(0)->calls(), (std::vector<std::string>{"connect", "check", "SET AUDIO_OUT BuiltInOutput",
                                                            "SET AUDIO_IN DeskMic", "clear", "disconnect",
                                                            "waitForWorkers"}));
}

// Skype reporting another device than the virtual one: the virtual device is set again, once for
// identical reports that waited together; the virtual device itself, or a direction Skype does not
// have, sends nothing.
TEST_F(ControllerTest, SkypesDevicesAreKeptOnTheVirtualDevicesOncePerWaitingReport) {
  auto& handset = plug(kFirst);
  start();
  controller->handleResults = true;
  ASSERT_TRUE(runUntil([&] { return queried(handset); }));
  const auto link = links.at(0);
  const size_t before = link->calls().size();
  // The response thread waits for the main loop (the user's status is a screen step) while the
  // reports queue up behind it.
  link->respond(3, 1, {});
  for (int i = 0; i < 3; ++i) link->respond(9, 0, foundation::Value("BuiltInMicrophone"));
  link->respond(9, 1, foundation::Value("KAVROVirtualSpeaker"));
  link->respond(9, 1, foundation::Value("BuiltInOutput"));
  link->respond(9, 2, foundation::Value("Elsewhere"));
  ASSERT_TRUE(runUntil([&] { return controller->pendingResponses() == 0 && controller->results == 5; }));
  settle();
  const auto calls = link->calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + long(before), calls.end()),
            (std::vector<std::string>{"queued SET AUDIO_IN KAVROVirtualMicrophone",
                                      "queued SET AUDIO_OUT KAVROVirtualSpeaker"}));
  EXPECT_EQ(controller->currentUserStatus(), 1);
}
