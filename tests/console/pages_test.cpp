// kite.2's windows on the display, driven as the user drives them: the preference pages (ring
// style, key tone, function keys, launch at login) and the menu with the display's pointer, the
// contacts panel from the handset's keys against the Skype client simulator (and its search field
// from the computer's keyboard). Pictures of every window and page, as the window manager shows
// them, are kept in the build folder, in English and in Traditional Chinese.
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>

#include "console/ContactsPanel.h"
#include "console/MainWindow.h"
#include "console/UserProfile.h"
#include "console/VersionWindow.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Text.h"
#include "platform/workspace/LoginItems.h"
#include "tests/console/Earpiece.h"
#include "tests/console/HandsetKeys.h"
#include "tests/console/SimulatedSkypeFixture.h"
#include "tests/support/ToolkitSupport.h"
#include "tests/support/screenshot/Desktop.h"

using namespace kite2;
using namespace kite2::test;
using kavro::test::showOnScreen;
using kavro::test::hasContent;
using kavro::test::screenshot;

namespace {

// The screen state whose keys go to the contacts panel (waiting for the recorder during a call).
constexpr uint32_t kPanelState = 36;

uint8_t digit(char d) { return uint8_t(0xB0 + (d - '0')); }

void useLanguage(const std::string& language) {
  foundation::Preferences::shared().setValue("AppleLanguages", foundation::Value(foundation::Array{foundation::Value(language)}),
                                             foundation::Preferences::kGlobalDomain);
}

// The user's pointer on the controls: a click picks a pop-up's item, moves a slider, ticks a box.
void choose(wxChoice* choice, int index) { ASSERT_TRUE(kavro::test::choose(*choice, index)) << index; }
void click(wxCheckBox* box, bool on) {
  ASSERT_NE(box->GetValue(), on);
  ASSERT_TRUE(kavro::test::click(*box));
  ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return box->GetValue() == on; }));
}
void slide(wxSlider* slider, int position) { ASSERT_TRUE(kavro::test::slideTo(*slider, position)) << position; }
void showPage(MainWindow& frame, size_t page) { ASSERT_TRUE(kavro::test::showPage(*frame.tabView(), page)) << page; }

VersionWindow* aboutWindow() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* about = dynamic_cast<VersionWindow*>(window)) return about;
  return nullptr;
}

class PagesTest : public SimulatedSkypeTest {
 protected:
  void SetUp() override {
    SimulatedSkypeTest::SetUp();
    toolkit = std::make_unique<kavro::test::Toolkit>();
    ASSERT_TRUE(toolkit->up()) << "the windows need a display";
  }
  void TearDown() override {
    if (controller) controller->applicationShouldTerminate();
    controller.reset();
    if (frame) frame->Destroy();
    frame = nullptr;
    wxTheApp->Yield(true);
    UserItem::resetRoot();
    SimulatedSkypeTest::TearDown();
    toolkit.reset();
  }

