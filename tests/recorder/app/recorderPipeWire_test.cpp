// The recorder as a real process on a desktop's PipeWire (a daemon of the test's own), with no
// simulated host: it records the two virtual devices, which this test feeds as a call would (the
// far side played into the virtual speaker, a handset's microphone routed into the virtual
// microphone), driven over the bus as a control application would.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/portrouter/PortRouter.h"
#include "tests/platform/linux/audio/PipeWireTestSupport.h"
#include "tests/recorder/support/recorderProcess.h"
#include "tests/recorder/support/wavFile.h"

namespace {

namespace fs = std::filesystem;
using namespace kavro::test;
using recorder::test::kRecorder;
using recorder::test::recorderSession;
using recorder::test::Texts;
using recorder::test::theRecording;

class recorderOnPipeWireTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !hasSessionBus()) GTEST_SKIP() << "needs xvfb-run and dbus";
    m_session = std::make_unique<recorderSession>(recorder::test::hostDescription(), true);
    ASSERT_TRUE(m_session->ready()) << "dbus-monitor did not start";
    unsetenv("KAVRO_HOST");  // the machine's own audio, as on a desktop
    m_daemon = std::make_unique<PipeWireDaemon>(TestEnvironment::home() / "pipewire");
    KAVRO_SKIP_WITHOUT_PIPEWIRE(*m_daemon);
    std::string error;
    m_host = linuxaudio::PipeWireHost::connect(error);
    ASSERT_TRUE(m_host) << error;
    coreaudio::installBackend(m_host);
  }
  void TearDown() override {
    coreaudio::installBackend(nullptr);
    m_host.reset();
  }

  // Starts the recorder with its standard error kept; waits until it is on the channel.
  void startRecorder() {
    m_recorder = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec '" + kRecorder + "' 2> '" + errors().string() + "'"});
    ASSERT_GE(m_session->waitFor("PING").size(), 2u) << "the recorder did not start: " << said();
    m_session->send("PONG");
    m_session->ask("SET AGC OFF", "AGC OFF");
  }
  fs::path errors() const { return TestEnvironment::home() / "recorder-stderr.txt"; }
  // Waits until the recording in progress holds at least 2 s, the last second of which carries
  // both tones of the call (the handset's 440 Hz, the far side's 1 kHz) in its first channel, read
  // from the file as it grows: on a busy machine a stream that starts late or a graph starved for
  // a while leaves stretches of silence. That second's start, or -1.
  static double secondWithBothSides() {
    const auto deadline = recorder::test::realTime::after(30);
    do {
      const auto files = recorder::test::recordings();
      const auto wav = files.size() == 1 ? recorder::test::wavFile::read(files[0].string()) : recorder::test::wavFile{};
      if (wav.bytes.size() > 44 && wav.blockAlign() && wav.frames() >= 2 * wav.sampleRate()) {
        const auto all = wav.channel(0);
        const std::vector<double> last(all.end() - long(wav.sampleRate()), all.end());
        // 0.0025: a sine of amplitude 0.07, what sox's band check below asks for.
        if (recorder::test::goertzelPower(last, 440, wav.sampleRate()) > 0.0025 &&
            recorder::test::goertzelPower(last, 1000, wav.sampleRate()) > 0.0025)
          return double(wav.frames() - wav.sampleRate()) / wav.sampleRate();
      }
      recorder::test::realTime::pause(0.05);
    } while (!recorder::test::realTime::passed(deadline));
    return -1;
  }
  // Both tones clearly there in the second from `from`, as sox hears them band by band.
  static void expectBothSides(const fs::path& file, double from) {
    for (const auto& [band, what] : {std::pair{"sinc 300-600", "the handset"}, std::pair{"sinc 800-1200", "the far side"}}) {
      const std::string stat = recorder::test::run("sox '" + file.string() + "' -n remix 1 trim " + std::to_string(from) +
                                                   " 1 " + band + " stat 2>&1");
      const auto at = stat.find("RMS     amplitude:");
      ASSERT_NE(at, std::string::npos) << stat;
      EXPECT_GT(std::atof(stat.c_str() + at + 18), 0.05) << what << "\n" << stat;
    }
  }
  std::string said() const { return PipeWireDaemon::tool("cat '" + errors().string() + "'"); }
  // What the audio system's side said of its failures: every "audio:" line but the gaps a busy
  // graph left, which are filled with silence and belong to a working recording.
  static std::string audioComplaints(const std::string& said) {
    std::istringstream lines(said);
    std::string out;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("audio:", 0) == 0 && line.find("the gap is filled with silence") == std::string::npos)
        out += line + "\n";
    return out;
  }


  std::unique_ptr<recorderSession> m_session;
  std::unique_ptr<PipeWireDaemon> m_daemon;
  std::shared_ptr<linuxaudio::PipeWireHost> m_host;
  std::unique_ptr<ChildProcess> m_recorder;
};

