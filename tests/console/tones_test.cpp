// The key and DTMF tones on the handset's own output, as the simulated audio host receives them:
// the samples against a tone computed here, the silent channel; the keys pressed on the handset's
// firmware model and what its earpiece plays for each, at which volume, and the earpiece's volume
// afterwards. On the virtual clock.
#include <cmath>
#include <fstream>

#include "console/DTMF_Buffer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"
#include "tests/console/Earpiece.h"
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"
#include "tests/support/AllocationCounter.h"

using namespace kite2;
using namespace kite2::test;
using mtcoreaudio::MTCoreAudioDevice;

namespace {

constexpr int kOut = mtcoreaudio::kMTCoreAudioDevicePlaybackDirection;

class TonesTest : public ControllerTest {
 protected:
  void TearDown() override {
    defaults().removeObjectForKey("KeyToneVolume");
    ControllerTest::TearDown();
    if (output) host->removeDevice(output);
  }
  static foundation::UserDefaults defaults() {
    return foundation::UserDefaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
  }
  // A handset whose earpiece runs at `rate`, attached to a started controller.
  void attach(double rate) {
    if (output) host->removeDevice(output);
    auto& handset = plug(0x1A200000);
    const auto original = MTCoreAudioDevice::deviceWithID(*handset.audioDevice());
    sim::AudioDeviceDescription audio;
    audio.name = *original->deviceName();
    audio.uid = *original->deviceUID();
    audio.inputStreams = {1};
    audio.outputStreams = {2};
    audio.sampleRate = rate;
    host->removeDevice(original->deviceID());
    output = host->addDevice(audio);
    start();
    ASSERT_TRUE(runUntil([&] { return controller->handsetOutputDevice() != nullptr; }));
    settle();
  }

  coreaudio::AudioDeviceID output = 0;
};

// The reference: the two sines of "1" (697 and 1209 Hz) summed for 7000 samples, with the phase
// turn of the generator.
std::vector<float> referenceOfOne(double rate) {
  std::vector<float> tone;
  double a1 = 0, a2 = 0;
  const double d1 = 697 * 6.28318 / float(rate), d2 = 1209 * 6.28318 / float(rate);
  for (int i = 0; i < 7000; ++i) {
    tone.push_back(float(std::sin(a1) + std::sin(a2)));
    a1 += d1;
    if (a1 > 6.28318) a1 -= 6.28318;
    a2 += d2;
    if (a2 > 6.28318) a2 -= 6.28318;
  }
  return tone;
}

// One cycle's output of two channels, as a device hands it to its I/O target (filled with 9.0, a
// value no tone has).
struct StereoCycle {
  explicit StereoCycle(size_t frames) : left(frames, 9.0f), right(frames, 9.0f) {
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, uint32_t(frames * 4), left.data()};
    list.mBuffers[1] = {1, uint32_t(frames * 4), right.data()};
  }
  // The first channel carries the reference (then silence), the second silence throughout.
  void expectToneOfOne(double rate) const {
    const auto reference = referenceOfOne(rate);
    for (size_t f = 0; f < left.size(); ++f) {
      ASSERT_NEAR(left[f], f < reference.size() ? reference[f] : 0.0f, 1e-6f) << f;
      ASSERT_EQ(right[f], 0.0f) << f;
    }
  }
  std::vector<float> left, right;
  coreaudio::AudioBufferList list;
};

