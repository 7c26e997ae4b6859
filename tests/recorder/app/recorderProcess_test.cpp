// The recorder as a real process on a session bus of the test's own, driven from outside as a
// control application would: dbus-send for the commands, dbus-monitor for the replies, ffprobe
// and sox for the recordings. Needs a display (xvfb-run) and dbus-daemon; skipped without them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/scripting/Scripting.h"
#include "platform/sim/audio/SimAudioHost.h"
#include "platform/workspace/Workspace.h"
#include "recorder/app/recSettings.h"
#include "recorder/engine/commonAudioFileReader.h"
#include "tests/recorder/support/recorderProcess.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/support/display/PrivateDisplay.h"

namespace {

namespace fs = std::filesystem;
using recorder::test::kRecorder;
using recorder::test::recorderSession;
using recorder::test::Texts;
using recorder::test::theRecording;

bool canRun() { return std::getenv("DISPLAY") && kavro::test::hasSessionBus(); }

// Waits (real time, bounded) for the process to end; its wait status, or -1.
int waitExit(kavro::test::ChildProcess& child, double seconds) {
  const int fd = int(syscall(SYS_pidfd_open, child.pid(), 0));
  if (fd < 0) return -1;
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, int(seconds * 1000));
  close(fd);
  return ready == 1 ? child.wait() : -1;
}

// The settings the recorder wrote at its exit.
recorder::recSettings writtenSettings() {
  std::ifstream in(foundation::Paths::configDirectory() / "TovaCAP.rc", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  recorder::recSettings read;
  read.recordFolder.clear();
  recorder::decodeSettings(bytes, read);
  return read;
}

std::string recordFolder() { return (kavro::test::TestEnvironment::home() / "Documents" / "KAVRO Audio/").string(); }

// The settings file the recorder reads at its start.
void storeSettings(const recorder::recSettings& settings) {
  const std::vector<uint8_t> bytes = recorder::encodeSettings(settings);
  fs::create_directories(foundation::Paths::configDirectory());
  std::ofstream(foundation::Paths::configDirectory() / "TovaCAP.rc", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}


TEST(recorderProcessTest, AnswersTheChannelAndRecordsBothVirtualDevices) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  kavro::test::ChildProcess recorder({kRecorder});

  Texts seen = session.waitFor("PING");
  ASSERT_GE(seen.size(), 2u) << "the recorder did not start";
  EXPECT_EQ(seen[0], "RECORDER ACTIVATED");
  EXPECT_EQ(seen[1], "STATUS IDLE");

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
  // monitor may see the second command before the first one's replies).
  size_t closed = 0;
  for (const Case& c : cases) {
    session.send(c.command);
    session.send("GET AUDIO_OUT");
    ASSERT_TRUE(session.waitForCount("AUDIO_OUT BuiltInOutput", ++closed)) << c.command;
    Texts replies = recorderSession::after(session.messages(), c.command);
    std::erase(replies, "GET AUDIO_OUT");
    ASSERT_FALSE(replies.empty()) << c.command;
    replies.pop_back();
    EXPECT_EQ(replies, c.replies) << c.command;
  }

  session.send("PONG");
  EXPECT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});
  recorder::test::realTime::pause(2);
  EXPECT_EQ(session.ask("SET STATUS STOP", "STATUS IDLE"), Texts{"STATUS IDLE"});
  EXPECT_EQ(recorder.terminate(), 0);

  const fs::path file = theRecording();
  const std::string name = file.filename().string();
  EXPECT_EQ(name.size(), 17u) << name;
  EXPECT_EQ(name.substr(8), "_0001.WAV");
  const std::string probe = recorder::test::run("ffprobe -v error -show_entries stream=codec_name,channels -of "
                                                "default=noprint_wrappers=1 '" + file.string() + "'");
  EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  const std::string stat = recorder::test::run("sox '" + file.string() + "' -n stat 2>&1");
  EXPECT_NE(stat.find("Maximum amplitude"), std::string::npos) << stat;
  // Both sides of the call, each at its level, in the right channel (the gain is off).
  const auto wav = recorder::test::wavFile::read(file.string());
  ASSERT_GT(wav.frames(), 44100u);
  const std::vector<double> all = wav.channel(1);
  const std::vector<double> second(all.begin() + 4410, all.begin() + 4410 + 44100);
  EXPECT_NEAR(recorder::test::goertzelPower(second, 440, 44100), 0.045, 0.01);
  EXPECT_NEAR(recorder::test::goertzelPower(second, 1000, 44100), 0.045, 0.01);
}

