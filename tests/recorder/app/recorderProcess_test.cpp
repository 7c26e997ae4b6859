// The recorder as a real process on a session bus of the test's own, spoken to from outside with
// dbus-send and overheard with dbus-monitor, its recording read by ffprobe and sox. Needs a
// display (xvfb-run) and dbus-daemon; skipped without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "recorder/engine/audioDevice.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/support/ProcessSupport.h"
#include "tests/recorder/support/childLeaks.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The two virtual devices, each with its own tone; a built-in microphone and output.
std::string hostDescription() {
  auto device = [](const std::string& name, const std::string& uid, int in, int out, bool loopback, double tone) {
    std::string d = "<dict><key>Name</key><string>" + name + "</string><key>UID</key><string>" + uid + "</string>";
    if (in) d += "<key>InputChannels</key><array><integer>" + std::to_string(in) + "</integer></array>";
    if (out) d += "<key>OutputChannels</key><array><integer>" + std::to_string(out) + "</integer></array>";
    d += "<key>SampleRate</key><real>48000</real><key>BufferFrameSize</key><integer>512</integer>";
    if (loopback) d += "<key>Loopback</key><true/>";
    if (tone > 0)
      d += "<key>Input</key><dict><key>Signal</key><string>sine</string><key>Frequency</key><real>" +
           std::to_string(tone) + "</real><key>Level</key><real>0.3</real></dict>";
    return d + "</dict>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Devices</key><array>" +
         device(recorder::kVirtualMicName, "KAVROVirtualMicrophone", 2, 2, true, 440) +
         device(recorder::kVirtualSpeakerName, "KAVROVirtualSpeaker", 2, 2, true, 1000) +
         device("Built-in Microphone", "BuiltInMicrophone", 2, 0, false, 0) +
         device("Built-in Output", "BuiltInOutput", 0, 2, false, 0) + "</array></dict></plist>";
}

// The "message" texts of every notification dbus-monitor printed, in order.
Texts messagesIn(const std::string& log) {
  Texts texts;
  bool next = false;
  for (const std::string& line : kavro::test::readLines(log)) {
    const auto open = line.find("string \"");
    if (open == std::string::npos) continue;
    const std::string value = line.substr(open + 8, line.rfind('"') - open - 8);
    if (next) texts.push_back(value);
    next = value == "message";
  }
  return texts;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

class recorderProcess {
 public:
  explicit recorderProcess(const std::string& log) : m_log(log) {}

  void send(const std::string& text) {
    kavro::test::ChildProcess sender({"/usr/bin/dbus-send", "--session", "--type=signal",
                                      "/com/kavro/DistributedNotificationCenter",
                                      "com.kavro.DistributedNotificationCenter.Notification",
                                      "string:KRORecorderCommand", "string:", "dict:string:string:message," + text});
    sender.wait();
  }
  // Waits (real time, bounded) until `text` has been seen `count` times; all texts seen so far.
  Texts waitFor(const std::string& text, size_t count = 1) {
    const auto deadline = foundation::Clock::now() + foundation::seconds(30);
    for (;;) {
      const Texts texts = messagesIn(m_log);
      if (size_t(std::count(texts.begin(), texts.end(), text)) >= count || foundation::Clock::now() > deadline)
        return texts;
      foundation::Clock::sleepFor(foundation::seconds(0.05));
    }
  }

 private:
  std::string m_log;
};

// The replies after the last occurrence of `command` (the monitor sees commands and replies alike).
Texts after(const Texts& texts, const std::string& command) {
  const auto at = std::find(texts.rbegin(), texts.rend(), command);
  Texts out(at.base(), texts.end());
  std::erase(out, "PING");
  return out;
}

// A recorder process on a bus of the test's own, on the host of hostDescription(), with a monitor
// overhearing the channel.
class recorderProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !kavro::test::hasSessionBus()) GTEST_SKIP() << "needs xvfb-run and dbus";
    bus = std::make_unique<kavro::test::PrivateSessionBus>();
    recorder::test::ignoreToolkitLeaksInChildren();
    ASSERT_TRUE(bus->running());
    const std::string hostFile = (home / "host.plist").string();
    kavro::test::writeFile(hostFile, hostDescription());
    setenv("KAVRO_HOST", hostFile.c_str(), 1);
    setenv("KAVRO_HEADLESS", "1", 1);
    monitor = std::make_unique<kavro::test::ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        "exec dbus-monitor --session \"type='signal',interface='com.kavro.DistributedNotificationCenter'\" > '" + log +
            "'"});
    // The monitor listens once it overhears a text of ours (ignored by the recorder, which is not
    // up yet anyway).
    const auto ready = foundation::Clock::now() + foundation::seconds(10);
    while (messagesIn(log).empty() && foundation::Clock::now() < ready) {
      channel.send("HELLO");
      foundation::Clock::sleepFor(foundation::seconds(0.05));
    }
    ASSERT_FALSE(messagesIn(log).empty()) << "dbus-monitor did not start";
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to start on this private bus
  }

  // Starts the recorder; true once it has announced itself and pinged.
  bool startRecorder() {
    recorderChild = std::make_unique<kavro::test::ChildProcess>(std::vector<std::string>{std::string(KAVRO_BIN_DIR) + "/tovacap"});
    Texts seen = channel.waitFor("PING", 2);
    std::erase(seen, "HELLO");
    return seen.size() >= 3;
  }

  const fs::path home = kavro::test::TestEnvironment::home();
  const std::string log = (home / "monitor.log").string();
  std::unique_ptr<kavro::test::PrivateSessionBus> bus;  // first: outlives everything on it
  std::unique_ptr<kavro::test::ChildProcess> monitor;
  recorderProcess channel{log};
  std::unique_ptr<kavro::test::ChildProcess> recorderChild;
};

