// The main window under the controller, on the display: its status line follows the controller,
// closing it hides it, reopening shows it. A picture of it is kept in the build folder.
#include <wx/wx.h>

#include "console/MainWindow.h"
#include "platform/foundation/Preferences.h"
#include "tests/console/ControllerFixture.h"
#include "tests/support/ToolkitSupport.h"
#include "tests/support/screenshot/Desktop.h"
#include "tests/support/screenshot/Screenshot.h"

using namespace kite2;
using namespace kite2::test;
using kavro::test::showOnScreen;
using kavro::test::hasContent;
using kavro::test::screenshot;

namespace {

class WindowTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "console_tests";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the window needs a display";
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
  }
  void TearDown() override {
    ControllerTest::TearDown();
    wxEntryCleanup();
  }
  // kite.2's controller over the window, started as the program starts it, the window shown.
  static std::shared_ptr<SkypeController> startWith(MainWindow& frame, SkypeController::Options options = {}) {
    options.bundle = foundation::Bundle(KITE2_BUNDLE_DIR);
    auto kite2 = SkypeController::create(&frame, std::move(options));
    frame.setController(kite2);
    kite2->awakeFromNib();
    kite2->applicationDidFinishLaunching();
    // As users see it: framed and placed by the window manager.
    EXPECT_TRUE(kavro::test::shownInItsFrame(frame)) << "no window manager: run under tools/with-display.sh";
    return kite2;
  }
};

}  // namespace

TEST_F(WindowTest, TheStatusLineFollowsTheControllerAndClosingOnlyHides) {
  plug(0x1A200000);
  auto* frame = new MainWindow(foundation::Bundle(KITE2_BUNDLE_DIR));
  auto kite2 = startWith(*frame);
  EXPECT_EQ(frame->statusText(), "Skype: Not connected");
  EXPECT_TRUE(hasContent(screenshot(*frame, "kite2-main-window")));

  frame->Close();
  EXPECT_FALSE(frame->IsShown()) << "kite.2 keeps running with its window hidden";
  EXPECT_FALSE(kite2->applicationShouldHandleReopen(false));
  EXPECT_TRUE(frame->IsShown());

  kite2->applicationShouldTerminate();
  kite2.reset();
  frame->Destroy();
  wxTheApp->Yield(true);
}

namespace {

template <typename Control>
Control& control(wxWindow& frame, const char* name) {
  auto* found = dynamic_cast<Control*>(wxWindow::FindWindowByName(name, &frame));
  EXPECT_NE(found, nullptr) << name;
  return *found;
}

}  // namespace

// The audio page shows the handset's volumes and the devices, and its controls act on them: the
// speaker slider sets the earpiece's volume through the slider's scale, the mute box mutes it, the
// system output pop-up makes a device the default one.
TEST_F(WindowTest, TheAudioPageShowsAndSetsTheHandsetsAudio) {
  auto& handset = plug(0x1A200000);
  auto* frame = new MainWindow(foundation::Bundle(KITE2_BUNDLE_DIR));
  auto kite2 = startWith(*frame);
  const auto earpiece = *handset.audioDevice();

  auto& routingOut = control<wxChoice>(*frame, "routingOut");
  EXPECT_EQ(routingOut.GetString(routingOut.GetSelection()), "kite.2");
  EXPECT_FALSE(routingOut.IsEnabled()) << "Skype is not connected";
  auto& defaultOut = control<wxChoice>(*frame, "defaultOut");
  EXPECT_EQ(defaultOut.GetString(defaultOut.GetSelection()), "Built-in Output");
  auto& speaker = control<wxSlider>(*frame, "speakerVolume");
  ASSERT_TRUE(runUntil([&] { wxTheApp->Yield(true); return speaker.GetValue() == 400; }))
      << "the earpiece at 0.6 shows at two thirds: " << speaker.GetValue();
  EXPECT_TRUE(hasContent(screenshot(*frame, "kite2-main-window-audio")));

  // With the display's pointer: the slider's middle is 0.4 on the earpiece (not half).
  ASSERT_TRUE(kavro::test::slideTo(speaker, 300));
  EXPECT_NEAR(*host->volume(earpiece, false, 1), 0.4f, 0.01f) << speaker.GetValue();
  EXPECT_EQ(*host->volume(earpiece, false, 2), *host->volume(earpiece, false, 1));
  auto& mute = control<wxCheckBox>(*frame, "speakerMute");
  ASSERT_TRUE(kavro::test::click(mute));
  EXPECT_TRUE(mute.GetValue());
  EXPECT_EQ(host->mute(earpiece, false, 0), true);
  ASSERT_TRUE(kavro::test::choose(defaultOut, defaultOut.FindString("kite.2")));
  EXPECT_EQ(mtcoreaudio::MTCoreAudioDevice::defaultOutputDevice()->deviceID(), earpiece);

  kite2->applicationShouldTerminate();
  kite2.reset();
  frame->Destroy();
  wxTheApp->Yield(true);
}