// A dual recording in each format, driven over the bus, read back by the independent tools:
// codec, channels, rate, bit rate and length as set, and both sides of the call in it.
TEST(recorderProcessTest, RecordsEachFormatAsSetWithBothSides) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  struct Case {
    std::string type, codec, mediainfoFormat;
    uint32_t rate, channels, bitrate;
    std::string bitRate;  // what ffprobe reports
  };
  const Case cases[] = {
      {"WAV", "pcm_s16le", "PCM", 44100, 2, 128, "1411200"},
      {"MP3", "mp3", "MPEG Audio", 48000, 1, 192, "192000"},
      {"M4A", "aac", "AAC", 44100, 2, 128, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
    ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
    recorder::recSettings settings;
    settings.fileType = c.type;
    settings.sampleRate = c.rate;
    settings.channels = c.channels;
    settings.bitrate = c.bitrate;
    settings.agcOn = 0;
    storeSettings(settings);
    kavro::test::ChildProcess recorder({kRecorder});
    ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";

    // The time the recording can have taken at most: from before the command goes out (its
    // answer may reach us well after the recording started, on a busy machine) to the answer
    // that it stopped.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});
    recorder::test::realTime::pause(3);
    EXPECT_EQ(session.ask("SET STATUS STOP", "STATUS IDLE"), Texts{"STATUS IDLE"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(recorder.terminate(), 0);

    const auto files = recorder::test::recordings();
    ASSERT_EQ(files.size(), 1u);
    const fs::path file = files[0];
    EXPECT_EQ(file.extension(), "." + c.type);
    auto probe = recorder::test::ffprobeStream(file);
    EXPECT_EQ(probe["codec_name"], c.codec);
    EXPECT_EQ(probe["channels"], std::to_string(c.channels));
    EXPECT_EQ(probe["sample_rate"], std::to_string(c.rate));
    if (!c.bitRate.empty()) { EXPECT_EQ(probe["bit_rate"], c.bitRate); }
    const double length = std::atof(probe["duration"].c_str());
    EXPECT_GT(length, 2.8);
    EXPECT_LT(length, seconds + 0.1);
    if (c.type != "M4A") { EXPECT_NEAR(recorder::test::soxSeconds(file), length, 0.1); }
    const std::string info = recorder::test::mediainfo(file, "%Format%|%Channel(s)%|%SamplingRate%|%Duration%");
    EXPECT_EQ(info.substr(0, info.rfind('|')),
              c.mediainfoFormat + "|" + std::to_string(c.channels) + "|" + std::to_string(c.rate));
    EXPECT_NEAR(std::atof(info.substr(info.rfind('|') + 1).c_str()) / 1000, length, 0.1) << info;

    // Both sides at their level (the host's tones at 0.3), in the first channel.
    const std::vector<float> decoded = recorder::test::decodeWithFfmpeg(file, int(c.rate), int(c.channels));
    ASSERT_GT(decoded.size(), size_t(2.5 * c.rate * c.channels));
    std::vector<double> second;
    for (size_t f = c.rate; f < 2 * c.rate; ++f) second.push_back(decoded[f * c.channels]);
    EXPECT_NEAR(recorder::test::goertzelPower(second, 440, c.rate), 0.045, 0.01);
    EXPECT_NEAR(recorder::test::goertzelPower(second, 1000, c.rate), 0.045, 0.01);
  }
}

TEST(recorderProcessTest, WritesThatStartFailingEndTheRecordingWithItsMessageAndAValidFile) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  // No file of the recorder's may grow past 512 KiB: about three seconds of the recording.
  const fs::path errors = kavro::test::TestEnvironment::home() / "recorder.err";
  kavro::test::ChildProcess recorder(
      {"/bin/sh", "-c", "ulimit -f 1024; exec '" + kRecorder + "' 2>'" + errors.string() + "'"});
  ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";

  session.send("PONG");
  ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});
  EXPECT_EQ(session.waitFor("STATUS IDLE", "SET STATUS RECORD", 15), (Texts{"STATUS RECORDING", "STATUS IDLE"}));
  EXPECT_EQ(session.ask("GET STATUS", "STATUS IDLE"), Texts{"STATUS IDLE"});
  EXPECT_EQ(recorder.terminate(), 0);
  const auto lines = kavro::test::readLines(errors.string());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "tovaCAP: Message: No enough disk space available, stop recording。"),
            lines.end());

  // Everything up to the failure, readable by both tools.
  const fs::path file = theRecording();
  EXPECT_LE(fs::file_size(file), 1024u * 512u);
  const double seconds = 1024.0 * 512 / (44100 * 4);
  EXPECT_NEAR(recorder::test::ffprobeSeconds(file), seconds, 0.2);
  EXPECT_NEAR(recorder::test::soxSeconds(file), seconds, 0.2);
}