// DTMF "1" for 200 ms at 44.1 kHz on a stereo earpiece: the two sines on channel 0 for 7000
// samples, then silence until the device stops; channel 1 silent throughout.
TEST_F(TonesTest, DtmfOneIsTwoSinesOnTheFirstChannelThenSilence) {
  defaults().setObject(foundation::Value("2"), "KeyToneVolume");
  attach(44100);
  host->clearPlayedOutput(output);
  controller->playDTMF('1');
  ASSERT_TRUE(runUntil([&] { return host->playedFrames(output) > 0 && host->runningIO(output) == 0; }));
  settle();
  const auto played = host->playedOutput(output);
  const size_t frames = played.size() / 2;
  ASSERT_GE(frames, 8000u) << "about 200 ms of cycles";
  EXPECT_LE(frames, 9500u);
  const auto reference = referenceOfOne(44100);
  size_t wrong = 0;
  for (size_t f = 0; f < frames; ++f) {
    const float expected = f < reference.size() ? reference[f] : 0.0f;
    wrong += std::abs(played[2 * f] - expected) > 1e-6f || played[2 * f + 1] != 0.0f;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(host->runningIO(output), 0) << "the device stopped";
}

// After the output's format changed, the generator takes the stream as it runs now: a new rate
// in place (the next tone is made at it, without a new generator in the device's I/O target); a
// stream of other channels it leaves to a new generator.
TEST_F(TonesTest, TheGeneratorTakesTheOutputsNewRateAndLeavesOtherStreams) {
  const auto device = [&](const std::string& uid, double rate, std::vector<uint32_t> streams) {
    sim::AudioDeviceDescription audio;
    audio.name = audio.uid = uid;
    audio.outputStreams = std::move(streams);
    audio.sampleRate = rate;
    const auto id = host->addDevice(audio);
    return MTCoreAudioDevice::deviceWithID(id);
  };
  const auto at44 = device("ToneTest44", 44100, {2});
  const auto at48 = device("ToneTest48", 48000, {2});
  const auto wider = device("ToneTestWide", 48000, {3});
  ASSERT_TRUE(at44 && at48 && wider);
  auto generator = DTMF_Buffer::initWithOutputDevice(*at44);
  ASSERT_TRUE(generator);
  EXPECT_FALSE(generator->selectStream(*wider));
  ASSERT_TRUE(generator->selectStream(*at48));
  StereoCycle cycle(7100);
  generator->setDTMF_Key('1');
  generator->readToAudioBufferList(&cycle.list, {});
  cycle.expectToneOfOne(48000);
  for (const auto& d : {at44, at48, wider}) host->removeDevice(d->deviceID());
}

// A cycle longer than the generator was made for (a sound server's quantum grew) is filled to
// its end, without an allocation; a character without a tone ("+") is silence.
TEST(DtmfBuffer, FillsEveryFrameOfALongCycleAndGivesSilenceWithoutATone) {
  auto generator = DTMF_Buffer::initWithOutputSampleRate(44100, 2, 1000);
  ASSERT_TRUE(generator);
  StereoCycle cycle(2500);
  generator->setDTMF_Key('1');
  {
    // The I/O thread's work allocates nothing.
    kavro::test::CountedScope counted;
    generator->readToAudioBufferList(&cycle.list, {});
    EXPECT_EQ(kavro::test::AllocationCounter::count(), 0);
  }
  cycle.expectToneOfOne(44100);
  generator->setDTMF_Key('+');
  generator->readToAudioBufferList(&cycle.list, {});
  EXPECT_TRUE(std::all_of(cycle.left.begin(), cycle.left.end(), [](float s) { return s == 0.0f; }));
}

// --- the keys' tones, pressed on the handset ---

// The handset attached and Skype ready, its keys acted on, and an ear on its earpiece.
class KeyTonesTest : public SimulatedSkypeTest {
 protected:
  void TearDown() override {
    defaults().removeObjectForKey("KeyToneVolume");
    SimulatedSkypeTest::TearDown();
  }
  static foundation::UserDefaults defaults() {
    return foundation::UserDefaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
  }
  void ready() {
    begin();
    ASSERT_TRUE(runUntil([&] { return window.texts.back() == "Ready"; }));
    ASSERT_TRUE(shows(0));
    earpiece.emplace(*host, *handset->audioDevice());
  }
  // What the earpiece plays from the key on (a key's tones are over within half a second, its
  // click alone within 300 ms).
  std::vector<HeardTone> press(uint8_t key, foundation::Clock::duration span = std::chrono::milliseconds(500)) {
    return earpiece->listen([&] { handset->pressKey(key); }, span);
  }
  std::pair<float, float> volumes() const {
    const auto device = *handset->audioDevice();
    return {host->volume(device, false, 1).value_or(-1), host->volume(device, false, 2).value_or(-1)};
  }
  // The click: "1" for 80 ms, the device's cycles within it sounding; at the key-tone volume.
  static void expectClick(const HeardTone& tone, float volume) {
    EXPECT_EQ(tone.character, '1');
    EXPECT_NEAR(tone.lengthMs, 80, 2);
    EXPECT_GE(tone.soundingFrames, 80u * 48 - 512);
    EXPECT_LE(tone.soundingFrames, 80u * 48);
    EXPECT_FLOAT_EQ(tone.volume, volume);
  }
  // A DTMF tone: 200 ms, the tone's 7000 samples sounding and silence after them.
  static void expectDtmf(const HeardTone& tone, char character, float volume) {
    EXPECT_EQ(tone.character, character);
    EXPECT_NEAR(tone.lengthMs, 200, 2);
    EXPECT_EQ(tone.soundingFrames, 7000u);
    EXPECT_FLOAT_EQ(tone.volume, volume);
  }

  std::optional<Earpiece> earpiece;
};

// Every code of the handset's key table pressed on the screen that takes keys and does nothing
// else with them (the recording just saved): the keys marked with a tone click once, the volume,
// record and function keys and the codes that are no key stay silent, and of a run of fast-scroll
// events only those that act click. The table is kept in the build folder.
TEST_F(KeyTonesTest, EachKeyClicksAsTheKeyTableSays) {
  ready();
  controller->setLCMUIStatus(31);
  struct Row {
    uint8_t code;
    const char* key;
    bool click;
  };
  std::vector<Row> rows = {
      {0x1A, "left soft key", true},   {0x1B, "right soft key", true},  {0x1C, "Skype key", true},
      {0x1D, "Up", true},              {0x1E, "Down", true},            {0x1F, "green key", true},
      {0x20, "red key", true},         {0x21, "contacts key", true},    {0x23, "hold key", true},
      {0x2F, "mute key", true},        {0x32, "volume up", false},      {0x33, "volume down", false},
      {0x34, "record key", false},     {0x9A, "ring notice (no key)", false},
  };
  static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (int d = 0; d < 10; ++d) rows.push_back({kite2::test::digit(d), digits[d], true});
  const std::vector<Row> rest = {
      {0xBA, "*", true},
      {0xBB, "#", true},
      {0xC2, "0xC2 (no key of its own)", false},
      {0xC3, "+", true},
      {0xC4, "0xC4 (no key of its own)", false},
      {0xF1, "fast Up, 1st of a run", false},
      {0xF1, "fast Up, 2nd of a run", true},
      {0xF2, "fast Down, 1st of a run", false},
      {0xF2, "fast Down, 2nd of a run", true},
      {0xF3, "F3", false},
      {0xFA, "F1", false},
      {0xFB, "F2", false},
      {0xFF, "firmware version known (no key)", false},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());

  std::ofstream table(kavro::test::screenshotFolder() / "kite2-key-tones.md");
  table << "| Code | Key | Tone at the earpiece |\n|---|---|---|\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // Quickly, one after the other: the saved recording's screen stays while keys come.
    const auto heard = press(row.code, std::chrono::milliseconds(300));
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", row.code);
    table << "| " << code << " | " << row.key << " | " << describe(heard, *earpiece) << " |\n";
    if (!row.click) {
      EXPECT_TRUE(heard.empty()) << describe(heard, *earpiece);
      continue;
    }
    ASSERT_EQ(heard.size(), 1u) << describe(heard, *earpiece);
    expectClick(heard[0], 0.5f);
  }
  EXPECT_EQ(controller->screenState(), 31u) << "no key acted";
  EXPECT_EQ(volumes(), std::make_pair(0.6f, 0.6f)) << "the earpiece is back at the user's volume";
}