  // The controller over the real main window, with the Skype manager against the simulator.
  void open(bool withHandset = true, const std::string& language = "en") {
    useLanguage(language);
    if (withHandset) handset = &plug(kLocation);
    frame = new MainWindow(foundation::Bundle(KITE2_BUNDLE_DIR));
    SkypeController::Options options;
    options.bundle = foundation::Bundle(KITE2_BUNDLE_DIR);
    options.skypeManagerFactory = [this] { return makeLink(); };
    controller = std::make_shared<TestController>(frame, std::move(options));
    controller->handleResults = true;
    frame->setController(controller);
    controller->awakeFromNib();
    controller->applicationDidFinishLaunching();
    showOnScreen(*frame);
  }
  // Once kite.2 is connected to Skype (the first connection puts the main window away), brings the
  // main window back, framed and placed by the window manager, for the pointer.
  void bringBackWhenConnected() {
    if (frame->IsShown()) {
      ASSERT_TRUE(runUntil([&] {
        kavro::test::letTheToolkitRun();  // the window manager's news
        return frame->IsIconized();
      }));
    }
    frame->Iconize(false);
    ASSERT_TRUE(kavro::test::shownInItsFrame(*frame)) << "no window manager: run under tools/with-display.sh";
  }
  // Attached, Skype ready and its contacts loaded.
  void ready() {
    sim->addUser({"carol", "Carol King", "", "AWAY", 3});
    sim->addUser({"wang", "王小明", "", "ONLINE", 3});
    sim->addUser({"+15550100", "", "Pizza Place", "SKYPEOUT", 3});
    open();
    // The main window stays hidden: the first connection leaves it so (a window manager's news of
    // a window put away would come at a moment of its own choosing, and close the panel then).
    frame->Hide();
    ASSERT_TRUE(runUntil([&] { return frame->statusText() == "Ready"; }));
    ASSERT_TRUE(shows(0));
    ASSERT_TRUE(runUntil([&] {
      const auto contacts = SkypeManager::defaultContacts();
      const auto skype = contacts->getSkypeUserList(), skypeOut = contacts->getSkypeOutUserList();
      if (skype.size() != 4 || skypeOut.size() != 1) return false;
      // Every contact's name has come (until then the outline shows the handle).
      for (const auto& list : {skype, skypeOut})
        for (const auto& contact : list)
          if (contact->getOnScreenName() == contact->getHandle()) return false;
      return true;
    }));
    sent = sim->commands().size();
  }
  void press(uint8_t key) {
    handset->pressKey(key);
    settle();
  }
  bool received(const std::string& command) {
    return runUntil([&] {
      const auto all = sim->commands();
      return std::find(all.begin() + long(sent), all.end(), command) != all.end();
    });
  }
  ContactsPanel& panel() { return *frame->contactsPanel(); }
  void openPanel() {
    press(kContacts);
    ASSERT_TRUE(runUntil([&] { return panel().IsShown(); }));
    ASSERT_TRUE(kavro::test::shownInItsFrame(panel())) << "no window manager: run under tools/with-display.sh";
  }
  std::string stored(const std::string& key) {
    return foundation::UserDefaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier()).objectForKey(key).stringValue();
  }

  std::unique_ptr<kavro::test::Toolkit> toolkit;
  MainWindow* frame = nullptr;
  size_t sent = 0;
};

}  // namespace

