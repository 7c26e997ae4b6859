#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/security/Authorization.h"
#include "platform/security/AuthorizationBackend.h"
#include "platform/security/PkexecAuthorization.h"
#include "platform/security/PrivilegedCommand.h"
#include "platform/security/SimulatedAuthorization.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace security;

namespace {

const fs::path& home() { return kavro::test::TestEnvironment::home(); }
const fs::path root() { return home() / "root"; }

constexpr AuthorizationFlags kAsk =
    kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize;

std::shared_ptr<SimulatedAuthorization> simulated() {
  auto backend = std::make_shared<SimulatedAuthorization>();
  installAuthorizationBackend(backend);
  return backend;
}

// A reference holding the administrator right.
AuthorizationRef withRight() {
  AuthorizationRef auth = nullptr;
  EXPECT_EQ(AuthorizationCreate({}, kAuthorizationFlagDefaults, &auth), errAuthorizationSuccess);
  EXPECT_EQ(AuthorizationCopyRights(auth, {kAuthorizationRightExecute}, kAsk), errAuthorizationSuccess);
  return auth;
}

// Each test starts from an empty root (the tests may share a process and its home).
class Authorization : public testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root());
    fs::remove_all(home() / "outside");
    fs::create_directories(root());
  }
};

}  // namespace