TEST_F(recorderOnPipeWireTest, RecordsTheFarSideAndTheHandsetFromTheVirtualDevices) {
  TestNode handset({"alsa_input.usb-handset", "Kite-2 USB Phone", true, 1, 440, 0.3, {}});
  ASSERT_TRUE(eventually([&] { return m_host->deviceByUID("alsa_input.usb-handset").has_value(); }));
  const AudioDeviceID speaker = *m_host->deviceByUID("KAVROVirtualSpeaker");
  portrouter::set_virtual_mic_src("alsa_input.usb-handset");
  ASSERT_EQ(portrouter::start_virtual_mic_routing(), 0);
  Tone farSide(speaker, 1000, 0.3);
  ASSERT_EQ(farSide.status(), noErr);

  startRecorder();
  EXPECT_EQ(m_session->ask("GET MODE", "MODE DUAL"), Texts{"MODE DUAL"});
  ASSERT_EQ(m_session->ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"}) << said();
  const double heard = secondWithBothSides();
  EXPECT_GE(heard, 0) << said();
  EXPECT_EQ(m_session->ask("SET STATUS STOP", "STATUS IDLE"), Texts{"STATUS IDLE"});
  EXPECT_EQ(m_recorder->terminate(), 0);
  EXPECT_EQ(audioComplaints(said()), "") << said();  // on PipeWire from the start, nothing failed

  const fs::path file = theRecording();
  const std::string probe = recorder::test::run("ffprobe -v error -show_entries stream=codec_name,channels -of "
                                                "default=noprint_wrappers=1 '" + file.string() + "'");
  EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
  EXPECT_GT(recorder::test::ffprobeSeconds(file), 1.5);
  EXPECT_NEAR(recorder::test::soxSeconds(file), recorder::test::ffprobeSeconds(file), 0.01);
  if (heard >= 0) expectBothSides(file, heard);
}

TEST_F(recorderOnPipeWireTest, AVirtualDeviceGoingAwayStopsTheRecordingWhichStaysValid) {
  startRecorder();
  ASSERT_EQ(m_session->ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"}) << said();
  // Gone once the file holds more than what is checked below, whatever the machine's load.
  ASSERT_TRUE(recorder::test::recordedAtLeast(0.75)) << said();
  const uint32_t node = m_host->nodeID(*m_host->deviceByUID("KAVROVirtualSpeaker"));
  PipeWireDaemon::tool("pw-cli destroy " + std::to_string(node));
  // Stopped and said so (the default devices the session manager chooses anew may repeat it).
  Texts said = m_session->waitFor("STATUS IDLE", "SET STATUS RECORD", 10);
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said[0], "STATUS RECORDING");
  for (size_t i = 1; i < said.size(); ++i) EXPECT_EQ(said[i], "STATUS IDLE");
  EXPECT_TRUE(eventually([&] { return this->said().find("KAVRO Speaker with tovaCAP unavailable") != std::string::npos; }))
      << this->said();
  EXPECT_EQ(m_recorder->terminate(), 0);
  const fs::path file = theRecording();
  EXPECT_GT(recorder::test::soxSeconds(file), 0.5);
}

}  // namespace

namespace {

// How often `text` was said on the recorder's standard error.
size_t timesSaid(const std::string& said, const std::string& text) {
  size_t n = 0;
  for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++n;
  return n;
}

}  // namespace

// With the session manager gone nothing links the recorder's streams: the start fails with its
// message instead of recording nothing, and leaves no file.
TEST_F(recorderOnPipeWireTest, ARecordingThatCannotRunFailsItsStartAndLeavesNoFile) {
  startRecorder();
  m_daemon->stopSessionManager();
  EXPECT_EQ(m_session->ask("SET STATUS RECORD", "STATUS IDLE"), Texts{"STATUS IDLE"}) << said();
  EXPECT_TRUE(eventually([&] { return said().find("Start dual-recording error.") != std::string::npos; })) << said();
  EXPECT_TRUE(recorder::test::recordings().empty());
  EXPECT_EQ(m_recorder->terminate(), 0);
}

