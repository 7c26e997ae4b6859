// The recorder's controller on the simulated host: states and clicks, recordings and their
// names, start failures, device routing, the gain control's level and the disk-space check.
#include "recorder/app/recController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/coreaudio/AudioBackend.h"
#include "recorder/app/playerUnitUIUpdater.h"
#include "recorder/engine/agcUnit.h"
#include "recorder/engine/recorderStatus.h"
#include "tests/recorder/support/fileSizeLimit.h"
#include "tests/recorder/support/recordingView.h"
#include "tests/recorder/support/simHost.h"
#include "tests/recorder/support/wavFile.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The simulated host as an audio system that refuses to start one device's I/O or reports
// volumes out of range.
class alteredHost : public coreaudio::AudioBackend {
 public:
  explicit alteredHost(std::shared_ptr<coreaudio::AudioBackend> host) : m_host(std::move(host)) {}
  coreaudio::AudioDeviceID refusedStart = coreaudio::kAudioObjectUnknown;
  std::optional<float> reportedVolume;

  coreaudio::OSStatus getProperty(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& a,
                                  coreaudio::PropertyValue& out) override {
    const coreaudio::OSStatus status = m_host->getProperty(object, a, out);
    if (status == coreaudio::noErr && reportedVolume && a.mSelector == coreaudio::kAudioDevicePropertyVolumeScalar)
      out = *reportedVolume;
    return status;
  }
  coreaudio::OSStatus setProperty(coreaudio::AudioObjectID object, const coreaudio::AudioObjectPropertyAddress& a,
                                  const coreaudio::PropertyValue& value) override {
    return m_host->setProperty(object, a, value);
  }
  coreaudio::OSStatus isPropertySettable(coreaudio::AudioObjectID object,
                                         const coreaudio::AudioObjectPropertyAddress& a, bool& out) override {
    return m_host->isPropertySettable(object, a, out);
  }
  coreaudio::OSStatus startIO(coreaudio::AudioDeviceID device, bool input, bool output, IOProc proc, void* context,
                              uint64_t& handle) override {
    if (device == refusedStart) return coreaudio::kAudioHardwareUnspecifiedError;
    return m_host->startIO(device, input, output, proc, context, handle);
  }
  coreaudio::OSStatus stopIO(uint64_t handle) override { return m_host->stopIO(handle); }

 private:
  std::shared_ptr<coreaudio::AudioBackend> m_host;
};