// Framed by the window manager, below its menu bar, the main window shows every control of each
// page and of the status line whole: none squeezed below its size or cut off.
TEST_F(WindowTest, EachPageShowsItsControlsWholeInTheFramedWindow) {
  plug(0x1A200000);
  auto* frame = new MainWindow(foundation::Bundle(KITE2_BUNDLE_DIR));
  auto kite2 = startWith(*frame);
  wxWindow& content = *frame->tabView()->GetParent();
  // The controls on the screen that are not shown whole, by name.
  const auto cutOff = [&] {
    std::string names;
    std::vector<wxWindow*> shown{&content};
    for (size_t i = 0; i < shown.size(); ++i) {
      for (wxWindow* child : shown[i]->GetChildren())
        if (child->IsShownOnScreen()) shown.push_back(child);
      if (!kavro::test::shownWhole(*shown[i])) names += " " + shown[i]->GetName().ToStdString();
    }
    return names;
  };
  for (size_t page = 0; page < frame->tabView()->GetPageCount(); ++page) {
    ASSERT_TRUE(kavro::test::showPage(*frame->tabView(), page));
    kavro::test::letTheToolkitRunUntil([&] { return cutOff().empty(); });
    EXPECT_EQ(cutOff(), "") << "page " << page << ", window " << frame->GetSize().x << "x" << frame->GetSize().y;
  }

  kite2->applicationShouldTerminate();
  kite2.reset();
  frame->Destroy();
  wxTheApp->Yield(true);
}

// The audio page's volume controls belong to an attached handset: they are enabled while one is
// attached, and disabled, the sliders at zero, once the last one is unplugged.
TEST_F(WindowTest, TheVolumeControlsAreEnabledOnlyWhileAHandsetIsAttached) {
  auto& handset = plug(0x1A200000);
  auto* frame = new MainWindow;
  auto kite2 = startWith(*frame);
  auto& speaker = control<wxSlider>(*frame, "speakerVolume");
  auto& microphone = control<wxSlider>(*frame, "microphoneVolume");
  auto& speakerMute = control<wxCheckBox>(*frame, "speakerMute");
  auto& microphoneMute = control<wxCheckBox>(*frame, "microphoneMute");
  const auto controls = [&] {
    return std::vector<bool>{speaker.IsEnabled(), microphone.IsEnabled(), speakerMute.IsEnabled(),
                             microphoneMute.IsEnabled()};
  };
  ASSERT_TRUE(runUntil([&] { wxTheApp->Yield(true); return speaker.GetValue() > 0; }));
  EXPECT_EQ(controls(), std::vector<bool>(4, true));

  handset.unplug();
  ASSERT_TRUE(runUntil([&] { wxTheApp->Yield(true); return !speaker.IsEnabled(); }));
  EXPECT_EQ(controls(), std::vector<bool>(4, false));
  EXPECT_EQ(speaker.GetValue(), 0);
  EXPECT_EQ(microphone.GetValue(), 0);
  EXPECT_EQ(kite2->outputVolumeSlider(), 0.0f);

  plug(0x1A200000);  // plugged in again
  ASSERT_TRUE(runUntil([&] { wxTheApp->Yield(true); return speaker.IsEnabled(); }));
  EXPECT_EQ(controls(), std::vector<bool>(4, true));

  kite2->applicationShouldTerminate();
  kite2.reset();
  frame->Destroy();
  wxTheApp->Yield(true);
}