// Empty preferences show the defaults on the pages; a ring style chosen is stored as its number
// and loaded into the handset's buzzer (silent loads nothing); the key tone, the function keys and
// the launch option are stored as chosen; hovering over a key's choice highlights the key.
TEST_F(PagesTest, ThePagesShowAndStoreThePreferences) {
  open();
  ASSERT_TRUE(runUntil([&] { return controller->_getHidCommand() && controller->_getHidCommand()->queuedCommandCount() == 0; }));
  EXPECT_EQ(handset->state().ringPattern, (std::array<uint8_t, 5>{0xE6, 0xEA, 0x0A, 0x12, 0x28}))
      << "the stored ring style is loaded when the handset is attached";
  EXPECT_EQ(frame->tabView()->GetSelection(), 0) << "the audio page first";
  EXPECT_EQ(frame->ringStylePopUpBtn()->GetCount(), 11u);
  EXPECT_EQ(frame->ringStylePopUpBtn()->GetSelection(), 0);
  EXPECT_EQ(frame->ringStylePopUpBtn()->GetString(10), "Silent");
  EXPECT_EQ(frame->keyTonePopUpBtn()->GetSelection(), 1) << "half volume shows as on";
  EXPECT_EQ(std::vector<int>({frame->keyPopUpBtn(0)->GetSelection(), frame->keyPopUpBtn(1)->GetSelection(),
                              frame->keyPopUpBtn(2)->GetSelection()}),
            (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(frame->keyPopUpBtn(2)->GetString(3), "Next online status");
  EXPECT_EQ(frame->keyToneSlider()->GetValue(), 1);
  EXPECT_FALSE(frame->launchAppOptions()->GetValue());
  bringBackWhenConnected();

  showPage(*frame, 2);
  choose(frame->ringStylePopUpBtn(), 3);
  EXPECT_EQ(stored("KeyRingerStyle"), "3");
  ASSERT_TRUE(runUntil([&] { return handset->state().ringPattern == std::array<uint8_t, 5>{0xD2, 0xDA, 0x0A, 0x19, 0x28}; }));
  const size_t loads = reportsWith(0x86);
  choose(frame->ringStylePopUpBtn(), 10);
  EXPECT_EQ(stored("KeyRingerStyle"), "10");
  settle();
  EXPECT_EQ(reportsWith(0x86), loads) << "silent loads no pattern";
  EXPECT_EQ(controller->profile()->ringerStyle(), 10);

  choose(frame->keyTonePopUpBtn(), 0);
  EXPECT_EQ(stored("KeyToneVolume"), "0");
  choose(frame->keyTonePopUpBtn(), 1);
  EXPECT_EQ(stored("KeyToneVolume"), "2") << "on is full volume";

  const std::string bundlePath = controller->profile()->appBundlePath();
  click(frame->launchAppOptions(), true);
  auto items = workspace::LoginItems::list();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].path, bundlePath);
  EXPECT_FALSE(items[0].hide);
  click(frame->launchAppOptions(), false);
  EXPECT_TRUE(workspace::LoginItems::list().empty());

  click(frame->sendNoticeCheckBox(), false);
  EXPECT_FALSE(controller->sendsRecorderNotice());

  // The slider: off, half, full.
  showPage(*frame, 1);
  for (const auto& [position, text] : std::vector<std::pair<int, std::string>>{{2, "2"}, {1, ""}, {0, "0"}}) {
    slide(frame->keyToneSlider(), position);
    EXPECT_EQ(stored("KeyToneVolume"), text) << position;
  }

  choose(frame->keyPopUpBtn(1), 4);
  EXPECT_EQ(stored("KeyF2Action"), "4");
  choose(frame->keyPopUpBtn(1), 1);
  EXPECT_TRUE(stored("KeyF2Action").empty()) << "the default removes the key";

  // The pointer over a key's choice highlights the key; off it, the picture shows no key.
  const auto previewShows = [&](int style) {
    return kavro::test::letTheToolkitRunUntil([&] { return controller->previewImageStyle() == style; });
  };
  for (const bool over : {false, true, false}) {
    ASSERT_TRUE(over ? kavro::test::movePointerOver(*frame->keyPopUpBtn(2))
                     : kavro::test::movePointerTo(*frame->keyToneSlider(), {1, 1}));
    EXPECT_TRUE(previewShows(over ? 3 : 0)) << controller->previewImageStyle();
  }
}

// The ring-style page's preview button, clicked, plays the chosen style on the handset's buzzer
// for a moment; silent plays nothing.
TEST_F(PagesTest, ThePreviewButtonPlaysTheChosenRingStyleOnTheHandset) {
  open();
  ASSERT_TRUE(runUntil([&] { return controller->_getHidCommand() && controller->_getHidCommand()->queuedCommandCount() == 0; }));
  bringBackWhenConnected();
  showPage(*frame, 2);
  auto* preview = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("ringPreview", frame));
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(handset->state().buzzerOn);

  choose(frame->ringStylePopUpBtn(), 3);
  ASSERT_TRUE(kavro::test::click(*preview));
  ASSERT_TRUE(runUntil([&] { return handset->state().previewing; }));
  EXPECT_EQ(handset->state().ringPattern, (std::array<uint8_t, 5>{0xD2, 0xDA, 0x0A, 0x19, 0x28}));
  EXPECT_TRUE(runUntil([&] { return !handset->state().buzzerOn; }, std::chrono::milliseconds(2100)))
      << "heard until the display's second tick";

  choose(frame->ringStylePopUpBtn(), 10);
  const size_t previews = reportsWith(0x9C);
  ASSERT_TRUE(kavro::test::click(*preview));
  settle();
  EXPECT_EQ(reportsWith(0x9C), previews) << "silent is not previewed";
  EXPECT_FALSE(handset->state().buzzerOn);
  foundation::UserDefaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier()).removeObjectForKey("KeyRingerStyle");
}