// A recording in each format whose recorder is killed six seconds in: the tools, and the
// recorder's own reader (its recordings list), read at least five seconds of it. sox reads no
// M4A: it reads the WAV that ffmpeg decodes from it.
TEST(recorderProcessTest, ARecordingKilledAfterSixSecondsPlaysAtLeastFive) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  for (const std::string type : {"WAV", "MP3", "M4A"}) {
    SCOPED_TRACE(type);
    recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
    ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
    recorder::recSettings settings;
    settings.fileType = type;
    storeSettings(settings);
    kavro::test::ChildProcess recorder({kRecorder});
    ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";

    session.send("PONG");
    ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});
    recorder::test::realTime::pause(6);
    kill(recorder.pid(), SIGKILL);
    recorder.wait();

    const auto files = recorder::test::recordings();
    ASSERT_EQ(files.size(), 1u);
    const fs::path file = files[0];
    EXPECT_EQ(file.extension(), "." + type);
    const double probed = recorder::test::ffprobeSeconds(file);
    const fs::path decoded = kavro::test::TestEnvironment::home() / "killed.wav";
    fs::remove(decoded);
    const bool converted = type != "M4A" || std::system(("ffmpeg -v error -i " + recorder::test::quoted(file) + " " +
                                                         recorder::test::quoted(decoded)).c_str()) == 0;
    const double soxed = recorder::test::soxSeconds(type == "M4A" ? decoded : file);
    const double informed = std::atof(recorder::test::mediainfo(file, "%Duration%").c_str()) / 1000;
    double listed = -1;
    try {
      listed = recorder::commonAudioFileReader(file.string(), "UTF-8").getTimeLength();
    } catch (const recorder::audioFileReaderCreateException& e) {
      ADD_FAILURE() << "the recorder's reader refuses it: " << e.getErrCode();
    }
    std::printf("killed %s after 6 s: ffprobe %.3f s, sox %.3f s, mediainfo %.3f s, recordings list %.3f s\n",
                type.c_str(), probed, soxed, informed, listed);
    EXPECT_GE(probed, 5.0);
    EXPECT_TRUE(converted);
    EXPECT_GE(soxed, 5.0);
    EXPECT_GE(informed, 5.0);
    EXPECT_GE(listed, 5.0);
    if (type == "MP3") {
      // The information frame, kept current while recording, counts what the file holds.
      const recorder::test::mp3InfoFrame info = recorder::test::readMp3InfoFrame(file);
      EXPECT_TRUE(info.found);
      EXPECT_GE(info.frames * 1152 / 44100.0, 5.0);
      EXPECT_GT(info.delay, 0);
    }
  }
}

