#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhoneKite1v2.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/core/KROPhoneLuma.h"
#include "controlcenter/core/KROPhoneTarn.h"
#include "controlcenter/core/KRORecorderController.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/foundation/UsbIdentity.h"
#include "platform/sim/iokit/SimulatedRegistry.h"
#include "simulators/handsets/vd40800chip/VD40800Handset.h"
#include "tests/controlcenter/core/PhoneFixture.h"

using namespace kro;
using foundation::seconds;
using kavro::test::Texts;

namespace {

class PhoneDetectionTest : public kavro::test::PhoneFixture {
 protected:
  size_t count(const std::string& name) const { return size_t(std::count(notices.begin(), notices.end(), name)); }
  // The system sleeps and wakes again; answers how long the wake held the main thread.
  foundation::Clock::duration sleepAndWake() {
    sim::SimulatedRegistry::systemWillSleep();
    loop.runUntilIdle();
    const auto before = foundation::Clock::now();
    sim::SimulatedRegistry::systemHasPoweredOn();
    loop.runUntilIdle();
    return foundation::Clock::now() - before;
  }
};

template <class T>
bool is(const KROPhone* phone) {
  return phone && typeid(*phone) == typeid(T);
}

}  // namespace

TEST_F(PhoneDetectionTest, EachModelIsFoundOnItsPathAndGoesWhenUnplugged) {
  start();
  // At start-up, with nothing attached, each batch notice comes once.
  EXPECT_EQ(notices, (Texts{"DevicePlunIn", "DevicePullOut"}));
  struct Case {
    const char* model;
    bool (*isModel)(const KROPhone*);
    bool framework;
  };
  for (const Case& c : {Case{"LUMA", is<KROPhoneLuma>, false}, Case{"Tarn", is<KROPhoneTarn>, false},
                        Case{"Kite-1v2", is<KROPhoneKite1v2>, true}, Case{"Kite-2v2", is<KROPhoneKite2v2>, true}}) {
    SCOPED_TRACE(c.model);
    notices.clear();
    auto& handset = plug(c.model, 0x14100000);
    settle();
    KROPhone* phone = monitor().currentPhone();
    ASSERT_TRUE(c.isModel(phone));
    EXPECT_EQ(monitor().connectedPhones().size(), 1u);
    EXPECT_EQ(phone->locationID(), 0x14100000);
    EXPECT_EQ(phone->productName(), handset.productName());
    EXPECT_EQ(phone->relatedAudioDeviceIDs(), std::vector<uint32_t>{*handset.audioDevice()});
    EXPECT_EQ(count("ActivePhoneChanged"), 1u);
    ASSERT_GE(count("DevicePlunIn"), 1u);
    if (c.framework) {
      // Started once its second reference arrived: keys on, matrix set up.
      auto& chip = static_cast<handsets::VD40800Handset&>(handset);
      EXPECT_TRUE(phone->isConnectedToDevice());
      EXPECT_TRUE(chip.keysEnabled());
      EXPECT_EQ(chip.keyboardMasks(), (std::pair<uint8_t, uint8_t>{5, 5}));
      // Its own notice follows the handset becoming current.
      EXPECT_EQ(notices.back(), "DevicePlunIn");
    }

    notices.clear();
    handsets.back()->unplug();
    loop.runFor(seconds(1));
    EXPECT_EQ(monitor().currentPhone(), nullptr);
    EXPECT_TRUE(monitor().connectedPhones().empty());
    EXPECT_EQ(count("ActivePhoneChanged"), 1u);
    EXPECT_GE(count("DevicePullOut"), 1u);
    handsets.pop_back();
  }
}

TEST_F(PhoneDetectionTest, HandsetsAttachedAtStartAreOpenedDuringStartUp) {
  plug("Tarn", 0x14100000);
  plug("Kite-2v2", 0x14200000);
  start();
  settle();
  const auto phones = monitor().connectedPhones();
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_TRUE(is<KROPhoneTarn>(phones[0].get()));
  EXPECT_TRUE(is<KROPhoneKite2v2>(phones[1].get()));
  // The framework's handset arrived last and is current.
  EXPECT_EQ(monitor().currentPhone(), phones[1].get());
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "DevicePullOut"), 1);
}

