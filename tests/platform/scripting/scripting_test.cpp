#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/scripting/Scripting.h"
#include "platform/workspace/LoginItems.h"
#include "platform/workspace/Workspace.h"
#include "tests/platform/workspace/probe.h"
#include "tests/support/ProcessSupport.h"

using namespace scripting;
using Kind = SkypeAction::Kind;

namespace {

SkypeAction act(Kind kind, const char* app = "Skype", int code = 0, char key = 0) {
  SkypeAction a{kind, app};
  a.keyCode = code;
  a.keystroke = key;
  return a;
}

// Collects the texts the stand-in does not know, instead of failing the test on them.
struct UnknownTexts {
  std::vector<std::string> texts;
  UnknownScriptHandler previous;
  UnknownTexts() {
    previous = setUnknownScriptHandler([this](const std::string& source) { texts.push_back(source); });
  }
  ~UnknownTexts() { setUnknownScriptHandler(previous); }
};

// Records every action and answers the front-most query with `frontMost`.
struct RecordingClient {
  std::vector<SkypeAction> actions;
  bool frontMost = true;
  std::optional<Kind> failOn;

  RecordingClient() {
    setSkypeClientHandler([this](const SkypeAction& a) -> std::optional<Descriptor> {
      actions.push_back(a);
      if (failOn == a.kind) return std::nullopt;
      return a.kind == Kind::IsFrontMost ? Descriptor::boolean(frontMost) : Descriptor();
    });
  }
  ~RecordingClient() { setSkypeClientHandler({}); }
};

SkypeAction showWindow(const std::string& app) {
  SkypeAction a = act(Kind::ShowWindow, app.c_str());
  a.window = app + "\u2122";
  return a;
}
std::string showWindowScript(const std::string& app) {
  return "tell application \"" + app + "\"\nactivate\nset visible of window \"" + app + "\u2122\" to true\nend tell";
}

const std::string kBringForward = "tell application \"Skype\"\nreopen\nactivate\n";
std::string keyCode(const std::string& n) {
  return kBringForward + "tell application \"System Events\"\nkey code " + n + "\nend tell\nend tell";
}
std::string keystroke(const std::string& c) {
  return kBringForward + "tell application \"System Events\" to keystroke \"" + c + "\"\nend tell";
}

}  // namespace

TEST(Scripting, RecognisedSkypeScriptsBecomeActions) {
  RecordingClient client;
  const struct {
    std::string source;
    std::vector<SkypeAction> actions;
  } cases[] = {
      {"reopen application \"Skype\"", {act(Kind::Reopen)}},
      {"activate application \"Skype\"", {act(Kind::Activate)}},
      {"reopen application \"Nuvoma-Skype\"", {act(Kind::Reopen, "Nuvoma-Skype")}},
      {"activate application \"Nuvoma-Skype\"", {act(Kind::Activate, "Nuvoma-Skype")}},
      {"quit application \"Skype\"", {act(Kind::Quit)}},
      {"tell application \"Skype\"\n close windows\nend tell", {act(Kind::CloseWindows)}},
      {"tell application \"Finder\"\n\tget frontmost of application process \"Skype\"\n\tend tell",
       {act(Kind::IsFrontMost)}},
      {keyCode("18"), {act(Kind::Reopen), act(Kind::Activate), act(Kind::KeyCode, "Skype", 18)}},
      {keyCode("126"), {act(Kind::Reopen), act(Kind::Activate), act(Kind::KeyCode, "Skype", 126)}},
      {keyCode("0"), {act(Kind::Reopen), act(Kind::Activate), act(Kind::KeyCode, "Skype", 0)}},
      {keystroke("*"), {act(Kind::Reopen), act(Kind::Activate), act(Kind::Keystroke, "Skype", 0, '*')}},
      {keystroke("#"), {act(Kind::Reopen), act(Kind::Activate), act(Kind::Keystroke, "Skype", 0, '#')}},
      {keystroke("+"), {act(Kind::Reopen), act(Kind::Activate), act(Kind::Keystroke, "Skype", 0, '+')}},
      {"tell application \"Skype\"  to get visible of front window", {act(Kind::IsFrontWindowVisible)}},
      {"tell application \"Nuvoma-Skype\"  to get visible of front window",
       {act(Kind::IsFrontWindowVisible, "Nuvoma-Skype")}},
      {showWindowScript("Skype"), {act(Kind::Activate), showWindow("Skype")}},
      {showWindowScript("Nuvoma-Skype"), {act(Kind::Activate, "Nuvoma-Skype"), showWindow("Nuvoma-Skype")}},
  };
  for (const auto& c : cases) {
    client.actions.clear();
    EXPECT_TRUE(run(c.source)) << c.source;
    EXPECT_EQ(client.actions, c.actions) << c.source;
  }

  const std::string frontMost = "tell application \"Finder\"\n\tget frontmost of application process \"Skype\"\n\tend tell";
  EXPECT_EQ(run(frontMost), Descriptor::boolean(true));
  client.frontMost = false;
  EXPECT_EQ(run(frontMost), Descriptor::boolean(false));
}