// The daemon stopped for 3 s mid-recording: the file's length is the time the recording took
// (the stall is silence in it, not lost), and the user is told once.
TEST_F(recorderOnPipeWireTest, ADaemonStoppedForAWhileLeavesAFileAsLongAsTheRecordingTook) {
  startRecorder();
  using clock = std::chrono::steady_clock;
  const auto asked = clock::now();
  ASSERT_EQ(m_session->ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"}) << said();
  const auto started = clock::now();
  recorder::test::realTime::pause(1);
  m_daemon->freeze();
  recorder::test::realTime::pause(3);
  m_daemon->thaw();
  recorder::test::realTime::pause(1);
  const auto stopping = clock::now();
  EXPECT_EQ(m_session->ask("SET STATUS STOP", "STATUS IDLE"), Texts{"STATUS IDLE"});
  const auto stopped = clock::now();
  EXPECT_EQ(m_recorder->terminate(), 0);
  const std::string gap = "The audio system delivered no sound for a while";
  EXPECT_EQ(timesSaid(said(), gap), 1u) << said();
  // The recording ran for at least the time from the start's answer to the stop's asking and at
  // most from the start's asking to the stop's answer (on a busy machine far apart); the file may
  // miss what the capture still owed the time when it stopped: up to 0.1 s of a late graph, and
  // the quarter second a stall takes to be told from lateness.
  const auto seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const double length = recorder::test::soxSeconds(theRecording());
  EXPECT_GE(length, seconds(stopping - started) - 0.4) << said();
  EXPECT_LE(length, seconds(stopped - asked) + 0.15) << said();
}

// The daemon restarted under a running recorder and a running control center (this test's own
// routing, as the control center routes a handset's microphone): neither is restarted, the
// virtual devices and the route come back, and a dual recording has both sides again.
TEST_F(recorderOnPipeWireTest, AfterTheDaemonRestartsADualRecordingHasBothSidesAgain) {
  auto handset = std::make_unique<TestNode>(TestNode::Description{"alsa_input.usb-handset", "Kite-2 USB Phone", true, 1,
                                                                  440, 0.3, {}});
  ASSERT_TRUE(eventually([&] { return m_host->deviceByUID("alsa_input.usb-handset").has_value(); }));
  portrouter::set_virtual_mic_src("alsa_input.usb-handset");
  ASSERT_EQ(portrouter::start_virtual_mic_routing(), 0);
  startRecorder();

  m_daemon->stop();
  handset.reset();  // the machine's devices go with the daemon
  ASSERT_TRUE(eventually([&] { return !m_host->deviceByUID("KAVROVirtualSpeaker"); }));
  ASSERT_TRUE(m_daemon->start()) << m_daemon->whyNotReady() << "\n" << m_daemon->logs();
  handset = std::make_unique<TestNode>(TestNode::Description{"alsa_input.usb-handset", "Kite-2 USB Phone", true, 1,
                                                             440, 0.3, {}});
  ASSERT_TRUE(eventually([&] { return m_host->deviceByUID("KAVROVirtualSpeaker").has_value(); }));
  // The call's far side plays into the virtual speaker again.
  Tone farSide(*m_host->deviceByUID("KAVROVirtualSpeaker"), 1000, 0.3);
  ASSERT_EQ(farSide.status(), noErr);
  // The recorder has found the new virtual devices once it said it heard the daemon again.
  ASSERT_TRUE(eventually([&] { return said().find("answers again") != std::string::npos; }, 10)) << said();
  recorder::test::realTime::pause(0.5);

  ASSERT_EQ(m_session->ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"}) << said();
  const double heard = secondWithBothSides();
  EXPECT_GE(heard, 0) << said();
  EXPECT_EQ(m_session->ask("SET STATUS STOP", "STATUS IDLE"), Texts{"STATUS IDLE"});
  EXPECT_EQ(m_recorder->terminate(), 0);
  const fs::path file = theRecording();
  if (heard >= 0) expectBothSides(file, heard);
}

// No audio system at all (no daemon, no simulated host): the recorder sees no device, says once
// that no audio system answered, before any other box and without the boxes of the devices that
// are missing for that reason, and a recording fails with the missing device's own message
// instead of recording silence.
TEST(recorderWithoutAudioSystemTest, SeesNoDeviceAndSaysSoOnce) {
  if (!std::getenv("DISPLAY") || !hasSessionBus()) GTEST_SKIP() << "needs xvfb-run and dbus";
  recorderSession session(recorder::test::hostDescription(), true);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  unsetenv("KAVRO_HOST");  // and the test environment's runtime folder has no daemon
  const fs::path errors = TestEnvironment::home() / "recorder-stderr.txt";
  ChildProcess recorder({"/bin/sh", "-c", "exec '" + kRecorder + "' 2> '" + errors.string() + "'"});
  auto said = [&] { return PipeWireDaemon::tool("cat '" + errors.string() + "'"); };
  ASSERT_GE(session.waitFor("PING").size(), 2u) << said();
  // The boxes of the start (written to standard error by a recorder without a user to answer).
  std::vector<std::string> boxes;
  std::istringstream atStart(said());
  for (std::string line; std::getline(atStart, line);)
    if (line.rfind("tovaCAP: ", 0) == 0) boxes.push_back(line.substr(std::string("tovaCAP: Message: ").size()));
  ASSERT_FALSE(boxes.empty()) << said();
  EXPECT_EQ(boxes.front(), "No audio system answered: no sound device can be used.");
  for (const std::string& box : boxes)
    for (const char* device : {"KAVRO Speaker with tovaCAP", "KAVRO Microphone with tovaCAP", "No KAVRO Device!"})
      EXPECT_EQ(box.find(device), std::string::npos) << box;
  session.send("PONG");
  EXPECT_EQ(session.ask("SET STATUS RECORD", "STATUS IDLE"), Texts{"STATUS IDLE"});
  EXPECT_EQ(recorder.terminate(), 0);
  EXPECT_EQ(timesSaid(said(), "No audio system answered: no sound device can be used."), 1u) << said();
  EXPECT_NE(said().find("KAVRO Speaker with tovaCAP unavailable"), std::string::npos) << said();
  EXPECT_TRUE(recorder::test::recordings().empty());
}
