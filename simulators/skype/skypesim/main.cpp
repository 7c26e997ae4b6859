// skypesim: the Skype client simulator on the session bus.
//
//   skypesim [--scenario FILE] [--log FILE]
//
// Owns com.Skype.API until it quits (SIGTERM, SIGINT, or the scenario's "quit"). With --log,
// every command received is written as "< TEXT" and every notification sent as "> TEXT", one
// per line, flushed at once.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "simulators/skype/SkypeBusServer.h"
#include "simulators/skype/SkypeSimulator.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: skypesim [--scenario FILE] [--log FILE]\n");
  return 2;
}

// One log line; a text cannot break the one-line-per-message form.
void writeLine(std::FILE* log, char direction, const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(log, "%c %s\n", direction, line.c_str());
  std::fflush(log);
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenarioPath;
  std::string logPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--scenario" || arg == "--log") && i + 1 < argc) {
      (arg == "--scenario" ? scenarioPath : logPath) = argv[++i];
    } else {
      return usage();
    }
  }

  // The signals are taken by a thread of our own (sigwait), so they must be blocked everywhere,
  // before any thread starts.
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  sigaddset(&quitSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

  std::FILE* log = nullptr;
  if (!logPath.empty()) {
    log = std::fopen(logPath.c_str(), "w");
    if (!log) {
      std::fprintf(stderr, "skypesim: cannot write %s: %s\n", logPath.c_str(), std::strerror(errno));
      return 1;
    }
  }

  auto& loop = foundation::RunLoop::current();
  skypesim::SkypeSimulator simulator;
  if (log) {
    simulator.setTrafficObserver([log](const skypesim::SkypeTraffic& t) {
      writeLine(log, t.direction == skypesim::SkypeTraffic::Direction::Command ? '<' : '>', t.text);
    });
  }
  simulator.setQuitHandler([&loop] { loop.stop(); });
  if (!scenarioPath.empty()) {
    // Loading may take long (an include of a slow pipe, say): meanwhile SIGTERM and SIGINT end
    // the program at once, as they would any other (nothing is owned yet); the signal thread
    // takes them once it runs.
    pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
    auto error = simulator.loadScenarioFile(scenarioPath);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
    if (error) {
      std::fprintf(stderr, "skypesim: %s: %s\n", scenarioPath.c_str(), error->c_str());
      return 2;
    }
  }

  skypesim::SkypeBusServer server(simulator);
  if (auto error = server.start()) {
    std::fprintf(stderr, "skypesim: %s\n", error->c_str());
    return 1;
  }

  foundation::Thread signals(
      [&loop, quitSignals] {
        int received = 0;
        sigwait(&quitSignals, &received);
        loop.stop();
      },
      "skypesim-signal");

  loop.run();

  // Wake the signal thread when the scenario ended the run (the signal stays blocked, so it only
  // reaches sigwait; one left pending after a real signal is dropped at exit).
  kill(getpid(), SIGTERM);
  signals.join();
  server.stop();
  if (log) std::fclose(log);
  return 0;
}
