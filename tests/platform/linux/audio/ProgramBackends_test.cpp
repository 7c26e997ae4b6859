// Every program of the suite started on a desktop, without KAVRO_HOST, uses the machine's own
// audio: it becomes a client of the PipeWire daemon of the session, as soon as it starts. A
// program that installed the simulated host instead would show devices that are not there and
// never find a real handset's audio.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/platform/linux/audio/PipeWireTestSupport.h"
#include "tests/support/ProcessSupport.h"

using namespace kavro::test;

namespace {

struct Program {
  const char* launcher;  // in build/bin
};
void PrintTo(const Program& program, std::ostream* out) { *out << program.launcher; }

class ProgramOnTheDesktop : public testing::TestWithParam<Program> {};

TEST_P(ProgramOnTheDesktop, IsAClientOfThePipeWireDaemon) {
  if (!std::getenv("DISPLAY") || !hasSessionBus()) GTEST_SKIP() << "needs a display and a session bus";
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  PipeWireDaemon daemon(TestEnvironment::home() / "pipewire");
  KAVRO_SKIP_WITHOUT_PIPEWIRE(daemon);
  unsetenv("KAVRO_HOST");
  std::filesystem::create_directories(TestEnvironment::home() / "root" / "Applications");

  ChildProcess program({std::string(KAVRO_BIN_DIR) + "/" + GetParam().launcher});
  ASSERT_TRUE(program.started());
  const std::string client = "pipewire.sec.pid = \"" + std::to_string(program.pid()) + "\"";
  std::string clients;
  EXPECT_TRUE(eventually(
      [&] {
        clients = PipeWireDaemon::tool("pw-cli ls Client");
        return clients.find(client) != std::string::npos;
      },
      20))
      << GetParam().launcher << " is no client of the daemon:\n" << clients;
  kill(program.pid(), SIGKILL);
  program.wait();
}

INSTANTIATE_TEST_SUITE_P(Suite, ProgramOnTheDesktop,
                         testing::Values(Program{"kite2"}, Program{"before-setup-note"}, Program{"after-setup-note"},
                                         Program{"kavro-control-center"}, Program{"tovacap"}),
                         [](const testing::TestParamInfo<Program>& info) {
                           std::string name;
                           for (const char* c = info.param.launcher; *c; ++c)
                             if (*c != '-') name += *c;
                           return name;
                         });

}  // namespace