// The recording folder removed while a recording goes on, and removed and made again at once
// (as a sync tool does): the recording ends under its name with all of it.
TEST(recorderProcessTest, ARecordingWhoseFolderIsRemovedEndsWithAllOfIt) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  for (const bool madeAgain : {false, true}) {
    SCOPED_TRACE(madeAgain ? "removed and made again" : "removed");
    recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
    ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
    kavro::test::ChildProcess recorder({kRecorder});
    ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";
    session.send("PONG");
    ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});
    const auto started = std::chrono::steady_clock::now();
    recorder::test::realTime::pause(2);
    fs::remove_all(recordFolder());
    if (madeAgain) fs::create_directories(recordFolder());
    recorder::test::realTime::pause(2);
    EXPECT_EQ(session.ask("SET STATUS STOP", "STATUS IDLE"), Texts{"STATUS IDLE"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(recorder.terminate(), 0);
    const fs::path file = theRecording();
    EXPECT_NEAR(recorder::test::ffprobeSeconds(file), seconds, 0.5);
  }
}

// A directory where the settings file belongs: the recorder starts with its defaults, answers,
// and quits in order.
TEST(recorderProcessTest, StartsWhenItsSettingsFileIsADirectory) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  const fs::path settings = foundation::Paths::configDirectory() / "TovaCAP.rc";
  fs::create_directories(settings / "inside");
  kavro::test::ChildProcess recorder({kRecorder});
  const Texts seen = session.waitFor("PING");
  EXPECT_GE(seen.size(), 2u) << "the recorder did not start";
  if (seen.size() >= 2) { EXPECT_EQ(seen[1], "STATUS IDLE"); }
  EXPECT_EQ(session.ask("GET AUDIO_OUT", "AUDIO_OUT BuiltInOutput", 5), Texts{"AUDIO_OUT BuiltInOutput"});
  EXPECT_EQ(recorder.terminate(), 0);
  EXPECT_TRUE(fs::is_directory(settings / "inside"));  // nothing of the user's is replaced
  fs::remove_all(settings);
}

// Waits (real time, bounded) until a message box is on the screen.
bool aBoxIsOpen() {
  const auto deadline = recorder::test::realTime::after(10);
  for (;;) {
    if (recorder::test::run("xwininfo -root -tree").find("\"Message\"") != std::string::npos) return true;
    if (recorder::test::realTime::passed(deadline)) return false;
    recorder::test::realTime::pause(0.1);
  }
}

TEST(recorderProcessTest, AnUnknownRecordDeviceWhileRecordingIsAnnouncedAndTheBoundOneReported) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), false);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  kavro::test::ChildProcess recorder({kRecorder});
  ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";
  session.send("PONG");
  ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});

  // The recording ends, which is said in a box nobody clicks; the channel hears it meanwhile.
  EXPECT_EQ(session.ask("SET AUDIO_IN nope", "AUDIO_IN BuiltInMicrophone", 10),
            (Texts{"STATUS IDLE", "AUDIO_IN BuiltInMicrophone"}));
  ASSERT_TRUE(aBoxIsOpen());
  EXPECT_EQ(session.ask("GET AUDIO_IN", "AUDIO_IN BuiltInMicrophone", 10), Texts{"AUDIO_IN BuiltInMicrophone"});
  EXPECT_EQ(session.ask("GET STATUS", "STATUS IDLE", 10), Texts{"STATUS IDLE"});
  kill(recorder.pid(), SIGTERM);
  EXPECT_NE(waitExit(recorder, 10), -1) << "the recorder did not quit";
}

TEST(recorderProcessTest, SigtermClosesAnOpenBoxAndQuitsInOrder) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  // Only the two virtual devices: at start-up the recorder says there is no device.
  recorderSession session(recorder::test::hostDescription(), false);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  kavro::test::ChildProcess recorder({kRecorder});
  ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";
  session.send("PONG");
  ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});

  // The box is on the screen, waiting for a click that never comes.
  ASSERT_TRUE(aBoxIsOpen());
  recorder::test::realTime::pause(1);

  kill(recorder.pid(), SIGTERM);
  const int status = waitExit(recorder, 10);
  ASSERT_NE(status, -1) << "the recorder did not quit";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The recording was stopped and announced, its file completed, the settings written.
  EXPECT_EQ(session.waitFor("STATUS IDLE", "SET STATUS RECORD", 5), (Texts{"STATUS RECORDING", "STATUS IDLE"}));
  EXPECT_GT(recorder::test::ffprobeSeconds(theRecording()), 0.5);
  EXPECT_EQ(writtenSettings().recordFolder, recordFolder());
}

