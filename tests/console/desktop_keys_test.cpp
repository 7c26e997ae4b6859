// The handset's keys that act on the desktop: the call key and the Skype key ask the Skype
// client's window by script (the Skype client simulator answers the scripts).
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "platform/foundation/Paths.h"
#include "platform/scripting/Scripting.h"
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"

using namespace kite2;
using namespace kite2::test;

namespace {

class DesktopKeysTest : public SimulatedSkypeTest {
 protected:
  void SetUp() override {
    SimulatedSkypeTest::SetUp();
    answerScripts(true);
    scripting::clearScriptRuns();
  }
  void TearDown() override {
    answerScripts(false);
    SimulatedSkypeTest::TearDown();
  }
  // The simulated client carries out the scripts addressed to it; without it they fail.
  void answerScripts(bool answer) {
    if (answer) scripting::setSkypeClientHandler([this](const auto& action) { return sim->performScriptAction(action); });
    else scripting::setSkypeClientHandler({});
  }
  void ready() {
    begin();
    ASSERT_TRUE(runUntil([&] { return !window.texts.empty() && window.texts.back() == "Ready"; }));
    ASSERT_TRUE(shows(0));
    sent = sim->commands().size();
  }
  // The window and button commands the simulator received since the last call (the start-up's list
  // queries may still be coming in beside them), once `last` is among them.
  std::vector<std::string> receivedUpTo(const std::string& last) {
    runUntil([&] {
      const auto all = sim->commands();
      return std::find(all.begin() + long(sent), all.end(), last) != all.end();
    });
    settle();
    const auto all = sim->commands();
    std::vector<std::string> fresh;
    std::copy_if(all.begin() + long(sent), all.end(), std::back_inserter(fresh),
                 [](const std::string& c) { return c == "FOCUS" || c.rfind("BTN_", 0) == 0; });
    sent = all.size();
    return fresh;
  }
  std::vector<std::string> scriptTexts() const {
    std::vector<std::string> texts;
    for (const auto& run : scripting::scriptRuns()) texts.push_back(run.source);
    return texts;
  }

  size_t sent = 0;
};

const std::string kVisibleQuery = "tell application \"Skype\"  to get visible of front window";

// The call key on the idle screen and in PC mode: a visible Skype window gets "yes" (it takes the
// call or the dialog shown); a hidden one, or one whose visibility cannot be asked, is brought
// forward.
TEST_F(DesktopKeysTest, TheCallKeyAnswersAVisibleSkypeWindowAndBringsAHiddenOneForward) {
  ready();
  for (uint32_t state : {0u, 27u}) {
    SCOPED_TRACE(state);
    if (state == 27) {
      handset->pressKey(kSkypeKey);
      ASSERT_TRUE(shows(27));
      receivedUpTo("FOCUS");
    }
    const struct {
      bool visible, scriptsAnswered;
      std::vector<std::string> sent;
    } cases[] = {
        {true, true, {"BTN_RELEASED YES"}},
        {false, true, {"FOCUS"}},
        {true, false, {"FOCUS"}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", scripts answered " << c.scriptsAnswered);
      sim->setWindowVisible(c.visible);
      answerScripts(c.scriptsAnswered);
      scripting::clearScriptRuns();
      handset->pressKey(kGreen);
      EXPECT_EQ(receivedUpTo(c.sent.back()), c.sent);
      EXPECT_EQ(scriptTexts(), std::vector<std::string>{kVisibleQuery});
      EXPECT_TRUE(sim->windowVisible()) << "a hidden window came forward";
      EXPECT_EQ(controller->screenState(), state);
    }
    answerScripts(true);
  }
}

// The Skype key while Skype is not attached: the client's window is asked for by script (the
// regional edition's when it is installed) and the logged-out screen stays.
TEST_F(DesktopKeysTest, TheSkypeKeyWithoutSkypeAsksForTheClientsWindowAndKeepsTheLoggedOutScreen) {
  sim->goAway();  // not running: the script's error is of no consequence
  begin();
  ASSERT_TRUE(shows(0));
  ASSERT_TRUE(runUntil([&] { return !window.texts.empty(); }));
  ASSERT_FALSE(controller->isSkypeConnected()) << window.texts.back();
  const auto screen = handset->display().textLine(2);
  EXPECT_EQ(screen, "Disconnected") << "the whole text in the line's twelve cells";
  for (const std::string app : {"Skype", "Nuvoma-Skype"}) {
    SCOPED_TRACE(app);
    if (app == "Nuvoma-Skype") std::filesystem::create_directories(foundation::Paths::applicationBundle(app));
    scripting::clearScriptRuns();
    handset->pressKey(kSkypeKey);
    ASSERT_TRUE(runUntil([&] { return !scripting::scriptRuns().empty(); }));
    settle();
    const auto runs = scripting::scriptRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].source,
              "tell application \"" + app + "\"\nactivate\nset visible of window \"" + app + "\u2122\" to true\nend tell");
    EXPECT_FALSE(runs[0].result) << "the client does not run";
    EXPECT_EQ(controller->screenState(), 0u);
    EXPECT_EQ(handset->display().textLine(2), screen);
  }
  std::filesystem::remove_all(foundation::Paths::applicationBundle("Nuvoma-Skype"));
}

}  // namespace