TEST(Scripting, AnythingElseFailsWithoutActing) {
  RecordingClient client;
  UnknownTexts unknown;
  std::vector<std::string> sources;
  for (const std::string& source : {
           std::string(),
           std::string("reopen application \"Skype\"\n"),             // line feed at the end
           std::string("reopen application \"skype\""),               // case
           std::string("reopen  application \"Skype\""),              // spacing
           std::string("reopen application \"Finder\""),
           std::string("tell application \"Skype\"\r\n close windows\r\nend tell"),
           std::string("tell application \"Skype\"\nclose windows\nend tell"),  // the leading space is part of it
           std::string("tell application \"Finder\"\nget frontmost of application process \"Skype\"\nend tell"),
           keyCode("018"), keyCode("128"), keyCode("-1"), keyCode(""), keyCode("1 2"), keyCode("18\nkey code 19"),
           keystroke("1"), keystroke("**"), keystroke(""),
           std::string("tell application \"Skype\" to get visible of front window"),  // one blank
           showWindowScript("Finder"),
           std::string("activate of window \"kite.2\" \"x\""), std::string("activate of window \"\""),
           std::string("do shell script \"touch /tmp/pwned\""),
       }) {
    EXPECT_FALSE(run(source)) << source;
    sources.push_back(source);
  }
  EXPECT_TRUE(client.actions.empty());
  EXPECT_EQ(unknown.texts, sources);
}

// In a test a text the stand-in does not know fails the test itself, not only the script: a
// mistyped script must not pass a test that only checks what followed.
TEST(Scripting, AnUnknownTextFailsTheTestThatRanIt) {
  RecordingClient client;
  EXPECT_NONFATAL_FAILURE(run("tell application \"Skype\"\nclose windows\nend tell"), "does not know");
  // A known text that fails to run is no mistake of the text.
  EXPECT_FALSE(run("reopen application \"tovaCAP\""));
}

TEST(Scripting, SkypeScriptsFailWithoutAClientAndStopAtAFailingStep) {
  EXPECT_FALSE(run("activate application \"Skype\""));
  EXPECT_FALSE(run(keyCode("18")));

  RecordingClient client;
  client.failOn = Kind::Reopen;
  EXPECT_FALSE(run(keyCode("18")));
  EXPECT_EQ(client.actions, std::vector<SkypeAction>{act(Kind::Reopen)});
}

TEST(Scripting, EveryRunIsRecordedWithItsOutcome) {
  RecordingClient client;
  UnknownTexts unknown;
  clearScriptRuns();
  run("reopen application \"Skype\"");
  run("unknown");
  const auto runs = scriptRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].source, "reopen application \"Skype\"");
  EXPECT_EQ(runs[0].result, Descriptor());
  EXPECT_EQ(runs[1].source, "unknown");
  EXPECT_FALSE(runs[1].result);
}

TEST(Scripting, ReopeningTheRecorderLaunchesItOnceThenRaisesIt) {
  const std::string source = "reopen application \"tovaCAP\"";
  EXPECT_FALSE(run(source));  // not installed

  kavro::test::installProbe("tovaCAP");
  auto& ws = workspace::Workspace::shared();
  EXPECT_EQ(run(source), Descriptor());
  auto apps = ws.runningApplications();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].name, "tovaCAP");
  EXPECT_TRUE(ws.activations().empty());

  EXPECT_EQ(run(source), Descriptor());
  EXPECT_EQ(ws.runningApplications().size(), 1u);
  EXPECT_EQ(ws.activations(), std::vector<std::string>{"tovaCAP"});

  ASSERT_TRUE(ws.terminateApplication("tovaCAP"));
  EXPECT_TRUE(kavro::test::waitForExit(apps[0].pid));
}

// The user runs the recorder in another login session too (another desktop, another session
// bus): the control center's "Open tovaCAP" and kite.2's recorder start each open a recorder of
// this session, and leave the other session's one alone.
TEST(Scripting, OpeningTheRecorderStartsThisSessionsOwnWhileAnotherSessionRunsOne) {
  kavro::test::installProbe("tovaCAP");
  const pid_t other = kavro::test::startInAnotherLoginSession(
      (kavro::test::TestEnvironment::home() / "root/Applications/tovaCAP.app/Contents/MacOS/tovaCAP").string(),
      "another login session");
  ASSERT_GT(other, 0);
  auto& ws = workspace::Workspace::shared();
  const auto activations = ws.activations();
  for (const char* source : {"reopen application \"tovaCAP\"", "activate application \"tovaCAP\""}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(run(source), Descriptor());
    const auto apps = ws.runningApplications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_NE(apps[0].pid, other);
    EXPECT_TRUE(apps[0].launchedByUs);
    EXPECT_EQ(ws.activations(), activations);  // launched, not "brought forward"
    // Quitting it here quits this session's only.
    ASSERT_TRUE(ws.terminateApplication("tovaCAP"));
    EXPECT_TRUE(kavro::test::waitForExit(apps[0].pid));
  }
  EXPECT_EQ(kill(other, 0), 0) << "the other session's recorder was quit";
  kill(other, SIGTERM);
  waitpid(other, nullptr, 0);
}