TEST_F(recorderProcessTest, AnswersTheChannelAndRecordsBothVirtualDevices) {
  ASSERT_TRUE(startRecorder()) << "the recorder did not start";
  kavro::test::ChildProcess& recorder = *recorderChild;
  Texts seen = channel.waitFor("PING", 2);
  std::erase(seen, "HELLO");
  ASSERT_GE(seen.size(), 3u) << "the recorder did not start";
  EXPECT_EQ(seen[0], "RECORDER ACTIVATED");
  EXPECT_EQ(seen[1], "STATUS IDLE");
  EXPECT_EQ(seen.back(), "PING");

  struct Case {
    std::string command;
    Texts replies;
  };
  const Case cases[] = {
      {"GET MODE", {"MODE DUAL"}},
      {"SET AGC OFF", {"AGC OFF"}},
      {"SET AUDIO_IN ", {"STATUS IDLE", "AUDIO_IN BuiltInMicrophone"}},
      {"FOO", {}},
      {"GET STATUS", {"STATUS IDLE"}},
  };
  // Each command is followed by "GET AUDIO_OUT", whose answer closes the command's replies (the
  // monitor sees the second command before the first one's replies).
  size_t closed = 0;
  for (const Case& c : cases) {
    channel.send(c.command);
    channel.send("GET AUDIO_OUT");
    seen = channel.waitFor("AUDIO_OUT BuiltInOutput", ++closed);
    Texts replies = after(seen, c.command);
    std::erase(replies, "GET AUDIO_OUT");
    ASSERT_FALSE(replies.empty()) << c.command;
    replies.pop_back();
    EXPECT_EQ(replies, c.replies) << c.command;
  }

  channel.send("PONG");
  channel.send("SET STATUS RECORD");
  seen = channel.waitFor("STATUS RECORDING");
  ASSERT_EQ(after(seen, "SET STATUS RECORD"), Texts{"STATUS RECORDING"});
  foundation::Clock::sleepFor(foundation::seconds(2));
  channel.send("SET STATUS STOP");
  seen = channel.waitFor("SET STATUS STOP");
  seen = channel.waitFor("STATUS IDLE", size_t(std::count(seen.begin(), seen.end(), "STATUS IDLE")) + 1);
  EXPECT_EQ(after(seen, "SET STATUS STOP"), Texts{"STATUS IDLE"});
  EXPECT_EQ(recorder.terminate(), 0);

  const fs::path folder = home / "Documents" / "KAVRO Audio";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.size(), 17u) << name;
  EXPECT_EQ(name.substr(8), "_0001.WAV");

  const std::string probe = run("ffprobe -v error -show_entries stream=codec_name,channels,duration -of "
                                "default=noprint_wrappers=1 '" + files[0].string() + "'");
  EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  const std::string stat = run("sox '" + files[0].string() + "' -n stat 2>&1");
  EXPECT_NE(stat.find("Maximum amplitude"), std::string::npos) << stat;
  // Both sides of the call, each at its level, in the right channel (the gain is off).
  const auto wav = recorder::test::wavFile::read(files[0].string());
  ASSERT_GT(wav.frames(), 44100u);
  const std::vector<double> all = wav.channel(1);
  const std::vector<double> second(all.begin() + 4410, all.begin() + 4410 + 44100);
  EXPECT_NEAR(recorder::test::goertzelPower(second, 440, 44100), 0.045, 0.01);
  EXPECT_NEAR(recorder::test::goertzelPower(second, 1000, 44100), 0.045, 0.01);
}

// A handset plugged into another process's host (the control center's) is a device of the
// recorder's too: the command naming its unique id binds it.
TEST_F(recorderProcessTest, BindsAHandsetPluggedInByAnotherProcess) {
  auto host = sim::SimAudioHost::install();  // the session's host, as the control center has it
  ASSERT_TRUE(startRecorder()) << "the recorder did not start";
  sim::AudioDeviceDescription handset;
  handset.name = "KT-71.2 USB Phone";
  handset.uid = "KAVROUSBAudio:KT-71.2 USB Phone:14100000:1";
  handset.inputStreams = {1};
  handset.outputStreams = {2};
  ASSERT_NE(host->addDevice(handset), 0u);

  // The recorder rebuilds its list when it hears of the device; ask until it binds it.
  const std::string bound = "AUDIO_IN " + handset.uid;
  const auto deadline = foundation::Clock::now() + foundation::seconds(30);
  Texts seen;
  do {
    channel.send("SET AUDIO_IN " + handset.uid);
    channel.send("GET STATUS");
    seen = channel.waitFor("STATUS IDLE", size_t(std::count(seen.begin(), seen.end(), "STATUS IDLE")) + 2);
  } while (std::find(seen.begin(), seen.end(), bound) == seen.end() && foundation::Clock::now() < deadline);
  std::string answers;
  for (const std::string& text : after(seen, "SET AUDIO_IN " + handset.uid)) answers += " [" + text + "]";
  EXPECT_NE(std::find(seen.begin(), seen.end(), bound), seen.end()) << "answered:" << answers;
  EXPECT_EQ(recorderChild->terminate(), 0);
}

}  // namespace
