// A function key set to the next ring style steps the style and plays it on the handset's buzzer
// for a moment, as the firmware model of the older display handset shows it; a call that rings
// meanwhile is rung.
#include "console/UserProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

// A screen whose keys no screen handler takes (waiting for the recorder during a call): the
// function keys act there.
constexpr uint32_t kNoScreenHandler = 36;
constexpr uint8_t kPreviewCommand = 0x9C;

class RingPreviewTest : public SimulatedSkypeTest {
 protected:
  void TearDown() override {
    SimulatedSkypeTest::TearDown();
    for (const char* key : {"KeyF3Action", "KeyRingerStyle"}) defaults().removeObjectForKey(key);
  }
  static foundation::UserDefaults defaults() {
    return foundation::UserDefaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
  }
  // F3 steps the ring style, which starts at `style`.
  void ready(int style) {
    defaults().setObject(foundation::Value(std::to_string(UserProfile::kActionNextRingStyle)), "KeyF3Action");
    defaults().setObject(foundation::Value(std::to_string(style)), "KeyRingerStyle");
    begin();
    ASSERT_TRUE(runUntil([&] { return !window.texts.empty() && window.texts.back() == "Ready"; }));
    ASSERT_TRUE(shows(0));
    controller->setLCMUIStatus(kNoScreenHandler);
  }
  // F3 pressed, and the style it chose stored.
  void stepTo(int style) {
    handset->pressKey(kF3);
    ASSERT_TRUE(runUntil([&] { return controller->profile()->ringerStyle() == style; }));
  }
};

constexpr std::array<uint8_t, 5> kStyle0{0xE6, 0xEA, 0x0A, 0x12, 0x28}, kStyle1{0x14, 0x6F, 0x03, 0x14, 0x4B};

// Silent plays nothing; the style after it is loaded and heard until the display's second tick
// (one to two seconds, as the ticks fall), then the buzzer is off.
TEST_F(RingPreviewTest, TheNextRingStyleIsHeardForAMomentAndSilentNotAtAll) {
  ready(9);
  stepTo(10);
  settle();
  EXPECT_EQ(reportsWith(kPreviewCommand), 0u) << "silent is not previewed";
  EXPECT_FALSE(handset->state().buzzerOn);

  stepTo(0);
  ASSERT_TRUE(runUntil([&] { return handset->state().previewing; }));
  const auto started = foundation::Clock::now();
  EXPECT_EQ(handset->state().ringPattern, kStyle0) << "the pattern is loaded before it is heard";
  ASSERT_FALSE(window.pages.empty());
  EXPECT_EQ(window.pages.back(), 2) << "the ring-style page is shown";
  ASSERT_TRUE(runUntil([&] { return !handset->state().buzzerOn; }));
  const auto heard = foundation::Clock::now() - started;
  EXPECT_GE(heard, std::chrono::milliseconds(900));
  EXPECT_LE(heard, std::chrono::milliseconds(2100));
  EXPECT_EQ(reportsWith(kPreviewCommand), 1u);
}

// A call that rings while a preview sounds takes the buzzer: it rings on, past the preview's end.
TEST_F(RingPreviewTest, ACallRingingDuringAPreviewRings) {
  ready(0);
  stepTo(1);
  ASSERT_TRUE(runUntil([&] { return handset->state().previewing; }));
  EXPECT_EQ(handset->state().ringPattern, kStyle1);
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  foundation::RunLoop::main().runFor(std::chrono::seconds(3));
  EXPECT_TRUE(handset->state().buzzerOn) << "the call rings";
  EXPECT_FALSE(handset->state().previewing);
}

}  // namespace