class recControllerTest : public test::recControllerFixture {
 protected:
  coreaudio::AudioDeviceID deviceNamed(const std::string& name) { return *host->deviceByName(name); }
  // The audio system refuses to start the device's I/O from now on.
  void refuse(coreaudio::AudioDeviceID device) {
    auto altered = std::make_shared<alteredHost>(host);
    altered->refusedStart = device;
    useBackend(altered);
  }
  // Installs the backend and binds the recording units anew (a unit keeps the backend it was
  // bound on).
  void useBackend(std::shared_ptr<coreaudio::AudioBackend> backend) {
    coreaudio::installBackend(backend);
    for (recorderUnit* unit : {&core->inputRecorder, &core->virtualMicRecorder, &core->virtualSpeakerRecorder})
      if (unit->getDevice()) unit->setSrcDevice(unit->getDevice());
  }
  void touch(const std::string& name) { std::ofstream(fs::path(folder()) / name) << "x"; }
  Texts filesInFolder() {
    Texts names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(recControllerTest, StartUpBindsEveryUnitAndAnnouncesIdle) {
  start();
  EXPECT_EQ(core->virtualMicRecorder.getDevice()->uid, "KAVROVirtualMicrophone");
  EXPECT_EQ(core->virtualSpeakerRecorder.getDevice()->uid, "KAVROVirtualSpeaker");
  EXPECT_EQ(core->routedPlayer.getDevice()->uid, "KAVROVirtualSpeaker");
  EXPECT_EQ(core->settings.recordDeviceUID, "BuiltInMicrophone");
  EXPECT_EQ(core->settings.playDeviceUID, "BuiltInOutput");
  EXPECT_FALSE(core->agc->isEnabled());
  // The record device's first binding announces the state, and so do the controls' start-up.
  EXPECT_EQ(takeSent(), (Texts{"RECORDER ACTIVATED", "STATUS IDLE", "STATUS IDLE"}));
  EXPECT_EQ(view.buttons[kRecordButtonId], kStateUp);
  EXPECT_EQ(view.buttons[kStopButtonId], kStateDisabled);
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(recControllerTest, DualRecordingTakesBothVirtualDevicesIntoOneFile) {
  host->setInputSignal(deviceNamed(kVirtualMicName), test::sine(440, 0.3));
  host->setInputSignal(deviceNamed(kVirtualSpeakerName), test::sine(1000, 0.3));
  start();
  takeSent();
  core->controlCenterAlive = true;
  controller->onRecordButtonPressed();
  EXPECT_EQ(controller->state(), DualRecording);
  EXPECT_EQ(view.buttons[kRecordButtonId], kStateDisabled);
  EXPECT_TRUE(view.gaugeShown);
  runFor(1.5);
  EXPECT_EQ(view.displayStatus, "Recording");
  controller->onPauseButtonPressed();
  EXPECT_EQ(controller->state(), DualRecordingPaused);
  controller->onPauseButtonPressed();  // already paused: ignored, no STATUS
  controller->onRecordButtonPressed();  // resumes
  EXPECT_EQ(controller->state(), DualRecording);
  runFor(1);
  controller->onStopButtonPressed();
  EXPECT_EQ(controller->state(), Idle);
  controller->onStopButtonPressed();  // idle: ignored
  Texts statuses;
  for (const auto& t : takeSent())
    if (t != "PING") statuses.push_back(t);
  EXPECT_EQ(statuses, (Texts{"STATUS RECORDING", "STATUS RECORDING_PAUSE", "STATUS RECORDING", "STATUS IDLE"}));
  EXPECT_EQ(view.scans.back(), folder());  // the new file gets listed
  EXPECT_TRUE(core->virtualMicRecorder.units.empty());
  EXPECT_TRUE(core->virtualSpeakerRecorder.units.empty());

  const test::wavFile wav = test::wavFile::read(folder() + "/20260105_0001.WAV");
  EXPECT_GT(wav.frames() / 44100.0, 2.3);
  // One second before the pause (the phase of each tone jumps at the pause).
  const std::vector<double> all = wav.channel(1);
  const std::vector<double> right(all.begin() + 4410, all.begin() + 4410 + 44100);
  EXPECT_NEAR(test::goertzelPower(right, 440, 44100), 0.3 * 0.3 / 2, 0.01);
  EXPECT_NEAR(test::goertzelPower(right, 1000, 44100), 0.3 * 0.3 / 2, 0.01);
}

TEST_F(recControllerTest, NewFilesTakeTheNextCounterFreeInAllTypes) {
  start();
  struct Case {
    uint32_t timestamp;
    std::string custom, type;
    Texts existing;
    std::string expected;
  };
  const Case cases[] = {
      {1, "", "WAV", {"20260105_0001.WAV", "20260105_0002.MP3"}, "20260105_0003.WAV"},
      {1, "", "M4A", {"20260105_0001.M4A", "20260104_0002.WAV"}, "20260105_0002.M4A"},
      {0, "call", "WAV", {}, "call_0001.WAV"},
      {0, "call", "WAV", {"call_0001.M4A"}, "call_0002.WAV"},
      {0, "", "WAV", {}, "_0001.WAV"},
      // Names that would leave the folder are cleaned, and "." or ".." are refused.
      {0, "../../etc/x", "WAV", {}, "....etcx_0001.WAV"},
      {0, "a\\b@c!d#e$f%g", "WAV", {}, "abcdefg_0001.WAV"},
      {0, "..", "WAV", {}, "_0001.WAV"},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    for (const auto& name : c.existing) touch(name);
    core->settings.useTimestampName = c.timestamp;
    core->settings.customFileName = c.custom;
    core->settings.fileType = c.type;
    EXPECT_EQ(controller->nextFileName(), c.expected) << c.custom << " " << c.type;
  }
  // A WAV recording is made under that name, inside the folder.
  for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
  core->settings.fileType = "WAV";
  core->settings.customFileName = "../escape";
  EXPECT_TRUE(controller->createNewFile());
  EXPECT_EQ(filesInFolder(), Texts{"..escape_0001.WAV"});
}

TEST_F(recControllerTest, FailedStartsShowTheirMessageAndLeaveNothingBehind) {
  start();
  struct Case {
    std::function<void()> arrange;
    bool dual;
    std::string message;
  };
  const Case cases[] = {
      {[&] { core->settings.fileType = "OGG"; }, false, "Create file error."},
      {[&] { core->settings.recordFolder = (home / "gone").string(); }, false, "Create file error."},
      // The speaker side is asked for first, even when the microphone side is bound.
      {[&] { core->virtualSpeakerRecorder.setSrcDevice(nullptr); }, true,
       "KAVRO Speaker with tovaCAP unavailable，please re-install。"},
      {[&] { core->virtualMicRecorder.setSrcDevice(nullptr); }, true,
       "KAVRO Microphone with tovaCAP unavailable，please re-install。"},
      {[&] { core->inputRecorder.setSrcDevice(nullptr); }, false,
       "No KAVRO Device! Please make sure that your KAVRO device is inserted in USB port and is able to "
       "record(ex, kite.2 or LUMA)."},
      // The audio system refuses a device's I/O: no file is left behind, not even the one the
      // side that did start (the microphone's, started first) wrote to.
      {[&] { refuse(deviceNamed("Built-in Microphone")); }, false, "Start recording error."},
      {[&] { refuse(deviceNamed(kVirtualSpeakerName)); }, true, "Start dual-recording error."},
      {[&] { refuse(deviceNamed(kVirtualMicName)); }, true, "Start dual-recording error."},
  };
  const recSettings saved = core->settings;
  for (const Case& c : cases) {
    useBackend(host);
    core->settings = saved;
    controller->onDeviceChanged(true);
    messages.clear();
    takeSent();
    c.arrange();
    core->controlCenterAlive = c.dual;
    controller->onRecordButtonPressed();
    settle();  // the box opens once the click has been handled
    EXPECT_EQ(messages, Texts{c.message});
    EXPECT_EQ(controller->state(), Idle);
    EXPECT_EQ(takeSent(), Texts{"STATUS IDLE"}) << c.message;
    EXPECT_TRUE(core->inputRecorder.units.empty() && core->virtualMicRecorder.units.empty() &&
                core->virtualSpeakerRecorder.units.empty());
    EXPECT_TRUE(fs::is_empty(saved.recordFolder)) << c.message;
  }
  useBackend(host);
  // In Traditional Chinese.
  core->settings = saved;
  core->settings.language = "Traditional Chinese";
  controller->onDeviceChanged(true);
  core->settings.recordFolder = (home / "gone").string();
  messages.clear();
  controller->onRecordButtonPressed();
  settle();
  EXPECT_EQ(messages, Texts{"無法建立檔案。"});
}

TEST_F(recControllerTest, ClicksThatDoNotApplyAreIgnoredSilently) {
  start();
  takeSent();
  controller->onStopButtonPressed();
  controller->onPauseButtonPressed();
  controller->onRepeatButtonPressed();
  controller->onPlayButtonPressed();  // no current file
  controller->onRecordButtonPressed();
  ASSERT_EQ(controller->state(), Recording);
  controller->onPlayButtonPressed();
  controller->onPhonetestButtonPressed();
  controller->onRecordButtonPressed();
  EXPECT_EQ(controller->seek(1), kNotAllowedNow);
  EXPECT_EQ(controller->stopPlaying(), kNotAllowedNow);
  EXPECT_EQ(controller->startRecording(false), kNotAllowedNow);
  EXPECT_EQ(takeSent(), Texts{"STATUS RECORDING"});
  EXPECT_TRUE(messages.empty());
}

TEST_F(recControllerTest, PlaybackFollowsThePlayPauseAndStopClicks) {
  start();
  controller->onRecordButtonPressed();
  runFor(2.5);
  controller->onStopButtonPressed();
  controller->onRecordButtonPressed();
  runFor(1);
  controller->onStopButtonPressed();
  takeSent();

  view.current = "20260105_0001.WAV";
  controller->onPlayButtonPressed();
  ASSERT_EQ(controller->state(), Playing);
  EXPECT_EQ(view.timeBarMax, 2);
  ASSERT_EQ(core->mainPlayer.units.size(), 1u);  // the display updater
  EXPECT_TRUE(dynamic_cast<playerUnitUIUpdater*>(core->mainPlayer.units[0].get()));
  controller->onPauseButtonPressed();
  EXPECT_EQ(controller->state(), PlayingPaused);
  controller->onPlayButtonPressed();  // the same file resumes
  EXPECT_EQ(controller->state(), Playing);
  controller->onPauseButtonPressed();
  view.current = "20260105_0002.WAV";
  controller->onPlayButtonPressed();  // another file: stopped, then played
  EXPECT_EQ(core->mainPlayer.getReader()->getFileName(), folder() + "/20260105_0002.WAV");
  EXPECT_EQ(controller->state(), Playing);
  // The repeat button goes back by the interval, never before the start.
  EXPECT_EQ(controller->seek(0.5f), 0);
  controller->onRepeatButtonPressed();
  EXPECT_EQ(core->mainPlayer.getCurrentTime(), 0.0f);
  // An end notice of a playback that is over (this one has not ended) stops nothing.
  recController::atEndFunc(&core->mainPlayer, controller.get());
  settle();
  EXPECT_EQ(controller->state(), Playing);
  // The end of the file arrives from the player as a Stop click.
  runFor(3);
  EXPECT_EQ(controller->state(), Idle);
  EXPECT_EQ(view.timeBar, 0);
  std::erase(sent, "PING");
  EXPECT_EQ(takeSent(), (Texts{"STATUS PLAYING", "STATUS PLAYING_PAUSE", "STATUS PLAYING", "STATUS PLAYING_PAUSE",
                               "STATUS PLAYING", "STATUS IDLE"}));

  // In dual mode playback goes to the virtual speaker.
  core->controlCenterAlive = true;
  controller->onPlayButtonPressed();
  EXPECT_EQ(controller->state(), RoutedPlaying);
  view.current = "missing.WAV";
  controller->onPlayButtonPressed();
  settle();
  EXPECT_EQ(messages, Texts{"Start playing error."});
  EXPECT_EQ(controller->state(), Idle);
}

// Over the command channel, as a control application drives it: a call recorded in each format
// and played back to the virtual speaker, with the display as the updaters write it and the
// replies of every step. LAME records 320 kbit/s at 8 kHz as 64 kbit/s; the display shows the
// setting while recording, and the playback the bit rate measured from the file (its bytes over
// its length, the encoder's information frame included).
TEST_F(recControllerTest, EachFormatIsRecordedAndPlayedBackWithItsDisplayAndReplies) {
  host->setInputSignal(deviceNamed(kVirtualMicName), test::sine(440, 0.3));
  host->setInputSignal(deviceNamed(kVirtualSpeakerName), test::sine(1000, 0.3));
  host->setOutputCaptureCap(60);
  start();
  struct Case {
    std::string type;
    uint32_t rate, bitrate;
    std::string recording, file, playing;
  };
  const Case cases[] = {
      {"WAV", 44100, 128, "WAV|44.1K|N/A|Stereo", "20260105_0001.WAV", "WAV|44.1K|N/A|Stereo"},
      {"MP3", 44100, 128, "MP3|44.1K|128Kbit|Stereo", "20260105_0002.MP3", "MP3|44.1K|129Kbit|Stereo"},
      {"M4A", 48000, 128, "AAC|48K|N/A|Stereo", "20260105_0003.M4A", "AAC|48K|N/A|Stereo"},
      {"MP3", 8000, 320, "MP3|8.0K|320Kbit|Stereo", "20260105_0004.MP3", "MP3|8.0K|66Kbit|Stereo"},
  };
  const coreaudio::AudioDeviceID speaker = deviceNamed(kVirtualSpeakerName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    core->settings.fileType = c.type;
    core->settings.sampleRate = c.rate;
    core->settings.bitrate = c.bitrate;
    takeSent();
    command("SET STATUS RECORD");
    EXPECT_EQ(controller->state(), DualRecording);
    runFor(2.45);  // the seconds are written at the timer's 400 ms
    EXPECT_EQ(view.displayed.back(), c.recording + "|Recording|2");
    command("SET STATUS STOP");
    EXPECT_EQ(view.displayed.back(), "||||Ready|0");

    view.current = c.file;
    host->clearPlayedOutput(speaker);
    view.displayed.clear();
    command("SET STATUS PLAY");
    EXPECT_EQ(controller->state(), RoutedPlaying);
    EXPECT_EQ(view.timeBarMax, 2);
    runFor(1.3);
    EXPECT_EQ(view.displayed.front(), c.playing + "|Playing|0");
    EXPECT_EQ(view.displayed.back(), c.playing + "|Playing|1");
    EXPECT_EQ(view.timeBar, 1);
    command("SET STATUS PAUSE");
    const float at = core->routedPlayer.getCurrentTime();
    runFor(1);
    EXPECT_EQ(core->routedPlayer.getCurrentTime(), at);
    command("SET STATUS RESUME");
    runFor(2);
    EXPECT_EQ(controller->state(), Idle);
    EXPECT_EQ(view.displayed.back(), "||||Ready|0");
    std::erase(sent, "PING");
    EXPECT_EQ(takeSent(), (Texts{"STATUS RECORDING", "STATUS IDLE", "STATUS PLAYING", "STATUS PLAYING_PAUSE",
                                 "STATUS PLAYING", "STATUS IDLE"}));
    // The far side heard the whole recording: about 2.45 s of both tones.
    const std::vector<float> played = host->playedOutput(speaker);
    std::vector<double> left;
    for (size_t f = 0; f < played.size() / 2; ++f) left.push_back(played[2 * f]);
    EXPECT_NEAR(double(left.size()) / 48000, 2.5, 0.15);
    const std::vector<double> middle(left.begin() + 24000, left.begin() + 72000);
    EXPECT_NEAR(test::goertzelPower(middle, 440, 48000), 0.045, 0.012);
    EXPECT_NEAR(test::goertzelPower(middle, 1000, 48000), 0.045, 0.012);
  }
}

TEST_F(recControllerTest, TheCloseBoxAsksBeforeItStopsARecordingAndHides) {
  start();
  controller->onRecordButtonPressed();
  answer = recButton::Cancel;
  controller->onClick(kCloseBoxId);
  settle();
  EXPECT_EQ(messages, Texts{"Stop recording?"});
  EXPECT_EQ(controller->state(), Recording);
  EXPECT_EQ(view.hides, 0);
  answer = recButton::OK;
  controller->onClick(kCloseBoxId);
  settle();
  EXPECT_EQ(controller->state(), Idle);
  EXPECT_EQ(view.hides, 1);
  controller->onClick(kCloseBoxId);  // idle: hides without asking
  EXPECT_EQ(view.hides, 2);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(recControllerTest, TheMicrophoneTestEndsByItselfAfterFifteenAndAHalfSeconds) {
  start();
  takeSent();
  core->controlCenterAlive = true;
  controller->onPhonetestButtonPressed();
  ASSERT_EQ(controller->state(), DualMicTest);
  EXPECT_EQ(view.phonetestState, kStateDown);
  EXPECT_TRUE(core->virtualMicRecorder.units.size() == 2 && core->virtualSpeakerRecorder.units.size() == 1);
  runFor(15);
  EXPECT_EQ(controller->state(), DualMicTest);
  runFor(1.5);
  EXPECT_EQ(controller->state(), Idle);
  Texts statuses;
  for (const auto& t : takeSent())
    if (t != "PING") statuses.push_back(t);
  EXPECT_EQ(statuses, (Texts{"STATUS IDLE", "STATUS IDLE"}));
}

TEST_F(recControllerTest, LosingTheRecordDeviceEndsTheRecordingAndBindsTheNextOne) {
  sim::AudioDeviceDescription usb = test::simDevice("USB Headset", "usb", 1, 0);
  host->addDevice(usb);
  start();
  core->settings.recordDeviceUID = "usb";
  controller->onDeviceChanged(false);
  ASSERT_EQ(core->inputRecorder.getDevice()->uid, "usb");
  controller->onRecordButtonPressed();
  ASSERT_EQ(controller->state(), Recording);
  takeSent();

  host->removeDevice(*host->deviceByUID("usb"));
  ASSERT_TRUE(foundation::RunLoop::main().runUntil(
      [&] { return !core->deviceList->getInputDeviceByUID("usb"); }, foundation::seconds(5)));
  controller->onDeviceChanged(false);
  settle();
  EXPECT_EQ(controller->state(), Idle);
  EXPECT_EQ(messages, Texts{"Recording terminated due to record device removed."});
  EXPECT_EQ(core->settings.recordDeviceUID, "BuiltInMicrophone");
  EXPECT_EQ(takeSent(), Texts{"STATUS IDLE"});
  EXPECT_EQ(filesInFolder(), Texts{"20260105_0001.WAV"});

  // With no input device left: the id is emptied and the no-device message shown.
  messages.clear();
  host->removeDevice(*host->deviceByUID("BuiltInMicrophone"));
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return !core->deviceList->getFirstInputDevice(); },
                                                   foundation::seconds(5)));
  controller->onDeviceChanged(false);
  settle();
  EXPECT_EQ(core->settings.recordDeviceUID, "");
  EXPECT_FALSE(core->inputRecorder.getDevice());
  EXPECT_EQ(messages.back(),
            "No KAVRO Device! Please make sure that your KAVRO device is inserted in USB port and is able to "
            "record(ex, kite.2 or LUMA).");
}

TEST_F(recControllerTest, ADualRecordingThatLosesAVirtualDeviceStops) {
  start();
  core->controlCenterAlive = true;
  controller->onRecordButtonPressed();
  ASSERT_EQ(controller->state(), DualRecording);
  takeSent();
  host->removeDevice(deviceNamed(kVirtualSpeakerName));
  controller->onDeviceChanged(false);
  settle();
  EXPECT_EQ(controller->state(), Idle);
  EXPECT_EQ(messages, Texts{"KAVRO Speaker with tovaCAP unavailable，please re-install。"});
  EXPECT_EQ(takeSent(), Texts{"STATUS IDLE"});
  // The file was completed.
  const test::wavFile wav = test::wavFile::read(folder() + "/20260105_0001.WAV");
  EXPECT_EQ(wav.dataSize() + 44, wav.bytes.size());
}

// The audio system making the virtual devices anew (its daemon restarted): the units are bound
// to the new ones without a word, and a dual recording takes both again.
TEST_F(recControllerTest, VirtualDevicesMadeAnewAreBoundAgain) {
  start();
  std::vector<sim::AudioDeviceDescription> virtuals;
  for (const auto& d : sim::HostDescription::builtInDefault().devices)
    if (d.name == kVirtualMicName || d.name == kVirtualSpeakerName) virtuals.push_back(d);
  ASSERT_EQ(virtuals.size(), 2u);
  for (const auto& d : virtuals) host->removeDevice(deviceNamed(d.name));
  controller->onDeviceChanged(false);
  for (const auto& d : virtuals) host->addDevice(d);
  controller->onDeviceChanged(false);
  settle();
  EXPECT_EQ(core->virtualSpeakerRecorder.getDevice()->deviceID, deviceNamed(kVirtualSpeakerName));
  EXPECT_EQ(core->routedPlayer.getDevice()->deviceID, deviceNamed(kVirtualSpeakerName));
  EXPECT_EQ(core->virtualMicRecorder.getDevice()->deviceID, deviceNamed(kVirtualMicName));
  EXPECT_TRUE(messages.empty()) << messages[0];
  core->controlCenterAlive = true;
  controller->onRecordButtonPressed();
  EXPECT_EQ(controller->state(), DualRecording);
  runFor(0.5);
  controller->onStopButtonPressed();
  EXPECT_GT(test::wavFile::read(folder() + "/20260105_0001.WAV").frames(), 0u);
}

// What the audio system tells of a recording device: its I/O dropped ends the recording as the
// device going away does, the file complete; a stall filled with silence is told once per recording.
TEST_F(recControllerTest, TheAudioSystemDroppingADevicesIOEndsTheRecordingAndAStallIsToldOnce) {
  start();
  const auto speaker = deviceNamed(kVirtualSpeakerName), builtIn = deviceNamed("Built-in Microphone");
  auto tell = [&](coreaudio::AudioDeviceID device, coreaudio::AudioObjectPropertySelector selector) {
    coreaudio::notifyPropertiesChanged(device, {{selector, coreaudio::kAudioObjectPropertyScopeGlobal, 0}});
    coreaudio::waitForNotifications();
    settle();
  };
  const std::string stall =
      "The audio system delivered no sound for a while; that stretch of the recording is silence. Recording goes on.";
  core->controlCenterAlive = true;
  controller->onRecordButtonPressed();
  ASSERT_EQ(controller->state(), DualRecording);
  runFor(0.5);
  takeSent();
  tell(builtIn, coreaudio::kAudioDevicePropertyDeviceIsRunning);  // not recorded from: nothing
  tell(speaker, coreaudio::kAudioDeviceProcessorOverload);
  tell(speaker, coreaudio::kAudioDeviceProcessorOverload);
  EXPECT_EQ(messages, Texts{stall});
  EXPECT_EQ(controller->state(), DualRecording);
  tell(speaker, coreaudio::kAudioDevicePropertyDeviceIsRunning);
  EXPECT_EQ(controller->state(), Idle);
  EXPECT_EQ(messages, (Texts{stall, "KAVRO Speaker with tovaCAP unavailable，please re-install。"}));
  EXPECT_EQ(takeSent(), Texts{"STATUS IDLE"});
  const test::wavFile wav = test::wavFile::read(folder() + "/20260105_0001.WAV");
  EXPECT_EQ(wav.dataSize() + 44, wav.bytes.size());
  EXPECT_GT(wav.frames(), 0u);

  // A single recording: the next one's stall is told again; the device's end is the record device's.
  messages.clear();
  core->controlCenterAlive = false;
  controller->onRecordButtonPressed();
  ASSERT_EQ(controller->state(), Recording);
  tell(builtIn, coreaudio::kAudioDeviceProcessorOverload);
  tell(builtIn, coreaudio::kAudioDevicePropertyDeviceIsRunning);
  EXPECT_EQ(controller->state(), Idle);
  EXPECT_EQ(messages, (Texts{stall, "Recording terminated due to record device removed."}));
}

// Volumes the audio system reports out of range (or not a number) show as the bar's ends.
TEST_F(recControllerTest, VolumesOutOfRangeShowAtTheBarsEnds) {
  start();
  auto altered = std::make_shared<alteredHost>(host);
  coreaudio::installBackend(altered);
  for (const auto& [reported, shown] : {std::pair{1e30f, 100}, std::pair{3.5f, 100}, std::pair{-2.0f, 0}}) {
    altered->reportedVolume = reported;
    controller->onVolumeCheck();
    EXPECT_EQ(view.recordBar, shown) << reported;
  }
  coreaudio::installBackend(host);
}

TEST_F(recControllerTest, TheGainControlTakesTheLevelOverOnceAndGivesItBack) {
  const auto mic = *host->deviceByUID("BuiltInMicrophone");
  start();
  core->inputRecorder.getDevice()->setInputVolume(0.4f, audioDevice::kAllChannels);
  command("SET AGC ON");
  EXPECT_EQ(takeSent().back(), "AGC ON");
  EXPECT_FLOAT_EQ(*host->volume(mic, true, 1), 1.0f);
  EXPECT_FALSE(view.recordBarEnabled);
  // Again, and after a device routing: the user's level stays the one kept.
  command("SET AGC ON");
  controller->onDeviceChanged(false);
  EXPECT_NEAR(core->settings.savedMicVolume, 0.4, 1e-6);
  command("SET AGC OFF");
  EXPECT_EQ(takeSent().back(), "AGC OFF");
  EXPECT_NEAR(*host->volume(mic, true, 1), 0.4f, 1e-6);
  EXPECT_TRUE(view.recordBarEnabled);
  // At the end of the program the level comes back too, and the setting stays on.
  command("SET AGC ON");
  controller->shutdown();
  EXPECT_NEAR(*host->volume(mic, true, 1), 0.4f, 1e-6);
  EXPECT_EQ(core->settings.agcOn, 1u);
}

TEST_F(recControllerTest, DiskSpaceIsCountedIn64BitsAndStopsARunningRecording) {
  EXPECT_EQ(recController::freeMegabytes(512, 2048), 1u);  // half-KiB fragments are not lost
  EXPECT_EQ(recController::freeMegabytes(4096, 255), 0u);
  EXPECT_EQ(recController::freeMegabytes(4096, 1ull << 40), 4ull << 30);  // 4 PiB
  EXPECT_EQ(recController::freeMegabytes(1ull << 40, 1ull << 40), 1ull << 60);

  start();
  uint64_t freeBytes = 512 * 1024;
  int32_t failure = 0;
  controller->setSpaceQuery([&](const std::string&, uint64_t& out) {
    out = freeBytes;
    return failure;
  });
  controller->onSpaceCheck();  // idle: nothing
  controller->onRecordButtonPressed();
  controller->onPauseButtonPressed();
  controller->onSpaceCheck();  // paused: nothing
  settle();
  EXPECT_TRUE(messages.empty());
  controller->onRecordButtonPressed();
  controller->onSpaceCheck();
  settle();
  EXPECT_EQ(messages, Texts{"No enough disk space available, stop recording。"});
  EXPECT_EQ(controller->state(), Idle);

  // A failing query shows its box; the ticks that come while it is open add none.
  messages.clear();
  failure = ENOENT;
  onMessage = [&](const recMessage&) {
    controller->onSpaceCheck();
    controller->onSpaceCheck();
  };
  controller->onSpaceCheck();
  settle();
  EXPECT_EQ(messages, Texts{"Get free disk space error"});
  onMessage = nullptr;
  controller->onSpaceCheck();
  settle();
  EXPECT_EQ(messages.size(), 2u);
}

}  // namespace
}  // namespace recorder