// One recorder runs per user. Its window closed with the close box (hidden, the desktop having a
// tray), a second start brings it back and ends with 0; Ctrl+Q typed in the window quits the
// recorder in its order: the recording stopped and announced, its file completed, the settings
// written.
TEST(recorderProcessTest, ASecondStartReopensTheWindowAndCtrlQQuitsInOrder) {
  if (!kavro::test::hasSessionBus() || !kavro::test::canStartPrivateDisplay()) GTEST_SKIP() << "needs dbus and Xvfb";
  kavro::test::PrivateDisplay display;
  ASSERT_TRUE(display.running());
  display.offerTray();
  recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  const std::string title = "TovaCAP Recorder";
  kavro::test::ChildProcess recorder({kRecorder});
  ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";
  const unsigned long window = display.waitForWindow(recorder.pid(), title);
  ASSERT_NE(window, 0u) << "no window";

  display.clickCloseBox(window);
  ASSERT_NE(display.waitForWindow(recorder.pid(), title, false), 0u) << "the close box did not hide the window";
  kavro::test::ChildProcess second({kRecorder});
  const int secondStatus = second.waitFor(10);
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
  EXPECT_EQ(display.waitForWindow(recorder.pid(), title), window) << "the window did not come back";

  session.send("PONG");
  ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"});
  recorder::test::realTime::pause(1);
  display.typeCtrlQ(window);
  const int status = recorder.waitFor(10);
  ASSERT_NE(status, -1) << "Ctrl+Q did not quit the recorder";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(session.waitFor("STATUS IDLE", "SET STATUS RECORD", 5), (Texts{"STATUS RECORDING", "STATUS IDLE"}));
  EXPECT_GT(recorder::test::ffprobeSeconds(theRecording()), 0.5);
  EXPECT_EQ(writtenSettings().recordFolder, recordFolder());
}

// The user runs the recorder in another login session too (its own session bus, the same home):
// "Open tovaCAP" here (the script the control center and kite.2 run) starts this session's own
// recorder, which answers on this session's bus; quitting it here leaves the other one running.
TEST(recorderProcessTest, OpeningTheRecorderStartsThisSessionsOwnWhileAnotherSessionRunsOne) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  struct BusRestored {
    std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    ~BusRestored() { setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1); }
  } restored;
  kavro::test::PrivateSessionBus otherBus;
  ASSERT_TRUE(otherBus.running());
  recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  // The bundle installed under the root, where the workspace launches it from.
  const fs::path installed = kavro::test::TestEnvironment::home() / "root/Applications/tovaCAP.app";
  fs::copy(fs::canonical(kRecorder).parent_path().parent_path().parent_path(), installed,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const pid_t other = kavro::test::startInAnotherLoginSession(
      (installed / "Contents/MacOS/tovaCAP").string(), "another login session", otherBus.address());
  ASSERT_GT(other, 0);
  // It runs once it owns its name on its session's bus.
  const std::string owned = "dbus-send --bus='" + otherBus.address() +
                            "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.NameHasOwner string:com.kavro.tovaCAP";
  const auto deadline = recorder::test::realTime::after(30);
  while (recorder::test::run(owned).find("boolean true") == std::string::npos && !recorder::test::realTime::passed(deadline))
    recorder::test::realTime::pause(0.05);

  ASSERT_EQ(scripting::run("reopen application \"tovaCAP\""), scripting::Descriptor());
  const Texts seen = session.waitFor("RECORDER ACTIVATED");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "RECORDER ACTIVATED"), seen.end()) << "no recorder in this session";
  auto& ws = workspace::Workspace::shared();
  const auto here = ws.runningApplications();
  ASSERT_EQ(here.size(), 1u);
  EXPECT_NE(here[0].pid, other);
  ASSERT_TRUE(ws.terminateApplication("tovaCAP"));
  EXPECT_TRUE(ws.waitUntilApplicationQuits("tovaCAP", foundation::seconds(20)));
  EXPECT_EQ(kill(other, 0), 0) << "the other session's recorder was quit";
  kill(other, SIGTERM);
  EXPECT_EQ(waitpid(other, nullptr, 0), other);
}

