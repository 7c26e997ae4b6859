/*
 * Starts the control center as a whole and checks what a start leaves behind: the preferences
 * domain it creates on disk, and the conversation it holds with a simulated Skype client. The
 * preference tests call initialize() alone and look at the stored domain. The others put the
 * simulator behind the Skype API, call create() and run the main loop, then compare the commands
 * the simulator received. The transport and the silent sender of the screens' data model must be
 * in place before create(), because the attach follows from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/screens/SkypeController.h"
#include "platform/coreaudio/AudioBackend.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/skypeapi/SkypeAPI.h"
#include "simulators/skype/InProcessTransport.h"
#include "simulators/skype/SkypeSimulator.h"

using namespace kro;
using foundation::seconds;
using Texts = std::vector<std::string>;

namespace {

// Returns what the command wrote to its standard output. A shell that cannot be started gives an
// empty string, and the exit status is not looked at, so callers have to check the text itself.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace

TEST(Preferences, FirstStartCreatesTheDomainWithEmptySupportedModels) {
  KROControlCenter::initialize();
  auto domain = foundation::UserDefaults::standard().persistentDomainForName(KROControlCenter::kPreferencesDomain);
  ASSERT_TRUE(domain);
  // The comparison is with the whole domain, so any further key written by a first start would
  // fail the test.
  foundation::Dictionary expected;
  expected["Supported Models"] = foundation::Dictionary{};
  EXPECT_EQ(*domain, expected);

  // Another tool reads the file.
  const auto file = foundation::Paths::preferencesFile(KROControlCenter::kPreferencesDomain);
  // The quotes keep a path with spaces in one piece for the shell. If plistutil is not installed
  // the output is empty and both checks below fail.
  const std::string xml = commandOutput("plistutil -f xml -i '" + file.string() + "'");
  EXPECT_NE(xml.find("<key>Supported Models</key>"), std::string::npos) << xml;
  // The outer dictionary has a key and so cannot be written as an empty element; this one must be
  // the value of "Supported Models".
  EXPECT_NE(xml.find("<dict/>"), std::string::npos) << xml;
}

TEST(Preferences, AnExistingDomainIsLeftAsItIsEvenWhenEmpty) {
  auto& defaults = foundation::UserDefaults::standard();
  // An empty domain is not the same as an absent one: initialize() may fill in the default only
  // where no domain exists. The final comparison holds only if the domain is still there and still
  // empty.
  defaults.setPersistentDomain(foundation::Dictionary{}, KROControlCenter::kPreferencesDomain);
  defaults.synchronize();
  KROControlCenter::initialize();
  EXPECT_EQ(defaults.persistentDomainForName(KROControlCenter::kPreferencesDomain), foundation::Dictionary{});
}

class StartUpAgainstSimulator : public testing::Test {
 protected:
  void SetUp() override {
    foundation::Clock::useVirtual();
    coreaudio::installBackend(nullptr);  // a machine without audio devices: Skype's are left alone
    simulator = std::make_unique<skypesim::SkypeSimulator>();
    simulator->addUser({"alice", "Alice Smith", "Alice", "ONLINE"});
    simulator->addUser({"bob", "Bob Jones", "Bob", "AWAY"});
    skypeapi::SkypeAPI::setTransport(std::make_shared<skypesim::InProcessTransport>(*simulator));
    // The connection's own traffic is watched here; the screens' data model stays silent.
    screens::SkypeController::getInstance()->setCommandSender([](const std::string&) -> screens::Text { return std::nullopt; });
  }
  // The commands after the attach handshake.
  Texts commandsAfterHandshake() const {
    Texts out;
    for (const auto& c : simulator->commands()) {
      // The handshake lines are dropped wherever they stand, so those of a second attach would be
      // left out as well.
      if (c.rfind("NAME ", 0) != 0 && c.rfind("PROTOCOL ", 0) != 0) out.push_back(c);
    }
    return out;
  }
  foundation::RunLoop& loop = foundation::RunLoop::main();
  std::unique_ptr<skypesim::SkypeSimulator> simulator;
};

TEST_F(StartUpAgainstSimulator, AttachesAsksProbesAndPolls) {
  auto controller = KROControlCenter::create();
  EXPECT_EQ(KROControlCenter::create(), controller);  // a second start-up gives the same controller
  // Long enough for the attach and eight probes, and short enough to end before the first 2 s
  // poll.
  loop.runFor(seconds(1.0));
  ASSERT_TRUE(controller->skypeController()->isAvailable());

  const auto commands = commandsAfterHandshake();
  // Five opening commands and four queries for each of two users make 13. The assertion also
  // guards the iterator ranges below, which would run past the end of a shorter list.
  ASSERT_GE(commands.size(), 13u);
  EXPECT_EQ(Texts(commands.begin(), commands.begin() + 5),
            (Texts{"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE", "SEARCH FRIENDS"}));
  EXPECT_EQ(Texts(commands.begin() + 5, commands.begin() + 13),
            (Texts{"GET USER alice HANDLE", "GET USER alice FULLNAME", "GET USER alice DISPLAYNAME",
                   "GET USER alice ONLINESTATUS", "GET USER bob HANDLE", "GET USER bob FULLNAME",
                   "GET USER bob DISPLAYNAME", "GET USER bob ONLINESTATUS"}));
  EXPECT_EQ(controller->skypeController()->skypeVersionString(), simulator->version());
  EXPECT_EQ(controller->skypeController()->audioInDeviceUID(), simulator->audioIn());

  // The 2.0 s poll.
  const size_t before = simulator->commands().size();
  // A window as long as the period holds one poll wherever it begins. Comparing everything
  // received in it also shows that neither probes nor a handshake are repeated.
  loop.runFor(seconds(2.0));
  const auto all = simulator->commands();
  EXPECT_EQ(Texts(all.begin() + before, all.end()), (Texts{"GET AUDIO_IN", "GET AUDIO_OUT", "GET MUTE"}));
}

TEST_F(StartUpAgainstSimulator, SkypeQuittingAndComingBackIsFollowed) {
  auto controller = KROControlCenter::create();
  loop.runFor(seconds(0.5));
  ASSERT_TRUE(controller->skypeController()->isAvailable());

  simulator->goAway();
  loop.runFor(seconds(0.5));
  EXPECT_FALSE(controller->skypeController()->isAvailable());

  simulator->comeBack();
  loop.runFor(seconds(0.5));
  EXPECT_TRUE(controller->skypeController()->isAvailable());
  const auto commands = simulator->commands();
  // Each attach introduces itself with one NAME line, so two of them mean the first attach and one
  // more after the return.
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](auto& c) { return c.rfind("NAME ", 0) == 0; }), 2);
}

// The screens' call history asks Skype without waiting: quitting while its question is out goes
// at once, and the answer that comes afterwards is taken up by the screens' data model alone.
TEST_F(StartUpAgainstSimulator, QuittingDoesNotWaitForTheCallHistoryLoad) {
  auto* model = screens::SkypeController::getInstance();
  screens::SkypeController::ReplyHandler searchAnswer;
  // Replaces the silent sender from SetUp. The answer to SEARCH CALLS is held back to keep the
  // question open, while other commands are told at once that there is no reply.
  model->setCommandSender([&](const std::string& command, const screens::SkypeController::ReplyHandler& then) {
    if (command == "SEARCH CALLS") searchAnswer = then;
    else then(std::nullopt);
  });
  auto controller = KROControlCenter::create();
  loop.runFor(seconds(0.7));  // attached, and the load started half a second later
  ASSERT_TRUE(controller->skypeController()->isAvailable());
  ASSERT_TRUE(searchAnswer);
  const auto quitAt = foundation::Clock::now();
  controller.reset();
  EXPECT_LT(foundation::Clock::now() - quitAt, seconds(0.1));
  // The data model outlives the controller and can still take the answer. It then asks about call
  // 5 through the sender above, gets no reply, and so the list stays empty.
  searchAnswer(std::string("CALLS 5"));  // call 5 is asked about, and not known
  EXPECT_TRUE(model->calls().empty());
}

TEST_F(StartUpAgainstSimulator, RefusedAttachIsNotRetried) {
  simulator->refuseNextAttach();
  auto controller = KROControlCenter::create();
  // Five seconds would cover two poll periods, enough for a retry on that timer to show.
  loop.runFor(seconds(5));
  EXPECT_FALSE(controller->skypeController()->isAvailable());
  EXPECT_TRUE(commandsAfterHandshake().empty());
}