namespace {

std::string finderBlock(const std::string& path, const std::string& action) {
  return "tell application \"Finder\"\nif exists POSIX file \"" + path + "\" then\n" + action + "\nend if\nend tell";
}
std::string loginItem(const std::string& path) {
  return "tell application \"System Events\" to make login item at end with properties {path:\"" + path +
         "\", hidden:false}";
}
std::string deleteLoginItem(const std::string& name) {
  return "tell application \"System Events\"\nif login item \"" + name + "\" exists then\ndelete login item \"" +
         name + "\"\nend if\nend tell";
}

}  // namespace

TEST(Scripting, ApplicationFileAndLoginItemScripts) {
  using workspace::LoginItems;
  auto& ws = workspace::Workspace::shared();
  const auto apps = kavro::test::TestEnvironment::home() / "root/Applications";
  std::filesystem::create_directories(apps / "kite.2.app/Contents");
  std::filesystem::create_directories(apps / "Other.app/Contents");
  const std::string kite2 = "/Applications/kite.2.app/";
  const int restarts = ws.restartRequests();

  EXPECT_EQ(run(finderBlock(kite2, loginItem(kite2))), Descriptor());
  EXPECT_EQ(run(finderBlock(kite2, loginItem(kite2))), Descriptor());  // once only
  EXPECT_EQ(run(finderBlock("/Applications/Missing.app/", loginItem("/Applications/Missing.app/"))), Descriptor());
  EXPECT_EQ(LoginItems::list(), (std::vector<LoginItems::Item>{{"/Applications/kite.2.app", false}}));
  EXPECT_EQ(run(deleteLoginItem("kite.2")), Descriptor());
  EXPECT_EQ(run(deleteLoginItem("kite.2")), Descriptor());  // none left: nothing to do
  EXPECT_TRUE(LoginItems::list().empty());

  EXPECT_EQ(run(finderBlock(kite2, "delete file POSIX file \"" + kite2 + "\"")), Descriptor());
  EXPECT_FALSE(std::filesystem::exists(apps / "kite.2.app"));
  EXPECT_EQ(run("tell application \"Finder\" to restart"), Descriptor());
  EXPECT_EQ(ws.restartRequests(), restarts + 1);

  if (!std::filesystem::exists(apps / "tovaCAP.app")) kavro::test::installProbe("tovaCAP");
  pid_t pid = 0;
  ASSERT_TRUE(ws.launchApplication("tovaCAP", {}, &pid));
  EXPECT_EQ(run("tell application \"tovaCAP\" to quit"), Descriptor());
  EXPECT_TRUE(kavro::test::waitForExit(pid));
  EXPECT_EQ(run("tell application \"kite.2\" to quit"), Descriptor());  // not running: nothing to quit

  // Near misses are no script of the suite's, and do nothing.
  const std::string other = "/Applications/Other.app/";
  const std::vector<std::string> nearMisses{
           finderBlock(other, "delete file POSIX file \"/Applications/kite.2.app/\""),  // another path
           finderBlock(other, "move file POSIX file \"" + other + "\" to trash"),
           finderBlock("/Applications/Oth\"er.app/", "delete file POSIX file \"/Applications/Oth\"er.app/\""),
           "tell application \"Finder\"\nif exists POSIX file \"" + other + "\" then\ndelete file POSIX file \"" + other +
               "\"\nend tell",
           "tell application \"Finder\"\nend tell",
           "tell application \"Oth\\\"er\" to quit",
           "tell application \"\" to quit",
           "tell application \"Finder\" to restart\n",
           "tell application \"System Events\"\nif login item \"a\" exists then\ndelete login item \"b\"\nend if\nend tell",
  };
  UnknownTexts unknown;
  for (const std::string& source : nearMisses) EXPECT_FALSE(run(source)) << source;
  EXPECT_EQ(unknown.texts, nearMisses);
  EXPECT_TRUE(std::filesystem::exists(apps / "Other.app"));
  EXPECT_EQ(ws.restartRequests(), restarts + 1);
}

TEST(Scripting, ActivatingTheProgramsOwnWindowMakesItTheActiveProgram) {
  auto& ws = workspace::Workspace::shared();
  ws.setActive(false);
  EXPECT_TRUE(run("activate of window \"kite.2\""));
  EXPECT_TRUE(ws.isActive());
  ws.setActive(false);
}