// The session ends (SIGTERM) while the user has the settings dialog open, opened with the
// pointer, and a recording runs: the recorder quits in its order as it does without the dialog
// (the recording stopped and announced, its file completed and playable, the settings written),
// with exit status 0. The same with the folder chooser open (the Folder button waits while a
// recording runs).
TEST(recorderProcessTest, SigtermWithTheSettingsDialogOrTheFolderChooserOpenQuitsInOrder) {
  if (!kavro::test::hasSessionBus() || !kavro::test::canStartPrivateDisplay()) GTEST_SKIP() << "needs dbus and Xvfb";
  kavro::test::PrivateDisplay display;
  ASSERT_TRUE(display.running());
  struct opened {
    const char* title;
    int x, y;  // where the window's button opening it is
    bool recording;
  };
  for (const opened& o : {opened{"Settings", 430, 186, true}, opened{"open directory", 200, 186, false}}) {
    SCOPED_TRACE(o.title);
    recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
    ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
    kavro::test::ChildProcess recorder({kRecorder});
    ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";
    const unsigned long window = display.waitForWindow(recorder.pid(), "TovaCAP Recorder");
    ASSERT_NE(window, 0u) << "no window";
    session.send("PONG");
    if (o.recording) { ASSERT_EQ(session.ask("SET STATUS RECORD", "STATUS RECORDING"), Texts{"STATUS RECORDING"}); }
    display.clickAt(window, o.x, o.y);
    ASSERT_NE(display.waitForWindow(recorder.pid(), o.title), 0u) << "it did not open";
    recorder::test::realTime::pause(1);

    kill(recorder.pid(), SIGTERM);
    const int status = recorder.waitFor(10);
    ASSERT_NE(status, -1) << "the recorder did not quit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (o.recording) {
      EXPECT_EQ(session.waitFor("STATUS IDLE", "SET STATUS RECORD", 5), (Texts{"STATUS RECORDING", "STATUS IDLE"}));
      EXPECT_GT(recorder::test::ffprobeSeconds(theRecording()), 0.5);
    }
    EXPECT_EQ(writtenSettings().recordFolder, recordFolder());
  }
}

// A handset plugged into another process's host (the control center's) is a device of the
// recorder's too: the command naming its unique id binds it.
TEST(recorderProcessTest, BindsAHandsetPluggedInByAnotherProcess) {
  if (!canRun()) GTEST_SKIP() << "needs xvfb-run and dbus";
  recorderSession session(recorder::test::hostDescription(recorder::test::builtInDevices()), true);
  ASSERT_TRUE(session.ready()) << "dbus-monitor did not start";
  auto host = sim::SimAudioHost::install();  // the session's host, as the control center has it
  kavro::test::ChildProcess recorder({kRecorder});
  ASSERT_FALSE(session.waitFor("PING").empty()) << "the recorder did not start";
  sim::AudioDeviceDescription handset;
  handset.name = "KT-71.2 USB Phone";
  handset.uid = "KAVROUSBAudio:KT-71.2 USB Phone:14100000:1";
  handset.inputStreams = {1};
  handset.outputStreams = {2};
  ASSERT_NE(host->addDevice(handset), 0u);

  // The recorder rebuilds its list when it hears of the device; ask until it binds it.
  const std::string command = "SET AUDIO_IN " + handset.uid, bound = "AUDIO_IN " + handset.uid;
  const auto deadline = recorder::test::realTime::after(30);
  Texts replies;
  do {
    session.send(command);
    replies = session.waitFor(bound, command, 1);
  } while (std::find(replies.begin(), replies.end(), bound) == replies.end() &&
           !recorder::test::realTime::passed(deadline));
  std::string answers;
  for (const std::string& text : replies) answers += " [" + text + "]";
  EXPECT_NE(std::find(replies.begin(), replies.end(), bound), replies.end()) << "answered:" << answers;
  EXPECT_EQ(recorder.terminate(), 0);
}

}  // namespace