namespace recorder {
namespace {

TEST_F(recControllerTest, AFailingWriteEndsTheRecordingWithTheDiskMessage) {
  // The file may not grow past a quarter second of audio: the next write fails as a full disk
  // would.
  const test::fileSizeLimit limit(44 + 44100);
  ASSERT_TRUE(limit.set());
  start();
  for (const bool dual : {false, true}) {
    SCOPED_TRACE(dual ? "dual" : "single");
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    takeSent();
    messages.clear();
    core->controlCenterAlive = dual;
    controller->onRecordButtonPressed();
    ASSERT_EQ(controller->state(), dual ? DualRecording : Recording);
    runFor(2);
    EXPECT_EQ(controller->state(), Idle);
    EXPECT_EQ(messages, Texts{"No enough disk space available, stop recording。"});
    Texts statuses;
    for (const auto& t : takeSent())
      if (t != "PING") statuses.push_back(t);
    EXPECT_EQ(statuses, (Texts{"STATUS RECORDING", "STATUS IDLE"}));
    const Texts files = filesInFolder();
    ASSERT_EQ(files.size(), 1u);
    const test::wavFile wav = test::wavFile::read(folder() + "/" + files[0]);
    EXPECT_EQ(wav.dataSize() + 44, wav.bytes.size());
    EXPECT_EQ(wav.riffSize() + 8, wav.bytes.size());
    EXPECT_GT(wav.frames(), 10000u);
    EXPECT_EQ(wav.bytes.size() % 4, 0u);  // whole frames
  }
}

}  // namespace
}  // namespace recorder