TEST_F(Authorization, OnlyTheKnownToolsRunAndOnlyInsideTheRoot) {
  fs::create_directories(root() / "System/Library/Extensions/KAVRO.kext");
  fs::create_directories(home() / "outside/victim");
  fs::create_directory_symlink(home() / "outside", root() / "System/link");
  using Tool = security::PrivilegedCommand::Tool;

  const struct {
    std::string tool;
    std::vector<std::string> args;
    std::optional<Tool> made;
    std::vector<std::string> linux;
  } cases[] = {
      {"/usr/bin/id", {"-un"}, Tool::UserName, {"/usr/bin/id", "-un"}},
      {"/sbin/kextunload", {"/System/Library/Extensions/KAVRO.kext"}, Tool::UnloadExtension, {}},
      {"/bin/rm",
       {"-rf", "/System/Library/Extensions/KAVRO.kext"},
       Tool::RemoveTree,
       {"/bin/rm", "-rf", "--", (root() / "System/Library/Extensions/KAVRO.kext").string()}},
      // A trailing "/" names the same folder.
      {"/bin/rm",
       {"-rf", "/System/Library/Extensions/KAVRO.kext/"},
       Tool::RemoveTree,
       {"/bin/rm", "-rf", "--", (root() / "System/Library/Extensions/KAVRO.kext").string()}},
      {"/usr/bin/id", {}, std::nullopt, {}},
      {"/usr/bin/id", {"-u"}, std::nullopt, {}},
      {"/bin/sh", {"-c", "id"}, std::nullopt, {}},
      {"/bin/rm", {"-f", "/System/Library/Extensions/KAVRO.kext"}, std::nullopt, {}},
      {"/bin/rm", {"-rf", "/System/link/victim"}, std::nullopt, {}},
      {"/bin/rm", {"-rf", "/System/../../outside"}, std::nullopt, {}},
      {"/bin/rm", {"-rf", "/"}, std::nullopt, {}},
      {"/bin/rm", {"-rf", "/System/.."}, std::nullopt, {}},
      {"/bin/rm", {"-rf", "System"}, std::nullopt, {}},
      {"/sbin/kextunload", {"/System/link/victim"}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto command = privilegedCommand(c.tool, c.args, &error);
    ASSERT_EQ(command.has_value(), c.made.has_value()) << c.tool << " " << (c.args.empty() ? "" : c.args.back());
    if (command) {
      EXPECT_EQ(command->tool, *c.made);
      EXPECT_EQ(command->linuxCommand(), c.linux);
      std::vector<std::string> pkexec{PkexecAuthorization::kPkexec};
      pkexec.insert(pkexec.end(), c.linux.begin(), c.linux.end());
      EXPECT_EQ(PkexecAuthorization::commandLine(*command), pkexec);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(Authorization, RightsMustBeObtainedBeforeAToolRuns) {
  auto backend = simulated();
  AuthorizationRef auth = nullptr;
  ASSERT_EQ(AuthorizationCreate({}, kAuthorizationFlagDefaults, &auth), errAuthorizationSuccess);
  EXPECT_EQ(authorizationReferencesInUse(), 1);
  EXPECT_EQ(AuthorizationExecuteWithPrivileges(auth, "/usr/bin/id", 0, {"-un"}, nullptr), errAuthorizationDenied);
  // Not extended: a right not held is denied without asking; without interaction it cannot be had.
  EXPECT_EQ(AuthorizationCopyRights(auth, {kAuthorizationRightExecute}, kAuthorizationFlagDefaults),
            errAuthorizationDenied);
  EXPECT_EQ(AuthorizationCopyRights(auth, {kAuthorizationRightExecute}, kAuthorizationFlagExtendRights),
            errAuthorizationInteractionNotAllowed);
  EXPECT_EQ(AuthorizationCopyRights(auth, {"system.preferences"}, kAsk), errAuthorizationDenied);
  EXPECT_EQ(AuthorizationCopyRights(auth, {kAuthorizationRightExecute}, kAsk), errAuthorizationSuccess);
  EXPECT_EQ(AuthorizationCopyRights(auth, {kAuthorizationRightExecute}, kAsk), errAuthorizationSuccess);
  EXPECT_EQ(backend->rightsRequests(), 2);  // held rights are not asked for again

  std::unique_ptr<PrivilegedTask> task;
  ASSERT_EQ(AuthorizationExecuteWithPrivileges(auth, "/usr/bin/id", 0, {"-un"}, &task), errAuthorizationSuccess);
  EXPECT_EQ(task->readOutput(128, foundation::seconds(1)), "root\n");
  EXPECT_EQ(task->waitUntilExit(foundation::seconds(1)), 0);
  EXPECT_EQ(AuthorizationFree(auth, kAuthorizationFlagDefaults), errAuthorizationSuccess);
  EXPECT_EQ(authorizationReferencesInUse(), 0);
  EXPECT_EQ(AuthorizationFree(nullptr, 0), errAuthorizationInvalidRef);
}

TEST_F(Authorization, RefusedRightsComeBackAsTheBackendAnswers) {
  auto backend = simulated();
  for (OSStatus refusal : {errAuthorizationDenied, errAuthorizationCanceled}) {
    backend->setRightsOutcome(refusal);
    AuthorizationRef auth = nullptr;
    EXPECT_EQ(AuthorizationCreate({kAuthorizationRightExecute}, kAsk, &auth), refusal);
    ASSERT_NE(auth, nullptr);  // made, and to be freed by the caller
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(auth, "/usr/bin/id", 0, {"-un"}, nullptr), errAuthorizationDenied);
    AuthorizationFree(auth, 0);
  }
  EXPECT_TRUE(backend->commands().empty());
  EXPECT_EQ(authorizationReferencesInUse(), 0);
}

TEST_F(Authorization, SimulatedToolsActInsideTheRootAndAreRecorded) {
  auto backend = simulated();
  const fs::path kext = root() / "System/Library/Extensions/KAVRO.kext";
  fs::create_directories(kext / "Contents");
  fs::create_directories(home() / "outside/victim");
  fs::create_directory_symlink(home() / "outside", root() / "System/link");
  AuthorizationRef auth = withRight();

  auto run = [&](const char* tool, std::vector<std::string> args) {
    std::unique_ptr<PrivilegedTask> task;
    const OSStatus status = AuthorizationExecuteWithPrivileges(auth, tool, 0, args, &task);
    return status == errAuthorizationSuccess ? task->waitUntilExit(foundation::seconds(1)) : std::optional<int>();
  };
  EXPECT_EQ(run("/sbin/kextunload", {"/System/Library/Extensions/KAVRO.kext"}), 0);
  EXPECT_EQ(run("/bin/rm", {"-rf", "/System/link/victim"}), std::nullopt);  // refused: leaves the root
  EXPECT_EQ(run("/bin/rm", {"-rf", "/System/Library/Extensions/KAVRO.kext"}), 0);
  EXPECT_FALSE(fs::exists(kext));
  EXPECT_EQ(run("/sbin/kextunload", {"/System/Library/Extensions/KAVRO.kext"}), 1);  // nothing left to unload
  // The link lies under the root: removing it leaves its target alone.
  EXPECT_EQ(run("/bin/rm", {"-rf", "/System/link"}), 0);
  EXPECT_TRUE(fs::exists(home() / "outside/victim"));

  using R = SimulatedAuthorization::Record;
  EXPECT_EQ(backend->commands(),
            (std::vector<R>{{"/sbin/kextunload", {"/System/Library/Extensions/KAVRO.kext"}, 0, 0},
                            {"/bin/rm", {"-rf", "/System/Library/Extensions/KAVRO.kext"}, 0, 0},
                            {"/sbin/kextunload", {"/System/Library/Extensions/KAVRO.kext"}, 0, 1},
                            {"/bin/rm", {"-rf", "/System/link"}, 0, 0}}));
  AuthorizationFree(auth, 0);
}

TEST_F(Authorization, SimulatedFaultsForTests) {
  foundation::Clock::useVirtual();
  auto backend = simulated();
  fs::create_directories(root() / "System/Library/Extensions/KAVRO.kext");
  backend->failToStart("/sbin/kextunload", 1);
  backend->setNeverEnds("/bin/rm", true);
  backend->setUserName("alice");
  AuthorizationRef auth = withRight();

  EXPECT_EQ(AuthorizationExecuteWithPrivileges(auth, "/sbin/kextunload", 0, {"/System/Library/Extensions/KAVRO.kext"},
                                               nullptr),
            errAuthorizationToolExecuteFailure);
  EXPECT_EQ(AuthorizationExecuteWithPrivileges(auth, "/sbin/kextunload", 0, {"/System/Library/Extensions/KAVRO.kext"},
                                               nullptr),
            errAuthorizationSuccess);
  std::unique_ptr<PrivilegedTask> task;
  ASSERT_EQ(AuthorizationExecuteWithPrivileges(auth, "/bin/rm", 0, {"-rf", "/System/Library/Extensions/KAVRO.kext"},
                                               &task),
            errAuthorizationSuccess);
  const auto before = foundation::Clock::now();
  EXPECT_EQ(task->waitUntilExit(foundation::seconds(30)), std::nullopt);
  EXPECT_EQ(foundation::Clock::now() - before, foundation::seconds(30));
  EXPECT_TRUE(fs::exists(root() / "System/Library/Extensions/KAVRO.kext"));

  ASSERT_EQ(AuthorizationExecuteWithPrivileges(auth, "/usr/bin/id", 0, {"-un"}, &task), errAuthorizationSuccess);
  EXPECT_EQ(task->readOutput(128, foundation::seconds(1)), "alice\n");
  AuthorizationFree(auth, 0);
}

TEST_F(Authorization, ASimulatedMachineGetsSimulatedRights) {
  // Tests and the demo run on the simulated host: they must never reach polkit.
  setenv("KAVRO_HOST", (home() / "host.plist").c_str(), 1);
  unsetenv("KAVRO_AUTHORIZATION");
  EXPECT_NE(std::dynamic_pointer_cast<SimulatedAuthorization>(authorizationBackend()), nullptr);
}