// The About window, opened from the menu, shows the software version and the handset's firmware
// version once the handset told it, "X.X.X.X" without a handset.
TEST_F(PagesTest, TheAboutWindowShowsTheVersions) {
  open();
  ASSERT_TRUE(runUntil([&] { return controller->_getHidCommand()->fwVersion().has_value(); }));
  bringBackWhenConnected();
  ASSERT_TRUE(kavro::test::chooseFromMenu(*frame->GetMenuBar(), 0, 4));  // after the pages and a separator
  VersionWindow* window = nullptr;
  ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return (window = aboutWindow()) != nullptr; }));
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->softwareVersionText(), "Software version: 1.0.4.14");
  const std::string firmware = *controller->_getHidCommand()->fwVersion();
  EXPECT_EQ(window->firmwareVersionText(), "Firmware version: " + firmware);
  EXPECT_NE(firmware, "X.X.X.X");

  handsets.clear();  // unplugged
  ASSERT_TRUE(runUntil([&] { return controller->hidInfos().empty(); }));
  EXPECT_EQ(window->firmwareVersionText(), "Firmware version: X.X.X.X");
}

// The contacts panel from the handset's keys: the contacts key opens it, a multi-tap search
// selects the contact, the call key of this state (red) calls it and closes the panel. Each key
// clicks; a digit then plays its DTMF tone, the red key that of "1".
TEST_F(PagesTest, AMultiTapSearchOnTheHandsetSelectsTheContactAndTheCallKeyCallsIt) {
  ready();
  controller->setLCMUIStatus(kPanelState);
  openPanel();
  EXPECT_TRUE(received("FOCUS"));

  Earpiece earpiece(*host, *handset->audioDevice());
  const auto heard = [&](uint8_t key) {
    std::string tones;
    for (const auto& tone : earpiece.listen([&] { handset->pressKey(key); }, std::chrono::milliseconds(500)))
      tones += std::string(1, tone.character) + "/" + std::to_string(int(tone.lengthMs + 5) / 10 * 10) + " ";
    return tones;
  };
  EXPECT_EQ(heard(digit('2')), "1/80 2/200 ");
  for (char d : {'2', '6', '6', '6'}) press(digit(d));
  EXPECT_EQ(panel().searchText(), "bo");
  EXPECT_TRUE(panel().lastCharacterPending()) << "the letter is still being chosen";
  EXPECT_EQ(panel().selectedTitle(), "Bob Jones");
  foundation::RunLoop::main().runFor(std::chrono::milliseconds(2100));
  EXPECT_FALSE(panel().lastCharacterPending()) << "after two seconds the letter is taken";

  EXPECT_EQ(heard(kRed), "1/80 1/200 ");
  EXPECT_TRUE(received("CALL bob"));
  EXPECT_FALSE(panel().IsShown());
  EXPECT_EQ(panel().searchText(), "") << "closing empties the search";
}

// Multi-tap: the same key within two seconds steps through its letters and wraps, a pause or
// another key starts a new letter; 0, # and + are taken as they are; "*" on an empty search
// finds the first name in another script. The green key takes back the last letter and, on an
// empty search, closes the panel.
TEST_F(PagesTest, MultiTapLettersAndTheKeysThatEditTheSearch) {
  ready();
  controller->setLCMUIStatus(kPanelState);
  struct Case {
    std::vector<const char*> keys;  // digits, "wait", "*", "#"
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"7", "7", "7", "7"}, "s"},       {{"7", "7", "7", "7", "7"}, "7"}, {{"7", "7", "7", "7", "7", "7"}, "p"},
      {{"2", "wait", "2"}, "aa"},        {{"2", "3"}, "ad"},               {{"1", "1", "1"}, "$"},
      {{"8", "8"}, "u"},                 {{"9", "9", "9", "9"}, "z"},      {{"2", "0", "#"}, "a0#"},
      {{"2", "*"}, "a*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    openPanel();
    for (const char* key : c.keys) {
      if (std::string(key) == "wait") foundation::RunLoop::main().runFor(std::chrono::milliseconds(2100));
      else if (std::string(key) == "*") press(kStar);
      else if (std::string(key) == "#") press(kHash);
      else press(digit(key[0]));
    }
    EXPECT_EQ(panel().searchText(), c.text);
    press(kClosePanel);
    EXPECT_FALSE(panel().IsShown());
  }

  openPanel();
  press(kStar);
  EXPECT_EQ(panel().selectedTitle(), "王小明");
  EXPECT_EQ(panel().searchText(), "");
  for (char d : {'2', '2', '6', '6', '6'}) press(digit(d));
  ASSERT_EQ(panel().selectedTitle(), "Bob Jones");
  press(kGreen);
  EXPECT_EQ(panel().searchText(), "b");
  EXPECT_EQ(panel().selectedTitle(), "Bob Jones");
  press(kGreen);
  EXPECT_EQ(panel().searchText(), "");
  EXPECT_TRUE(panel().IsShown());
  press(kGreen);
  EXPECT_FALSE(panel().IsShown()) << "green on an empty search closes the panel";

  // Typed on the computer's keyboard, the search field searches too.
  openPanel();
  ASSERT_TRUE(kavro::test::click(*panel().searchField()));
  ASSERT_TRUE(wxUIActionSimulator().Text("CAR"));
  EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return panel().selectedTitle() == "Carol King"; }))
      << panel().searchText();
}