namespace recorder {
namespace {

TEST_F(recControllerTest, TheWritersNoticesReachTheUserForTheRecordingTheyConcern) {
  start();
  struct Case {
    std::string name;
    std::function<void(uint64_t recording)> notice;
    int32_t stateAfter;
    Texts messages;
  };
  const Case cases[] = {
      {"no room", [&](uint64_t r) { controller->onWriteFailed(r, kOutputDiskFull); }, Idle,
       {"No enough disk space available, stop recording。"}},
      {"another write error", [&](uint64_t r) { controller->onWriteFailed(r, kOutputFileWriteFailed); }, Idle,
       {"The recording file cannot be written, stop recording."}},
      {"frames lost, told once",
       [&](uint64_t r) {
         controller->onFramesLost(r);
         controller->onFramesLost(r);
       },
       Recording, {"The disk could not keep up and part of the recording was lost. Recording goes on."}},
      {"a notice of the recording before", [&](uint64_t r) { controller->onWriteFailed(r - 1, kOutputDiskFull); },
       Recording, {}},
  };
  uint64_t recording = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (controller->state() != Idle) controller->onStopButtonPressed();
    messages.clear();
    controller->onRecordButtonPressed();
    ASSERT_EQ(controller->state(), Recording);
    c.notice(++recording);
    settle();
    EXPECT_EQ(controller->state(), c.stateAfter);
    EXPECT_EQ(messages, c.messages);
  }
}

}  // namespace
}  // namespace recorder

