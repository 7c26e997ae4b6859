// The audio backend a process gets when it installed none: the simulated host when KAVRO_HOST
// names one, else PipeWire; without a daemon, PipeWire all the same, with no device until a
// daemon answers, and one message (never the simulated host's devices, which would record
// silence as a success).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include "platform/coreaudio/AudioBackend.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "tests/platform/linux/audio/PipeWireTestSupport.h"

using namespace kavro::test;

namespace {

// What the process writes to standard error while it lives.
class StandardError {
 public:
  StandardError() : m_file(TestEnvironment::home() / "stderr.txt") {
    std::fflush(stderr);
    m_saved = dup(2);
    const int fd = open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StandardError() { restore(); }
  std::string text() {
    restore();
    return PipeWireDaemon::tool("cat '" + m_file.string() + "'");
  }

 private:
  void restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
    m_saved = -1;
  }
  std::filesystem::path m_file;
  int m_saved = -1;
};

enum class Expect { Simulated, PipeWire, NoDevice };

struct Case {
  const char* what;
  bool daemon;
  bool hostFile;
  Expect backend;
  const char* message;  // on standard error, or "" for none
};

class BackendChoice : public testing::TestWithParam<Case> {};

TEST_P(BackendChoice, IsMadeOncePerProcessByTheRule) {
  const Case& c = GetParam();
  // The daemon that comes later has its runtime folder named before the backend's threads run
  // (they read the environment whenever they try to connect).
  auto daemon = std::make_unique<PipeWireDaemon>(TestEnvironment::home() / "pipewire",
                                                 std::vector<std::filesystem::path>{},
                                                 c.daemon ? PipeWireDaemon::Start::Now : PipeWireDaemon::Start::Later);
  if (c.daemon) KAVRO_SKIP_WITHOUT_PIPEWIRE(*daemon);
  // The backend goes before the daemon and its environment do.
  struct Uninstall {
    ~Uninstall() { coreaudio::installBackend(nullptr); }
  } uninstall;
  if (c.hostFile) {
    const auto file = TestEnvironment::home() / "host.plist";
    writeFile(file.string(),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Devices</key><array><dict>"
              "<key>Name</key><string>Desk</string><key>UID</key><string>DeskUID</string>"
              "<key>OutputChannels</key><array><integer>2</integer></array></dict></array></dict></plist>");
    setenv("KAVRO_HOST", file.c_str(), 1);
  } else {
    unsetenv("KAVRO_HOST");
  }
  StandardError said;
  std::string error;
  ASSERT_TRUE(coreaudio::installDefaultBackend(error)) << error;
  auto backend = coreaudio::installedBackend(false);
  std::string again;
  coreaudio::installDefaultBackend(again);  // once: the second call changes nothing
  EXPECT_EQ(coreaudio::installedBackend(false), backend);
  const std::string text = said.text();

  EXPECT_EQ(coreaudio::noAudioSystemAnswered(), c.backend == Expect::NoDevice);
  if (c.backend == Expect::NoDevice) {
    auto host = std::dynamic_pointer_cast<linuxaudio::PipeWireHost>(backend);
    ASSERT_TRUE(host);
    std::vector<coreaudio::AudioObjectID> devices{1};
    EXPECT_EQ(coreaudio::AudioObjectGetPropertyData(coreaudio::kAudioObjectSystemObject,
                                                    {coreaudio::kAudioHardwarePropertyDevices}, devices),
              coreaudio::noErr);
    EXPECT_TRUE(devices.empty());
    // A daemon starting later brings the devices, the virtual ones made for the session.
    daemon->start();
    KAVRO_SKIP_WITHOUT_PIPEWIRE(*daemon);
    EXPECT_TRUE(eventually([&] { return host->deviceByUID("KAVROVirtualSpeaker").has_value(); }, 10));
  } else if (c.backend == Expect::PipeWire) {
    auto host = std::dynamic_pointer_cast<linuxaudio::PipeWireHost>(backend);
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->deviceByUID("KAVROVirtualSpeaker"));  // made for this session
  } else {
    ASSERT_TRUE(std::dynamic_pointer_cast<sim::SimAudioHost>(backend));
  }
  if (*c.message)
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  else
    EXPECT_EQ(text, "");
  // One message, not one per call.
  EXPECT_EQ(text.find("audio:"), text.rfind("audio:"));
}

INSTANTIATE_TEST_SUITE_P(
    Rule, BackendChoice,
    testing::Values(Case{"HostFileWinsOverADaemon", true, true, Expect::Simulated, ""},
                    Case{"DaemonWithoutHostFile", true, false, Expect::PipeWire, ""},
                    Case{"NoDaemonGivesNoDeviceUntilOneAnswers", false, false, Expect::NoDevice,
                         "audio: no PipeWire daemon answers; no audio device until it does\n"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