// Up and down walk the outline: the root, the Skype group and its contacts, then the SkypeOut
// group (the Skype group collapsing), and back up from the root to the last SkypeOut contact. A
// function key set to chat opens a chat with the selected contact.
TEST_F(PagesTest, TheScrollKeysWalkTheOutlineAndAFunctionKeyChats) {
  // F1 chats, F3 steps the ring style (as chosen on the function-key page).
  foundation::UserDefaults defaults(foundation::Bundle(KITE2_BUNDLE_DIR).bundleIdentifier());
  defaults.setObject(foundation::Value(std::to_string(UserProfile::kActionChat)), "KeyF1Action");
  defaults.setObject(foundation::Value(std::to_string(UserProfile::kActionNextRingStyle)), "KeyF3Action");
  ready();
  controller->setLCMUIStatus(kPanelState);
  openPanel();
  std::vector<std::string> walked;
  for (int i = 0; i < 7; ++i) {
    press(kDown);
    walked.push_back(panel().selectedTitle());
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"Contacts", "Skype Contacts (4)", "Ally", "Bob Jones", "Carol King",
                                              "王小明", "SkypeOut Contacts (1)"}));
  UserItem* root = UserItem::rootItem();
  EXPECT_FALSE(panel().isItemExpanded(root->childAtIndex(0))) << "the Skype group collapsed";
  EXPECT_TRUE(panel().isItemExpanded(root->childAtIndex(1)));
  press(kDown);
  EXPECT_EQ(panel().selectedTitle(), "Pizza Place");
  press(kDown);
  EXPECT_EQ(panel().selectedTitle(), "Contacts");
  press(kUp);
  EXPECT_EQ(panel().selectedTitle(), "Pizza Place");
  press(kUp);
  press(kUp);
  EXPECT_EQ(panel().selectedTitle(), "王小明") << "back from the SkypeOut group into the Skype group";

  press(kF1);
  EXPECT_TRUE(received("OPEN IM wang"));
  EXPECT_FALSE(panel().IsShown());

  // A function key set to the next ring style shows the ring-style page with the next style,
  // stored and loaded into the buzzer.
  press(kF3);
  EXPECT_EQ(frame->tabView()->GetSelection(), 2);
  EXPECT_EQ(frame->ringStylePopUpBtn()->GetSelection(), 1);
  EXPECT_EQ(stored("KeyRingerStyle"), "1");
  EXPECT_TRUE(runUntil([&] { return handset->state().ringPattern == std::array<uint8_t, 5>{0x14, 0x6F, 0x03, 0x14, 0x4B}; }));
}

// The first connection to Skype since the start puts the main window away.
TEST_F(SimulatedSkypeTest, TheFirstSkypeConnectionMiniaturizesTheWindow) {
  begin();
  ASSERT_TRUE(runUntil([&] { return !window.texts.empty() && window.texts.back() == "Ready"; }));
  EXPECT_EQ(window.miniaturized, 1);
}

