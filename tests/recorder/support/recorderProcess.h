// The recorder as a real process on a session bus of the test's own: commands sent with
// dbus-send as a control application would, every text on the channel overheard with
// dbus-monitor, the simulated host described by a file. Needs a display (xvfb-run) and dbus.
//
// The process runs in real time, so these waits are on the system's clock (realTime), whatever
// clock an earlier test of this process installed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Paths.h"
#include "recorder/engine/audioDevice.h"
#include "tests/recorder/support/childLeaks.h"
#include "tests/recorder/support/soundFiles.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/TestEnvironment.h"

namespace recorder::test {

// The recorder's program in the build tree.
inline const std::string kRecorder = std::string(KAVRO_BIN_DIR) + "/tovacap";

using Texts = std::vector<std::string>;

// Real time for the waits on the recorder process.
struct realTime {
  static std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
  }
  static bool passed(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::steady_clock::now() > deadline;
  }
  static void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
};

// One device of a host description; `tone` > 0 gives its input a sine of that frequency.
inline std::string hostDevice(const std::string& name, const std::string& uid, int in, int out, bool loopback,
                              double tone = 0) {
  std::string d = "<dict><key>Name</key><string>" + name + "</string><key>UID</key><string>" + uid + "</string>";
  if (in) d += "<key>InputChannels</key><array><integer>" + std::to_string(in) + "</integer></array>";
  if (out) d += "<key>OutputChannels</key><array><integer>" + std::to_string(out) + "</integer></array>";
  d += "<key>SampleRate</key><real>48000</real><key>BufferFrameSize</key><integer>512</integer>";
  if (loopback) d += "<key>Loopback</key><true/>";
  if (tone > 0)
    d += "<key>Input</key><dict><key>Signal</key><string>sine</string><key>Frequency</key><real>" +
         std::to_string(tone) + "</real><key>Level</key><real>0.3</real></dict>";
  return d + "</dict>";
}

// The two virtual devices, each with its own tone, and the devices given.
inline std::string hostDescription(const std::string& moreDevices = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Devices</key><array>" +
         hostDevice(kVirtualMicName, "KAVROVirtualMicrophone", 2, 2, true, 440) +
         hostDevice(kVirtualSpeakerName, "KAVROVirtualSpeaker", 2, 2, true, 1000) + moreDevices +
         "</array></dict></plist>";
}

inline std::string builtInDevices() {
  return hostDevice("Built-in Microphone", "BuiltInMicrophone", 2, 0, false) +
         hostDevice("Built-in Output", "BuiltInOutput", 0, 2, false);
}

// The recordings in the user's recording folder.
inline std::vector<std::filesystem::path> recordings() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(kavro::test::TestEnvironment::home() / "Documents" / "KAVRO Audio", ec))
    files.push_back(e.path());
  return files;
}

// The one recording made, checked as every player reads it: the header's sizes match the file.
inline std::filesystem::path theRecording() {
  const auto files = recordings();
  if (files.size() != 1) {
    ADD_FAILURE() << files.size() << " recordings";
    return {};
  }
  const auto wav = wavFile::read(files[0].string());
  EXPECT_EQ(wav.dataSize() + 44, wav.bytes.size());
  EXPECT_EQ(wav.riffSize() + 8, wav.bytes.size());
  return files[0];
}

// Waits (bounded, in real time) until the one WAV recording in progress holds `seconds` of sound,
// as its size shows: a recording's length follows what the recorder got, which on a busy machine
// may lag the time that passed. False if it never does.
inline bool recordedAtLeast(double seconds, double bound = 30) {
  const auto deadline = realTime::after(bound);
  for (;;) {
    const auto files = recordings();
    if (files.size() == 1) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(files[0], ec);
      const auto wav = wavFile::read(files[0].string());
      if (!ec && wav.bytes.size() >= 44 && wav.byteRate() > 0 && size >= 44 &&
          double(size - 44) / wav.byteRate() >= seconds)
        return true;
    }
    if (realTime::passed(deadline)) return false;
    realTime::pause(0.02);
  }
}

