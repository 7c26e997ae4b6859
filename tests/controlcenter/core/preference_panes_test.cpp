// The preference sheet's panes: launch at login, the recording notice, opening the recorder.
#include <gtest/gtest.h>

#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROPreferenceController.h"
#include "controlcenter/core/KRORecorderController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/workspace/LoginItems.h"
#include "platform/workspace/Workspace.h"
#include "tests/controlcenter/core/WindowsFixture.h"
#include "tests/platform/workspace/probe.h"

using kavro::test::Texts;
using kro::KROPreferenceController;
using workspace::LoginItems;

namespace {

class PreferencePanesTest : public kavro::test::WindowsFixture {
 protected:
  // The login items and the recording options as on a first run, whatever tests of this process
  // stored before.
  void SetUp() override {
    WindowsFixture::SetUp();
    std::filesystem::remove_all(foundation::Paths::autostartDirectory());
    foundation::Preferences::shared().synchronize();
    foundation::UserDefaults::standard().updatePersistentDomain(
        kro::KROControlCenter::kPreferencesDomain, [](std::optional<foundation::Dictionary>& domain) {
          return domain && domain->erase(KROPreferenceController::kRecordingOptions) > 0;
        });
    start();
  }
  int32_t& autoLaunch() { return views.generalPane.state; }
  int32_t& recNotice() { return views.recordingPane.state; }
  foundation::Value storedDomain() {
    return foundation::Value(
        *foundation::UserDefaults::standard().persistentDomainForName(kro::KROControlCenter::kPreferencesDomain));
  }
};

}  // namespace

// The box shows whether some login item starts the control center, read each time the sheet
// begins; turning it on adds the item at the fixed path, off removes exactly that path.
TEST_F(PreferencePanesTest, LaunchAtLoginFollowsTheLoginItems) {
  load();
  LoginItems::add("/Applications/Other.app", true);
  autoLaunch() = kro::kCheckBoxOn;
  panel().raisePreferenceWindow();
  EXPECT_EQ(autoLaunch(), kro::kCheckBoxOff);

  autoLaunch() = kro::kCheckBoxOn;
  interface->preferencePanel.toggleAutoLaunch();
  EXPECT_EQ(LoginItems::list(), (std::vector<LoginItems::Item>{{"/Applications/KAVRO Control Center.app", false},
                                                              {"/Applications/Other.app", true}}));
  autoLaunch() = kro::kCheckBoxMixed;
  interface->preferencePanel.toggleAutoLaunch();
  EXPECT_EQ(LoginItems::list().size(), 2u);

  // A copy elsewhere keeps the box on; turning it off removes only the item at the fixed path.
  LoginItems::add("/Users/carol/Apps/KAVRO Control Center.app", false);
  autoLaunch() = kro::kCheckBoxOff;
  interface->preferencePanel.toggleAutoLaunch();
  EXPECT_EQ(LoginItems::list(), (std::vector<LoginItems::Item>{{"/Applications/Other.app", true},
                                                              {"/Users/carol/Apps/KAVRO Control Center.app", false}}));
  panel().raisePreferenceWindow();
  EXPECT_EQ(autoLaunch(), kro::kCheckBoxOn);
}

// First run: the recording options are stored with the notice on and the box shows it. The box
// writes "Recording Notice" and nothing else of the domain changes.
TEST_F(PreferencePanesTest, RecordingNoticeBoxWritesTheRecordingOptions) {
  load();
  EXPECT_EQ(recNotice(), kro::kCheckBoxOn);
  const foundation::Value before = storedDomain();
  EXPECT_EQ(before["Recording Options"].dictionaryValue(), (foundation::Dictionary{{"Recording Notice", true}}));

  recNotice() = kro::kCheckBoxOff;
  interface->recordingPreferencePanel.toggleRecordingNotice();
  foundation::Dictionary expected = before.dictionaryValue();
  expected["Recording Options"] = foundation::Dictionary{{"Recording Notice", false}};
  EXPECT_EQ(storedDomain().dictionaryValue(), expected);
  recNotice() = kro::kCheckBoxMixed;
  interface->recordingPreferencePanel.toggleRecordingNotice();
  EXPECT_EQ(storedDomain().dictionaryValue(), expected);

  // A later load leaves the box as the interface made it (off) when the notice is off.
  kavro::test::RecordingViews other;
  other.recordingPane.state = kro::kCheckBoxOff;
  kro::KROUI_RecordingPreferencePanel pane;
  pane.connect(&other.recordingPane);
  pane.awakeFromNib();
  EXPECT_EQ(other.recordingPane.state, kro::kCheckBoxOff);

  recNotice() = kro::kCheckBoxOn;
  interface->recordingPreferencePanel.toggleRecordingNotice();
  EXPECT_TRUE(storedDomain()["Recording Options"]["Recording Notice"].boolValue());
}

// The button launches the recorder, and brings it forward once it runs.
TEST_F(PreferencePanesTest, OpenRecorderLaunchesTheRecorder) {
  kavro::test::installProbe("tovaCAP");
  Texts commands;
  controller->recorderController()->setCommandChannel([&](const std::string& c) { commands.push_back(c); });
  load();
  auto& ws = workspace::Workspace::shared();
  interface->recordingPreferencePanel.openRecorder();
  const auto apps = ws.runningApplications();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].name, "tovaCAP");
  interface->recordingPreferencePanel.openRecorder();
  EXPECT_EQ(ws.runningApplications().size(), 1u);
  EXPECT_EQ(ws.activations(), Texts{"tovaCAP"});
  EXPECT_EQ(commands, (Texts{"FOCUS", "FOCUS"}));
  ASSERT_TRUE(ws.terminateApplication("tovaCAP"));
  EXPECT_TRUE(kavro::test::waitForExit(apps[0].pid));
}
