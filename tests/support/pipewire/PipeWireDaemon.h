// A PipeWire daemon and its session manager of the test's own: pipewire and wireplumber started
// headless in a runtime folder, configuration and state of their own, with the machine's sound
// hardware, cameras and Bluetooth left alone. This process and its children talk to it (through
// PIPEWIRE_RUNTIME_DIR) for as long as the object lives. Start-up waits are bounded.
//
// The process's environment is changed only by the constructor and the destructor: a PipeWire
// client reads it on its own threads whenever it connects (the backend tries again every second
// while the daemon is away), and glibc's setenv under a running getenv is undefined. So the
// daemons get their own variables on their command line, and a test that starts the daemon after
// its audio backend makes the object first with Start::Later.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProcessSupport.h"

namespace kavro::test {

class PipeWireDaemon {
 public:
  enum class Start { Now, Later };
  // `snippets`: pipewire.conf.d files installed before the daemon starts (path of a file).
  // Start::Later prepares the folder and this process's environment only; start() runs the daemon.
  explicit PipeWireDaemon(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& snippets = {},
                          Start when = Start::Now) {
    namespace fs = std::filesystem;
    m_folder = folder;
    for (const char* program : {"/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/pw-cli"})
      if (!fs::exists(program)) m_missing += std::string(m_missing.empty() ? "" : ", ") + program;
    if (!m_missing.empty()) return;
    const fs::path run = folder / "run", config = folder / "config", state = folder / "state";
    fs::create_directories(run);
    ::chmod(run.c_str(), 0700);
    fs::create_directories(config / "pipewire" / "pipewire.conf.d");
    fs::create_directories(config / "wireplumber" / "main.lua.d");
    fs::create_directories(config / "wireplumber" / "bluetooth.lua.d");
    fs::create_directories(state);
    for (const auto& snippet : snippets)
      fs::copy_file(snippet, config / "pipewire" / "pipewire.conf.d" / snippet.filename(),
                    fs::copy_options::overwrite_existing);
    writeFile((config / "wireplumber" / "main.lua.d" / "51-test-no-hardware.lua").string(),
              "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n");
    writeFile((config / "wireplumber" / "bluetooth.lua.d" / "51-test-no-hardware.lua").string(),
              "bluez_monitor.enabled = false\n");
    m_saved = {save("PIPEWIRE_RUNTIME_DIR"), save("PIPEWIRE_REMOTE")};
    // The daemons' session bus is one of their own: the session manager needs one, and nothing of
    // the test should hear it (this process stays on its own bus).
    const Saved bus = save("DBUS_SESSION_BUS_ADDRESS");
    m_bus = std::make_unique<PrivateSessionBus>();
    restore(bus);
    // A client needs only the runtime folder.
    setenv("PIPEWIRE_RUNTIME_DIR", run.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    if (when == Start::Now) start();
  }

  // Starts the daemon and its session manager (again, after stop()); true once they are up.
  bool start() {
    namespace fs = std::filesystem;
    if (!m_missing.empty()) return false;
    m_pipewire = std::make_unique<ChildProcess>(logged("/usr/bin/pipewire", "pipewire.log"));
    m_notReady.clear();
    const bool listening = waitFor([&] { return fs::exists(m_folder / "run" / "pipewire-0"); });
    if (!listening) m_notReady = "the daemon did not open its socket within " + bound();
    m_running = listening && startSessionManager();
    return m_running;
  }
  // Ends both, as a desktop session's restart of the daemon does.
  void stop() {
    stopSessionManager();
    if (m_pipewire) m_pipewire->terminate();
    m_pipewire.reset();
    std::error_code ec;
    std::filesystem::remove(m_folder / "run" / "pipewire-0", ec);
  }
  void stopSessionManager() {
    if (m_wireplumber) m_wireplumber->terminate();
    m_wireplumber.reset();
  }
  // Starts the session manager (again, after stopSessionManager()); true once it serves (see
  // serving()), else whyNotReady() says what did not come.
  bool startSessionManager() {
    m_wireplumber = std::make_unique<ChildProcess>(logged("/usr/bin/wireplumber", "wireplumber.log"));
    m_notReady = serving();
    return m_notReady.empty();
  }
  // What the last start waited for in vain; empty when it came.
  const std::string& whyNotReady() const { return m_notReady; }
  // Stops the daemon's process where it is (its graph stalls; its clients stay connected), and
  // lets it go on.
  void freeze() { if (m_pipewire) kill(m_pipewire->pid(), SIGSTOP); }
  void thaw() { if (m_pipewire) kill(m_pipewire->pid(), SIGCONT); }

  ~PipeWireDaemon() {
    thaw();
    if (m_wireplumber) m_wireplumber->terminate();
    if (m_pipewire) m_pipewire->terminate();
    m_bus.reset();
    for (const Saved& saved : m_saved) restore(saved);
  }
  PipeWireDaemon(const PipeWireDaemon&) = delete;
  PipeWireDaemon& operator=(const PipeWireDaemon&) = delete;

  bool running() const { return m_running; }
  // Why the daemons do not run here, for a test to skip with (see KAVRO_SKIP_WITHOUT_PIPEWIRE).
  std::string whyNotRunning() const {
    if (!m_missing.empty()) return "PipeWire is not installed here (" + m_missing + " missing; tools/setup.sh installs it)";
    return "pipewire and wireplumber did not start here: " + m_notReady + "\n" + logs();
  }
  // What the daemons said, for a failure message.
  std::string logs() const {
    return "pipewire:\n" + slurp(m_folder / "pipewire.log") + "wireplumber:\n" + slurp(m_folder / "wireplumber.log");
  }

  // Standard output of a PipeWire tool run against this daemon ("pw-dump", "pw-cli ls Node").
  static std::string tool(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    return out;
  }

 private:
  using Saved = std::pair<std::string, std::optional<std::string>>;
  static Saved save(const char* name) {
    const char* value = std::getenv(name);
    return {name, value ? std::optional<std::string>(value) : std::nullopt};
  }
  static void restore(const Saved& saved) {
    if (saved.second) setenv(saved.first.c_str(), saved.second->c_str(), 1);
    else unsetenv(saved.first.c_str());
  }
  // The daemons end with the test process, also when it dies without cleaning up. They read their
  // configuration and state from the folder and talk on their own bus.
  std::vector<std::string> logged(const std::string& program, const std::string& log) const {
    const std::string variables = "XDG_CONFIG_HOME='" + (m_folder / "config").string() + "' XDG_STATE_HOME='" +
                                  (m_folder / "state").string() + "' DBUS_SESSION_BUS_ADDRESS='" + m_bus->address() +
                                  "'";
    return {"/bin/sh", "-c",
            "exec env " + variables + " setpriv --pdeathsig TERM " + program + " >> '" + (m_folder / log).string() +
                "' 2>&1"};
  }
  // The session manager publishes its "default" metadata before it has loaded the policy that
  // adapts and links the graph's nodes and keeps the default devices: a client that sets a
  // default or starts a stream meanwhile is not answered. It serves once it echoes a change of
  // that metadata made by a client, and a sink of ours gets its ports from the policy and is made
  // the default sink; that sink is then removed and the defaults are again what they were before
  // it came (nothing of it is stored: only a configured default would be). A tool that talks to
  // the metadata waits for the manager, so each is bounded too. Empty when it serves, else what
  // did not come.
  std::string serving() {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // What a tool said, empty when it did not finish in time.
    auto ask = [](const std::string& command) {
      const std::string said = tool("(timeout 5 " + command + " && echo kavro-tool-finished)");
      return said.find("kavro-tool-finished") == std::string::npos ? std::string() : said;
    };
    auto metadata = [&] { return ask("pw-metadata 0"); };
    if (!waitFor([&] { return ask("pw-cli ls Metadata").find("\"default\"") != std::string::npos; }, deadline))
      return "the session manager did not publish its \"default\" metadata within " + bound();
    // (made again while it is not seen: a change the manager did not take in time may be lost)
    if (!waitFor([&] {
          if (metadata().find("kavro.test.ready") != std::string::npos) return true;
          ask("pw-metadata 0 kavro.test.ready yes");
          return false;
        }, deadline))
      return "the session manager did not take a change of its \"default\" metadata within " + bound();
    ask("pw-metadata -d 0 kavro.test.ready");
    ask("pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=" + std::string(kProbe) +
        " media.class=Audio/Sink audio.position=[MONO] priority.session=1000000 object.linger=true }'");
    const bool chosen =
        waitFor([&] { return ask("pw-metadata 0 default.audio.sink").find(kProbe) != std::string::npos; }, deadline);
    ask("pw-cli destroy " + std::string(kProbe));
    if (!chosen)
      return std::string("the session manager did not give a new sink (") + kProbe +
             ") its ports and make it the default one within " + bound();
    if (!waitFor([&] {
          const std::string now = metadata();
          return !now.empty() && now.find(kProbe) == std::string::npos && now.find("kavro.test.ready") == std::string::npos;
        }, deadline))
      return std::string("the session manager did not let go of a sink that went (") + kProbe + ") within " + bound();
    return {};
  }
  static constexpr const char* kProbe = "kavro-test-session-manager-probe";
  // Bound of the daemon's start, and of the session manager's (on a quiet machine the two take a
  // tenth of a second).
  static constexpr std::chrono::seconds kBound{30};
  static std::string bound() { return std::to_string(kBound.count()) + " s"; }
  template <class Ready>
  static bool waitFor(Ready ready, std::chrono::steady_clock::time_point deadline) {
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  template <class Ready>
  static bool waitFor(Ready ready) {
    return waitFor(ready, std::chrono::steady_clock::now() + kBound);
  }
  static std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path m_folder;
  std::vector<Saved> m_saved;
  std::unique_ptr<PrivateSessionBus> m_bus;
  std::unique_ptr<ChildProcess> m_pipewire, m_wireplumber;
  bool m_running = false;
  std::string m_missing, m_notReady;
};

}  // namespace kavro::test

// Skips the calling test, saying why, when the daemon does not run; fails it instead where the
// suite must run these tests (KAVRO_REQUIRE_PIPEWIRE set, as tools/test.sh and CI do).
#define KAVRO_SKIP_WITHOUT_PIPEWIRE(daemon)                                   \
  do {                                                                        \
    if (!(daemon).running()) {                                                \
      if (std::getenv("KAVRO_REQUIRE_PIPEWIRE")) FAIL() << (daemon).whyNotRunning(); \
      GTEST_SKIP() << (daemon).whyNotRunning();                               \
    }                                                                         \
  } while (0)