// The routing pop-ups chosen in the window: the device chosen feeds the virtual microphone (or
// plays the virtual speaker) and the recorder is told to record from it.
TEST_F(WindowTest, ARoutingDeviceChosenInTheWindowIsTheRecordersToo) {
  plug(0x1A200000);
  auto* frame = new MainWindow(foundation::Bundle(KITE2_BUNDLE_DIR));
  auto link = std::make_shared<RecordingSkypeLink>();
  std::vector<std::string> toRecorder;
  SkypeController::Options options;
  options.skypeManagerFactory = [link] { return link; };
  options.recorderCommand = [&toRecorder](const std::string& text) { toRecorder.push_back(text); };
  auto kite2 = startWith(*frame, std::move(options));
  ASSERT_TRUE(runUntil([&] { return link->connected != nullptr; }));
  link->attached();
  auto& routingIn = control<wxChoice>(*frame, "routingIn");
  auto& routingOut = control<wxChoice>(*frame, "routingOut");
  ASSERT_TRUE(runUntil([&] { wxTheApp->Yield(true); return routingIn.IsEnabled(); })) << "Skype is connected";
  // The first connection put the window away (the window manager tells when): the user brings it back.
  ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return frame->IsIconized(); }));
  frame->Iconize(false);
  ASSERT_TRUE(kavro::test::shownInItsFrame(*frame));

  struct Case {
    wxChoice* choice;
    const char* title;
    std::string told;
  };
  for (const Case& c : {Case{&routingIn, "Built-in Microphone", "SET AUDIO_IN BuiltInMicrophone"},
                        Case{&routingOut, "Built-in Output", "SET AUDIO_OUT BuiltInOutput"}}) {
    SCOPED_TRACE(c.title);
    const int entry = c.choice->FindString(c.title);
    ASSERT_NE(entry, wxNOT_FOUND);
    ASSERT_TRUE(kavro::test::choose(*c.choice, entry));
    ASSERT_FALSE(toRecorder.empty());
    EXPECT_EQ(toRecorder.back(), c.told);
  }
  EXPECT_EQ(kite2->devAction() & (8 | 16), 8 | 16) << "the user's choices are kept";

  kite2->applicationShouldTerminate();
  kite2.reset();
  frame->Destroy();
  wxTheApp->Yield(true);
}

// The menu ends with Quit, its shortcut Ctrl+Q shown beside it, in the user's language; choosing
// it is the Quit command the program runs its orderly quit on.
TEST_F(WindowTest, TheMenuEndsWithQuitAndItsShortcut) {
  int quits = 0;
  wxTheApp->Bind(wxEVT_MENU, [&quits](wxCommandEvent&) { ++quits; }, wxID_EXIT);
  for (const auto& [language, label] : {std::pair{"en", "Quit kite.2"}, std::pair{"zh-Hant", "結束 kite.2"}}) {
    SCOPED_TRACE(language);
    foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value(language)}),
                                               foundation::Preferences::kGlobalDomain);
    auto* frame = new MainWindow(foundation::Bundle(KITE2_BUNDLE_DIR));
    wxMenu* menu = frame->GetMenuBar()->GetMenu(0);
    const wxMenuItem* quit = menu->FindItemByPosition(menu->GetMenuItemCount() - 1);
    EXPECT_EQ(quit->GetId(), wxID_EXIT);
    EXPECT_EQ(quit->GetItemLabelText().utf8_string(), label);
    const std::unique_ptr<wxAcceleratorEntry> shortcut(quit->GetAccel());
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(shortcut->GetKeyCode(), 'Q');
    quits = 0;
    EXPECT_TRUE(frame->ProcessCommand(wxID_EXIT));
    EXPECT_EQ(quits, 1);
    frame->Destroy();
    wxTheApp->Yield(true);
  }
}