namespace recorder {
namespace {

// The Folder button keeps, saves and lists a chosen folder; cancelling changes nothing. The
// logo opens the maker's web site in the settings' language. The repeat interval sits further
// left when it has two digits.
TEST_F(recControllerTest, TheFolderLogoAndRepeatTextsFollowTheSettings) {
  start();
  EXPECT_EQ(view.buttonTexts[kFolderButtonId], folder() + "@20,1");
  EXPECT_EQ(view.buttonTexts[kRepeatButtonId], "3@18,15");

  const std::string chosen = (home / "calls").string();
  fs::create_directories(chosen);
  view.scans.clear();
  controller->onDirButtonPressed();  // cancelled
  EXPECT_NE(folder(), chosen);
  EXPECT_TRUE(view.scans.empty());
  // The bundle ships its settings file: the choice is saved.
  fs::copy_file(fs::path(KAVRO_RECORDER_RESOURCES) / "TovaCAP.rc",
                home / "root/Applications/tovaCAP.app/Contents/Resources/TovaCAP.rc");
  view.folderAnswer = chosen;
  controller->onClick(kFolderButtonId);
  EXPECT_EQ(folder(), chosen);
  EXPECT_EQ(view.buttonTexts[kFolderButtonId], chosen + "@25,3");
  EXPECT_EQ(view.scans, Texts{chosen});
  recAppCore reread;
  reread.readSettings();
  EXPECT_EQ(reread.settings.recordFolder, chosen);

  std::vector<std::vector<std::string>> opened;
  setProcessSpawner([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return 0;
  });
  controller->onClick(kLogoButtonId);
  core->settings.language = "Traditional Chinese";
  controller->onLogoButtonPressed();
  setProcessSpawner(nullptr);
  EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"xdg-open", "https://www.kavro.example/en/"},
                                                           {"xdg-open", "https://www.kavro.example/tw/"}}));

  recSettings edited = core->settings;
  edited.repeatSeconds = 10;
  controller->applySettings(edited);
  EXPECT_EQ(view.buttonTexts[kRepeatButtonId], "10@14,15");
}

}  // namespace
}  // namespace recorder