// The list follows the order of the handsets' input devices, whatever order they arrived in; a
// handset that has claimed no input device stays listed after them.
TEST_F(PhoneDetectionTest, ListFollowsTheInputDevicesAndRemovalPicksTheLastOne) {
  start();
  auto second = handsets::makeHandset("LUMA", 0x14200000);
  second->plugInAudio();  // its audio device is listed before the first handset's
  plug("LUMA", 0x14100000);
  settle();
  second->plugIn();
  settle();
  auto phones = monitor().connectedPhones();
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0]->locationID(), 0x14200000);
  EXPECT_EQ(phones[1]->locationID(), 0x14100000);
  EXPECT_EQ(monitor().currentPhone()->locationID(), 0x14200000);  // the newest

  // A Tarn whose audio device is missing claims nothing but is listed, at the end.
  auto silent = sim::SimulatedRegistry::plugHIDDevice({{"VendorID", int64_t(foundation::usbVendorID())},
                                         {"ProductID", 0x0303},
                                         {"LocationID", 0x14300000},
                                         {"Product", "Tarn USB Phone"}});
  settle();
  phones = monitor().connectedPhones();
  ASSERT_EQ(phones.size(), 3u);
  EXPECT_EQ(phones[2]->locationID(), 0x14300000);
  EXPECT_TRUE(phones[2]->relatedAudioDeviceIDs().empty());

  // Removing the current handset makes the last one of the list current.
  EXPECT_EQ(monitor().currentPhone()->locationID(), 0x14300000);
  notices.clear();
  silent->unplug();
  loop.runFor(seconds(1));
  EXPECT_EQ(monitor().connectedPhones().size(), 2u);
  EXPECT_EQ(monitor().currentPhone()->locationID(), 0x14100000);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), "ActivePhoneChanged"), 1);
  // Making it current again changes nothing.
  notices.clear();
  monitor().setCurrentPhone(monitor().connectedPhones().back());
  EXPECT_TRUE(notices.empty());
}

// Another vendor's device is passed over at once; a maker device of another product is passed
// over once it has settled, 2 s later. Each notice's batch ends with its "DevicePlunIn".
TEST_F(PhoneDetectionTest, OnlyTheMakersDevicesAreWaitedFor) {
  start();
  const auto before = foundation::Clock::now();
  std::vector<foundation::Clock::duration> batchesEnded;
  foundation::NotificationCenter::defaultCenter().addObserver(
      &batchesEnded, "DevicePlunIn", [&](const auto&) { batchesEnded.push_back(foundation::Clock::now() - before); });
  sim::SimulatedRegistry::plugHIDDevice({{"VendorID", 0x046D}, {"ProductID", 0x0304}, {"LocationID", 0x100}});
  loop.runUntilIdle();
  sim::SimulatedRegistry::plugHIDDevice(
      {{"VendorID", int64_t(foundation::usbVendorID())}, {"ProductID", 0x0999}, {"LocationID", 0x200}});
  settle();
  foundation::NotificationCenter::defaultCenter().removeObserver(&batchesEnded);
  EXPECT_EQ(batchesEnded, (std::vector<foundation::Clock::duration>{seconds(0), seconds(2)}));
  EXPECT_TRUE(monitor().connectedPhones().empty());
}

// Handsets whose settle times end together are opened one a pass of the main loop, so that a
// windowed program's events are handled between two openings (a handset's start-up may run the
// loop for a while).
TEST_F(PhoneDetectionTest, HandsetsThatSettleTogetherAreOpenedOneAPass) {
  for (uint32_t i = 0; i < 3; ++i) plug("LUMA", 0x14100000 + (i << 20));
  start();
  foundation::Clock::sleepFor(seconds(2.5));  // every settle time is over, nothing has run yet
  std::vector<size_t> listed{monitor().connectedPhones().size()};
  for (int pass = 0; pass < 20 && listed.back() < 3; ++pass) {
    loop.runMode(foundation::RunLoopMode::Default, foundation::Clock::now(), /*returnAfterSourceHandled=*/true);
    listed.push_back(monitor().connectedPhones().size());
  }
  ASSERT_EQ(listed.back(), 3u) << testing::PrintToString(listed);
  for (size_t i = 1; i < listed.size(); ++i) EXPECT_LE(listed[i] - listed[i - 1], 1u) << testing::PrintToString(listed);
}

// A handset unplugged while it settles is never opened: the handset plugged with it is listed as
// usual, and the batch they came in still ends with its notice.
TEST_F(PhoneDetectionTest, AHandsetRemovedWhileItSettlesIsNeverOpened) {
  start();
  auto& gone = plug("LUMA", 0x14100000);
  plug("Tarn", 0x14200000);
  const auto goneDevice = gone.hidDevices().at(0);
  loop.runFor(seconds(1));
  notices.clear();
  gone.unplug();
  settle();
  EXPECT_EQ(goneDevice->opens(), 0);
  const auto phones = monitor().connectedPhones();
  ASSERT_EQ(phones.size(), 1u);
  EXPECT_TRUE(is<KROPhoneTarn>(phones[0].get()));
  EXPECT_EQ(monitor().currentPhone(), phones[0].get());
  EXPECT_EQ(count("ActivePhoneChanged"), 1u);
  EXPECT_EQ(count("DevicePlunIn"), 1u);
}

// The current handset's devices feed the virtual devices and the recorder, and Skype is pinged.
TEST_F(PhoneDetectionTest, CurrentHandsetIsRoutedAndGivenToTheRecorder) {
  start();
  skype->clear();
  auto& handset = plug("Kite-2v2", 0x14100000);
  settle();
  const std::string uid = handsets::SimulatedHandset::audioDeviceUID(handset.productName(), 0x14100000);
  EXPECT_EQ(controller->recorderController()->audioIn(), uid);
  EXPECT_EQ(controller->recorderController()->audioOut(), uid);
  EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), uid);
  EXPECT_EQ(controller->audioRouter()->speakerDestUid(), uid);
  EXPECT_TRUE(controller->audioRouter()->isVrMicRouting());
  EXPECT_TRUE(controller->audioRouter()->isVrSpeakerRouting());
  EXPECT_GE(host->runningIO(*handset.audioDevice()), 1);
  const Texts sent = skype->texts();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "PING"), 1);
}