// Pictures of every window and page, in both languages.
TEST_F(PagesTest, PicturesOfEveryWindowAndPage) {
  for (const std::string language : {"en", "zh-Hant"}) {
    SCOPED_TRACE(language);
    const std::string suffix = language == "en" ? "" : "-zh-Hant";
    if (frame) {
      controller->applicationShouldTerminate();
      controller.reset();
      frame->Destroy();
      frame = nullptr;
      handsets.clear();
      wxTheApp->Yield(true);
    }
    if (language == "en") ready();
    else open(true, language);
    // As users see the windows: framed and placed by the window manager.
    bringBackWhenConnected();
    const char* pages[] = {"audio", "function-keys", "ring-style"};
    for (int page = 0; page < 3; ++page) {
      frame->tabView()->SetSelection(size_t(page));
      wxTheApp->Yield(true);
      EXPECT_TRUE(hasContent(screenshot(*frame, std::string("kite2-page-") + pages[page] + suffix)));
    }
    frame->tabView()->SetSelection(1);
    ASSERT_TRUE(kavro::test::movePointerOver(*frame->keyPopUpBtn(1)));
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return controller->previewImageStyle() == 2; }));
    EXPECT_TRUE(hasContent(screenshot(*frame, "kite2-page-function-keys-F2" + suffix)));
    ASSERT_TRUE(kavro::test::movePointerTo(*frame->keyToneSlider(), {1, 1}));
    controller->onAboutVersion();
    ASSERT_TRUE(aboutWindow());
    EXPECT_TRUE(kavro::test::shownInItsFrame(*aboutWindow()));
    EXPECT_TRUE(hasContent(screenshot(*aboutWindow(), "kite2-about" + suffix)));
    if (language == "en") {
      controller->setLCMUIStatus(kPanelState);
      openPanel();
      for (char d : {'2', '2', '6'}) press(digit(d));
    } else {
      frame->contactsPanel()->reloadData();
      frame->contactsPanel()->showWindow();
    }
    EXPECT_TRUE(kavro::test::shownInItsFrame(panel()));
    EXPECT_TRUE(hasContent(screenshot(panel(), "kite2-contacts" + suffix)));
  }
}

// When the Skype layer drops its contacts, the outline follows: the groups are empty leaves.
TEST_F(PagesTest, TheOutlineFollowsTheContactListsWhenSkypeDropsThem) {
  ready();
  controller->setLCMUIStatus(kPanelState);
  openPanel();
  press(kDown);
  press(kDown);
  ASSERT_EQ(panel().selectedTitle(), "Skype Contacts (4)");
  const auto manager = std::dynamic_pointer_cast<SkypeManager>(controller->_getSkypeManager());
  ASSERT_TRUE(manager);
  manager->removeSkypeContacts();
  UserItem* root = UserItem::rootItem();
  ASSERT_TRUE(runUntil([&] { return root->childAtIndex(0)->numberOfChildren() == -1; }));
  settle();
  EXPECT_EQ(panel().outline()->GetChildrenCount(panel().outline()->GetRootItem(), true), 2u);
  wxTreeItemId first;
  ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return (first = panel().outline()->GetFirstVisibleItem()).IsOk(); }));
  EXPECT_EQ(ui::fromWx(panel().outline()->GetItemText(first)), "Contacts");
  press(kDown);
  EXPECT_EQ(panel().selectedTitle(), "SkypeOut Contacts (0)") << "an empty group is a leaf: down passes on";
}

// The Skype client quits while the contacts panel is shown: the panel closes with its search.
TEST_F(PagesTest, TheSkypeClientGoneClosesThePanel) {
  ready();
  controller->setLCMUIStatus(kPanelState);
  openPanel();
  press(digit('2'));
  ASSERT_EQ(panel().searchText(), "a");
  sim->goAway();
  ASSERT_TRUE(runUntil([&] { return frame->statusText() == "Skype: Not connected"; }));
  EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return !panel().IsShown(); }));
  EXPECT_EQ(panel().searchText(), "");
}

// Putting the main window away or closing it closes the contacts panel and empties its search.
TEST_F(PagesTest, TheMainWindowPutAwayOrClosedClosesThePanel) {
  ready();
  controller->setLCMUIStatus(kPanelState);
  ASSERT_TRUE(kavro::test::shownInItsFrame(*frame)) << "no window manager: run under tools/with-display.sh";
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "put away");
    openPanel();
    press(digit('2'));
    ASSERT_EQ(panel().searchText(), "a");
    if (closed) frame->Close();
    else frame->Iconize(true);  // the window manager puts it away and tells the window
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return !panel().IsShown(); }));
    EXPECT_EQ(panel().searchText(), "");
    press(digit('3'));
    EXPECT_EQ(panel().searchText(), "") << "the digits no longer go to the panel";
  }
}