// The key-tone setting: off, no tone and no volume change; half, the click at 0.5; full, at 1.0;
// afterwards the earpiece is back at the user's volume on both channels.
TEST_F(KeyTonesTest, TheKeyToneVolumeSettingApplies) {
  struct Case {
    const char* stored;
    float during;  // < 0: no tone
  };
  for (const Case& c : {Case{"0", -1}, Case{"1", 0.5f}, Case{"2", 1.0f}}) {
    SCOPED_TRACE(std::string("key-tone volume ") + c.stored);
    defaults().setObject(foundation::Value(c.stored), "KeyToneVolume");
    ready();
    const auto own = volumes();
    ASSERT_EQ(own, std::make_pair(0.6f, 0.6f));
    const auto heard = press(kRed);
    if (c.during < 0) {
      EXPECT_TRUE(heard.empty()) << describe(heard, *earpiece);
    } else {
      ASSERT_EQ(heard.size(), 1u) << describe(heard, *earpiece);
      expectClick(heard[0], c.during);
    }
    EXPECT_EQ(volumes(), own);
    controller->applicationShouldTerminate();
    controller.reset();
    handsets.clear();
  }
}

// The tones that come on top of the click: the mute key during a call and on hold plays the DTMF
// tone of "1"; on the screen without a handler (the recorder awaited during a call) so do the red,
// green, hold, mute and "+" keys, Up and Down click twice, and a function key plays the DTMF "1"
// instead of a click. Each tone follows the one before it, the click first.
TEST_F(KeyTonesTest, TheCallKeysAndTheScreenWithoutAHandlerPlayTheirTones) {
  ready();
  // What each key played, kept in the build folder beside the key table.
  std::ofstream table(kavro::test::screenshotFolder() / "kite2-key-tones-beyond-the-click.md");
  table << "| Screen | Key | Tones at the earpiece, in order |\n|---|---|---|\n";
  const auto pressOn = [&](const char* screen, uint8_t key, const char* name) {
    const auto heard = press(key);
    table << "| " << screen << " | " << name << " | " << describe(heard, *earpiece) << " |\n";
    return heard;
  };
  // The click, then the DTMF tone of "1" after it.
  const auto expectClickThenDtmf = [&](const std::vector<HeardTone>& heard) {
    ASSERT_EQ(heard.size(), 2u) << describe(heard, *earpiece);
    expectClick(heard[0], 0.5f);
    expectDtmf(heard[1], '1', 0.5f);
    EXPECT_GE(heard[1].startMs, heard[0].startMs + heard[0].lengthMs) << "one after the other";
  };
  ASSERT_EQ(sim->apply("call-from alice"), std::nullopt);
  ASSERT_TRUE(shows(18));
  ASSERT_EQ(press(kGreen).size(), 1u);
  ASSERT_TRUE(shows(20));
  expectClickThenDtmf(pressOn("20 call in progress", 0x2F, "mute"));
  press(kLeftSoft);  // on hold
  ASSERT_TRUE(shows(22));
  expectClickThenDtmf(pressOn("22 call on hold", 0x2F, "mute"));
  press(kLeftSoft);  // back
  ASSERT_TRUE(shows(20));
  EXPECT_TRUE(press(kRecord).empty());
  ASSERT_TRUE(shows(36));

  struct Case {
    uint8_t key;
    const char* name;
    int clicks;  // before the DTMF tone
    bool dtmf;
  };
  // Red here answers (nothing rings): nothing happens to the call; hold holds it: last.
  for (const Case& c : {Case{kUp, "Up", 2, false}, Case{kDown, "Down", 2, false}, Case{0xC3, "+", 1, true},
                        Case{0xC4, "0xC4", 0, false}, Case{kF3, "F3", 0, true}, Case{kRed, "red", 1, true},
                        Case{0x2F, "mute", 1, true}, Case{0x23, "hold", 1, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(controller->screenState(), 36u);
    const auto heard = pressOn("36 recorder awaited in a call", c.key, c.name);
    ASSERT_EQ(heard.size(), size_t(c.clicks + c.dtmf)) << describe(heard, *earpiece);
    for (int i = 0; i < c.clicks; ++i) expectClick(heard[size_t(i)], 0.5f);
    if (c.dtmf) expectDtmf(heard.back(), '1', 0.5f);
  }
  // Green here hangs up.
  ASSERT_TRUE(shows(22));
  press(kLeftSoft);
  ASSERT_TRUE(shows(20));
  press(kRecord);
  ASSERT_TRUE(shows(36));
  expectClickThenDtmf(pressOn("36 recorder awaited in a call", kGreen, "green"));
  EXPECT_TRUE(shows(21));
}

// A tone's own volume changes stay off the output slider and the earpiece's level: after a click
// the volume key goes on from the user's volume, and a volume key pressed while a click plays is
// kept once the click is over.
TEST_F(KeyTonesTest, ToneVolumesStayOffTheSliderAndTheEarpiecesLevel) {
  ready();
  ASSERT_FLOAT_EQ(controller->outputVolumeSlider(), 2.0f / 3);
  ASSERT_EQ(press(kRed).size(), 1u);
  EXPECT_FLOAT_EQ(controller->outputVolumeSlider(), 2.0f / 3);
  press(kVolumeUp);
  ASSERT_TRUE(shows(24));
  EXPECT_EQ(handset->state().volumeLevel, 5);
  EXPECT_EQ(volumes(), std::make_pair(0.8f, 0.8f));

  press(kRed);  // back to the idle screen
  ASSERT_TRUE(shows(0));
  const auto heard = earpiece->listen(
      [&] {
        handset->pressKey(kRed);
        handset->pressKey(0x33);
      },
      std::chrono::milliseconds(500));
  ASSERT_EQ(heard.size(), 1u) << describe(heard, *earpiece);
  EXPECT_EQ(handset->state().volumeLevel, 4);
  EXPECT_EQ(volumes(), std::make_pair(0.6f, 0.6f)) << "the volume key's, not the one before the click";
  EXPECT_FLOAT_EQ(controller->outputVolumeSlider(), 2.0f / 3);
}

}  // namespace