// Sleep stops both routings and acknowledges; wake restarts the handsets, then each routing that
// ran, one second apart.
TEST_F(PhoneDetectionTest, SleepAndWake) {
  start();
  auto& handset = static_cast<handsets::VD40800Handset&>(plug("Kite-1v2", 0x14100000));
  settle();
  KROAudioRouter& router = *controller->audioRouter();
  ASSERT_TRUE(router.isVrMicRouting() && router.isVrSpeakerRouting());

  sim::SimulatedRegistry::systemWillSleep();
  loop.runUntilIdle();
  EXPECT_TRUE(sim::SimulatedRegistry::hasSlept());  // acknowledged, not timed out
  EXPECT_FALSE(router.isVrMicRouting());
  EXPECT_FALSE(router.isVrSpeakerRouting());
  EXPECT_FALSE(handset.keysEnabled());

  const auto before = foundation::Clock::now();
  sim::SimulatedRegistry::systemHasPoweredOn();
  loop.runUntilIdle();
  EXPECT_EQ(foundation::Clock::now() - before, seconds(2));
  EXPECT_TRUE(router.isVrMicRouting());
  EXPECT_TRUE(router.isVrSpeakerRouting());
  EXPECT_TRUE(handset.keysEnabled());

  // Only the speaker routing ran: only it comes back, after one second.
  router.stopVrMicRouting();
  EXPECT_EQ(sleepAndWake(), seconds(1));
  EXPECT_FALSE(router.isVrMicRouting());
  EXPECT_TRUE(router.isVrSpeakerRouting());

  // Neither ran: nothing restarts and nothing waits.
  router.stopVrSpeakerRouting();
  EXPECT_EQ(sleepAndWake(), foundation::Clock::duration::zero());
  EXPECT_FALSE(router.isVrMicRouting() || router.isVrSpeakerRouting());
}

// A handset on the chip that shows a further reference at its location: its working command
// object is replaced only by one that starts, and never left running beside it.
TEST_F(PhoneDetectionTest, AFurtherReferenceKeepsTheWorkingCommandObjectUnlessTheNewOneStarts) {
  start();
  auto& handset = static_cast<handsets::VD40800Handset&>(plug("Kite-1v2", 0x14100000));
  settle();
  const auto* phone = dynamic_cast<KROPhoneKite1v2*>(monitor().currentPhone());
  ASSERT_TRUE(phone && phone->hasCommandObject());
  for (const bool newOneOpens : {false, true}) {
    SCOPED_TRACE(newOneOpens ? "the new one starts" : "the new one cannot open the keys");
    if (!newOneOpens) handset.hidDevices()[0]->scriptOpenResults({iokit::kIOReturnExclusiveAccess});
    const auto opensBefore = handset.hidDevices()[0]->opens();
    auto extra = sim::SimulatedRegistry::plugHIDDevice({{"VendorID", int64_t(foundation::usbVendorID())},
                                                        {"ProductID", 0x0407},
                                                        {"LocationID", 0x14100000},
                                                        {"Product", "Kite-1 USB Phone"},
                                                        {"PrimaryUsagePage", 0xFF00},
                                                        {"PrimaryUsage", 3}});
    settle();
    EXPECT_EQ(handset.hidDevices()[0]->opens(), opensBefore + (newOneOpens ? 1 : 0));
    EXPECT_TRUE(phone->hasCommandObject());
    EXPECT_TRUE(handset.keysEnabled());
    skype->clear();
    handset.pressKey(0x44);
    handset.releaseKey(0x44);
    loop.runFor(seconds(0.01));
    const Texts sent = skype->texts();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "BTN_RELEASED 5"), 1);
  }
}

// A quit request while the handsets attached at start settle stops the main loop at once, and no
// handset is opened afterwards, not even when the loop runs again while the program lets its
// objects go. (In a process of its own: the request stays for the rest of the process.)
TEST_F(PhoneDetectionTest, AQuitWhileHandsetsSettleOpensNoMore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (uint32_t i = 0; i < 5; ++i) plug(i % 2 ? "Kite-1v1" : "LUMA", 0x14100000 + (i << 20));
        controller = KROControlCenter::create();
        auto quit = foundation::Timer::scheduled(seconds(1), false, [](foundation::Timer&) { foundation::requestQuit(); });
        loop.run();
        const size_t openedAtQuit = monitor().connectedPhones().size();
        loop.runFor(seconds(5));
        const size_t opened = monitor().connectedPhones().size();
        int hidOpens = 0;
        for (const auto& handset : handsets) hidOpens += handset->hidDevices().at(0)->opens();
        controller.reset();
        handsets.clear();
        std::fprintf(stderr, "%zu handsets opened at the quit, %zu after, %d HID opens\n", openedAtQuit, opened, hidOpens);
        std::_Exit(openedAtQuit == 0 && opened == 0 && hidOpens == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
