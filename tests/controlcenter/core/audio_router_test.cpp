/*
 * Tests the audio router against a simulated audio host, first by itself and then inside a whole
 * control center. The fixture switches to virtual time and installs the host before a test builds
 * anything, and it collects the names of the router's two change notices in order of arrival. The
 * first test sets both ends directly and looks at the IO running on the simulated devices. The
 * second makes a handset current and reads the chosen ends back from the router and the recorder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROAudioRouter.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPhone.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KRORecorderController.h"
#include "platform/coreaudio/CoreAudioTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "tests/controlcenter/core/ScriptedSkype.h"

using namespace kro;
using foundation::seconds;
using Texts = std::vector<std::string>;

namespace {

// The built-in host plus a handset with a microphone and a speaker, and a headset that only plays.
std::shared_ptr<sim::SimAudioHost> installHost() {
  auto description = sim::HostDescription::builtInDefault();
  sim::AudioDeviceDescription handset;
  handset.name = "Kite-2 USB Phone";
  // The routing test finds this device by name but expects this uid back, so its own literal has
  // to match this one.
  handset.uid = "AppleUSBAudioEngine:KAVRO:Kite-2:14100000:1";
  handset.inputStreams = {1};
  handset.outputStreams = {2};
  description.devices.push_back(handset);
  sim::AudioDeviceDescription headphones;
  headphones.name = "Headphones";
  headphones.uid = "Headphones";
  headphones.outputStreams = {2};
  description.devices.push_back(headphones);
  return sim::SimAudioHost::install(description);
}

class CountingPhone : public KROPhone {
 public:
  // Does no claiming, just counts the calls, so a test can tell one round of claiming from the
  // next.
  void claimAudioDevices() override { ++claims; }
  int claims = 0;
};

class AudioRouterTest : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    host = installHost();
    for (const char* name : {"AudioRouterMicrophoneSrcChanged", "AudioRouterSpeakerDstChanged"}) {
      foundation::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const foundation::Notification& n) { posted.push_back(n.name); });
    }
  }
  // The observers' lambdas hold a raw this, so they must be gone before the fixture is destroyed.
  void TearDown() override { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
  std::shared_ptr<sim::SimAudioHost> host;
  Texts posted;
};

}  // namespace

TEST_F(AudioRouterTest, ChoosingAnEndStartsItsRouteAndTellsTheObservers) {
  auto router = std::make_unique<KROAudioRouter>();
  EXPECT_FALSE(router->isVrMicRouting());
  EXPECT_EQ(router->microphoneSrcUid(), std::nullopt);

  router->setMicSrc("BuiltInMicrophone");
  router->setMicSrc("BuiltInMicrophone");  // the same again: started and told again
  router->setSpeakerDst("Headphones");
  EXPECT_EQ(posted, (Texts{"AudioRouterMicrophoneSrcChanged", "AudioRouterMicrophoneSrcChanged",
                           "AudioRouterSpeakerDstChanged"}));
  EXPECT_EQ(router->microphoneSrcUid(), "BuiltInMicrophone");
  EXPECT_EQ(router->speakerDestUid(), "Headphones");
  EXPECT_TRUE(router->isVrMicRouting());
  EXPECT_TRUE(router->isVrSpeakerRouting());
  EXPECT_EQ(host->runningIO(*host->deviceByName("Headphones")), 1);

  // Stopping and starting again, as around sleep, with the status passed back.
  EXPECT_EQ(router->stopVrMicRouting(), 0);
  EXPECT_FALSE(router->isVrMicRouting());
  EXPECT_EQ(router->startVrMicRouting(), 0);
  EXPECT_TRUE(router->isVrMicRouting());

  // A source the hardware does not have: the failure comes back and nothing runs.
  router->setMicSrc("Unplugged");
  // The choice is kept although it cannot be routed: the uid reads back while the flag shows that
  // the earlier microphone route has ended.
  EXPECT_EQ(router->microphoneSrcUid(), "Unplugged");
  EXPECT_FALSE(router->isVrMicRouting());
  EXPECT_EQ(router->startVrMicRouting(), coreaudio::kAudioHardwareBadDeviceError);

  router.reset();  // going away stops what runs
  // The failed microphone source left the speaker route alone, so this count falls from 1 to 0
  // through the router's destruction.
  EXPECT_EQ(host->runningIO(*host->deviceByName("Headphones")), 0);
  EXPECT_EQ(host->runningIO(*host->deviceByName("KAVRO Speaker with tovaCAP")), 0);
}

// The current handset's devices feed the virtual devices and the recorder; every rebuild of the
// device list has the connected handsets claim their devices again.
TEST_F(AudioRouterTest, CurrentHandsetIsRoutedIntoTheVirtualDevices) {
  auto skype = std::make_shared<kavro::test::ScriptedSkype>();
  skypeapi::SkypeAPI::setTransport(skype);
  auto controller = KROControlCenter::create();
  auto& loop = foundation::RunLoop::main();
  // Lets the start-up work finish; the texts it sends are cleared below, so the later check sees
  // just what the handset caused.
  loop.runFor(seconds(0.1));

  auto phone = std::make_shared<CountingPhone>();
  // The IDs are taken in order. The handset offers both directions, 4242 is an ID the host never
  // gave this test, and Headphones offers output alone: the input stays with the handset, the
  // output moves on to Headphones.
  phone->setRelatedAudioDeviceIDs({*host->deviceByName("Kite-2 USB Phone"), 4242, *host->deviceByName("Headphones")});
  skype->clear();
  controller->phoneMonitor()->insertToConnectedPhones(phone);  // claims once
  controller->phoneMonitor()->setCurrentPhone(phone);

  const std::string handset = "AppleUSBAudioEngine:KAVRO:Kite-2:14100000:1";
  EXPECT_EQ(controller->recorderController()->audioIn(), handset);
  EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), handset);
  EXPECT_EQ(controller->recorderController()->audioOut(), "Headphones");  // the last one of a direction wins
  EXPECT_EQ(controller->audioRouter()->speakerDestUid(), "Headphones");
  EXPECT_TRUE(controller->audioRouter()->isVrMicRouting());
  EXPECT_TRUE(controller->audioRouter()->isVrSpeakerRouting());
  loop.runUntilIdle();
  EXPECT_EQ(skype->texts(), Texts{"PING"});

  EXPECT_EQ(phone->claims, 1);
  host->addDevice(sim::AudioDeviceDescription{"Headset", "Headset", {1}, {2}});
  // The claim follows from the loop's work after the device is added, so the test waits for it
  // instead of checking at once.
  ASSERT_TRUE(loop.runUntil([&] { return phone->claims == 2; }, seconds(5)));
  controller.reset();
}