class recorderSession {
 public:
  // The bus and the monitor; the recorder is then started by the test. `headless`: message boxes
  // go to standard error instead of the screen.
  recorderSession(const std::string& host, bool headless) {
    ignoreToolkitLeaksInChildren();
    if (!m_bus.running()) return;
    const auto home = kavro::test::TestEnvironment::home();
    // A recorder of its own: no recordings and no settings of an earlier test of this process.
    std::filesystem::remove_all(home / "Documents");
    std::filesystem::remove(foundation::Paths::configDirectory() / "TovaCAP.rc");
    const std::string hostFile = (home / "host.plist").string();
    kavro::test::writeFile(hostFile, host);
    setenv("KAVRO_HOST", hostFile.c_str(), 1);
    if (headless)
      setenv("KAVRO_HEADLESS", "1", 1);
    else
      unsetenv("KAVRO_HEADLESS");
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to start on this private bus
    static int sessions = 0;  // a log of its own for each session of this process
    m_log = (home / ("monitor" + std::to_string(++sessions) + ".log")).string();
    m_monitor = std::make_unique<kavro::test::ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        "exec dbus-monitor --session \"type='signal',interface='com.kavro.DistributedNotificationCenter'\" > '" +
            m_log + "'"});
    // The monitor listens once it overhears a text of ours (which the recorder would ignore).
    const auto ready = realTime::after(10);
    while (texts(true).empty() && !realTime::passed(ready)) {
      send("HELLO");
      realTime::pause(0.05);
    }
    m_ready = !texts(true).empty();
  }

  // What the session set in the environment goes, for later tests of this process.
  ~recorderSession() {
    m_monitor.reset();
    unsetenv("KAVRO_HOST");
    unsetenv("KAVRO_HEADLESS");
    if (m_busBefore)
      setenv("DBUS_SESSION_BUS_ADDRESS", m_busBefore->c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  recorderSession(const recorderSession&) = delete;
  recorderSession& operator=(const recorderSession&) = delete;

  bool ready() const { return m_ready; }

  void send(const std::string& text) {
    kavro::test::ChildProcess sender({"/usr/bin/dbus-send", "--session", "--type=signal",
                                      "/com/kavro/DistributedNotificationCenter",
                                      "com.kavro.DistributedNotificationCenter.Notification",
                                      "string:KRORecorderCommand", "string:", "dict:string:string:message," + text});
    sender.wait();
  }

  // The "message" texts of every notification on the channel so far, in order (commands and
  // replies alike), without the monitor's own "HELLO".
  Texts messages() const { return texts(false); }

  // Waits (real time, bounded) until `reply` has been seen after the last `command` (or, with no
  // command, at all); the texts after that command, "PING" left out.
  Texts waitFor(const std::string& reply, const std::string& command = {}, double seconds = 30) {
    const auto deadline = realTime::after(seconds);
    for (;;) {
      const Texts texts = since(messages(), command);
      if (std::find(texts.begin(), texts.end(), reply) != texts.end() || realTime::passed(deadline))
        return withoutPings(texts);
      realTime::pause(0.05);
    }
  }
  // Waits (real time, bounded) until `text` has been seen `count` times in all.
  bool waitForCount(const std::string& text, size_t count, double seconds = 30) {
    const auto deadline = realTime::after(seconds);
    for (;;) {
      const Texts texts = messages();
      if (size_t(std::count(texts.begin(), texts.end(), text)) >= count) return true;
      if (realTime::passed(deadline)) return false;
      realTime::pause(0.05);
    }
  }
  // Sends `command` and waits for `reply` to it.
  Texts ask(const std::string& command, const std::string& reply, double seconds = 30) {
    const Texts before = messages();
    send(command);
    // The monitor hears the command itself first: the reply is looked for after it.
    waitForCount(command, size_t(std::count(before.begin(), before.end(), command)) + 1, seconds);
    return waitFor(reply, command, seconds);
  }

  // The texts after the last occurrence of `command` (all with an empty one), "PING" left out.
  static Texts after(const Texts& texts, const std::string& command) { return withoutPings(since(texts, command)); }

 private:
  static Texts since(const Texts& texts, const std::string& command) {
    if (command.empty()) return texts;
    const auto at = std::find(texts.rbegin(), texts.rend(), command);
    return Texts(at.base(), texts.end());
  }
  static Texts withoutPings(Texts texts) {
    std::erase(texts, "PING");
    return texts;
  }
  Texts texts(bool withHello) const {
    Texts out;
    bool next = false;
    for (const std::string& line : kavro::test::readLines(m_log)) {
      const auto open = line.find("string \"");
      if (open == std::string::npos) continue;
      const std::string value = line.substr(open + 8, line.rfind('"') - open - 8);
      if (next && (withHello || value != "HELLO")) out.push_back(value);
      next = value == "message";
    }
    return out;
  }

  static std::optional<std::string> busAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address ? std::optional<std::string>(address) : std::nullopt;
  }

  std::optional<std::string> m_busBefore = busAddress();  // taken before the bus below replaces it
  kavro::test::PrivateSessionBus m_bus;
  std::string m_log;
  std::unique_ptr<kavro::test::ChildProcess> m_monitor;
  bool m_ready = false;
};

}  // namespace recorder::test
