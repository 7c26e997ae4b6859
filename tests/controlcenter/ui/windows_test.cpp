// The control center's windows on the toolkit with a representative world: three screen handsets
// and a keypad handset of each version, Skype with contacts. The windows show what their
// controllers hold; every window, tab and pane leaves a screenshot in English and in Traditional
// Chinese.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/ui/AudioTabPage.h"
#include "controlcenter/ui/ControlCenterApplication.h"
#include "controlcenter/ui/KROPopUpButton.h"
#include "controlcenter/ui/Kite1KeySettingPage.h"
#include "controlcenter/ui/MainInterfaceWindows.h"
#include "controlcenter/ui/MainWindowFrame.h"
#include "controlcenter/ui/PreferenceSheet.h"
#include "controlcenter/ui/UserListPanel.h"
#include "controlcenter/ui/GeneralPreferencePane.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Text.h"
#include "platform/workspace/LoginItems.h"
#include "tests/controlcenter/core/WindowsFixture.h"
#include "tests/support/ToolkitSupport.h"
#include "tests/support/screenshot/Desktop.h"
#include "tests/support/screenshot/Screenshot.h"

using foundation::seconds;
using kavro::test::Texts;

namespace {

template <class Window>
Window* findChild(wxWindow* parent) {
  for (wxWindow* child : parent->GetChildren()) {
    if (auto* found = dynamic_cast<Window*>(child)) return found;
    if (auto* found = findChild<Window>(child)) return found;
  }
  return nullptr;
}

template <class Window>
void findChildren(wxWindow* parent, std::vector<Window*>& found) {
  for (wxWindow* child : parent->GetChildren()) {
    if (auto* window = dynamic_cast<Window*>(child)) found.push_back(window);
    findChildren<Window>(child, found);
  }
}

// A click with the display's pointer on a control of a window that the window manager shows.
void click(wxWindow& control) {
  ASSERT_TRUE(kavro::test::shownInItsFrame(control)) << "no window manager: run under tools/with-display.sh";
  ASSERT_TRUE(kavro::test::click(control));
}

class WindowsTest : public kavro::test::WindowsFixture {
 protected:
  void SetUp() override {
    if (!kavro::test::ProcessToolkit::up()) GTEST_SKIP() << "no display: run under xvfb-run";
    WindowsFixture::SetUp();
    startWith({{"Kite-2v2", 0x14100000}, {"Kite-2v2", 0x14200000}, {"Kite-1v1", 0x14300000}, {"Kite-2v2", 0x14400000},
               {"Kite-1v2", 0x14500000}});
    Texts world;
    for (const char* text : {"USER amy FULLNAME Amy Chen", "USER amy ONLINESTATUS ONLINE", "USER bo FULLNAME Bo Lin",
                             "USER bo ONLINESTATUS AWAY", "USER dave FULLNAME Dave Miller", "USER dave ONLINESTATUS DND",
                             "USER +15550100 FULLNAME Office", "USER +15550100 ONLINESTATUS SKYPEOUT",
                             "USER +15550199 FULLNAME Pizza", "USER +15550199 ONLINESTATUS SKYPEOUT"})
      skype->notify(text);
    loop.runFor(seconds(0.1));
  }
  void TearDown() override {
    windows.reset();
    unsetenv("LANGUAGE");
    WindowsFixture::TearDown();
  }
  // The windows, built in the language given (texts are read when they are made).
  void open(const char* language) {
    windows.reset();
    setenv("LANGUAGE", language, 1);
    windows = std::make_unique<kro::ui::MainInterfaceWindows>();
    windows->mainWindow->Show();
    loop.runFor(seconds(0.2));
  }
  kro::ui::MainWindowFrame& main() { return *windows->mainWindow; }
  void showTab(const std::string& identifier) {
    const auto tabs = main().tabIdentifiers();
    const auto index = std::find(tabs.begin(), tabs.end(), identifier) - tabs.begin();
    ASSERT_LT(size_t(index), tabs.size()) << identifier;
    main().tabView()->ChangeSelection(size_t(index));
    windows->controllers().controlPanel.tabViewWillSelect(identifier);
    loop.runFor(seconds(0.2));
  }
  void shoot(wxWindow* window, const std::string& name, const std::string& language) {
    EXPECT_TRUE(kavro::test::shownInItsFrame(*window)) << name;  // as the window manager shows it
    EXPECT_TRUE(kavro::test::hasContent(kavro::test::screenshot(*window, "controlcenter-" + name + "-" + language))) << name;
  }
  // Moves the pointer over the key tab's function menu (0 to 2) of the shown main window; whether
  // the key picture then highlights that key.
  bool hoverFunctionMenu(size_t menu) {
    std::vector<kro::ui::KROPopUpButton*> menus;
    findChildren(windows->kite1KeyTab, menus);
    if (menus.size() != 3 || !kavro::test::shownInItsFrame(main()) || !kavro::test::movePointerOver(*menus[menu]))
      return false;
    const std::string wanted = "Kite1v2F" + std::to_string(menu + 1) + "KeyFocus";
    return kavro::test::letTheToolkitRunUntil([&] { return windows->kite1KeyTab->keyHintImage() == wanted; });
  }
  int32_t rowOf(const kro::KROPhone* phone) {
    const auto phones = monitor().connectedPhones();
    return int32_t(std::find_if(phones.begin(), phones.end(), [&](const auto& p) { return p.get() == phone; }) - phones.begin());
  }

  std::unique_ptr<kro::ui::MainInterfaceWindows> windows;
};

}  // namespace

// The device table and the tabs on the screen follow the controller, and each tab, the preference
// sheet and the contact panel are drawn, in both languages.
TEST_F(WindowsTest, EveryWindowAndPaneInBothLanguages) {
  const std::pair<const char*, const char*> languages[] = {{"en", "en_US"}, {"zh-Hant", "zh_TW"}};
  for (const auto& [language, locale] : languages) {
    SCOPED_TRACE(language);
    open(locale);
    auto* table = findChild<wxListCtrl>(&main());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetItemCount(), 5);
    EXPECT_EQ(::ui::fromWx(table->GetItemText(1)), "Kite-2 USB Phone #2");
    EXPECT_EQ(::ui::fromWx(table->GetItemText(4)), "Kite-1 USB Phone #2");
    const int32_t active = rowOf(monitor().currentPhone());
    EXPECT_EQ(main().selectedDeviceRow(), active);

    // A screen handset: audio, recording and its family's tab, all drawn.
    main().selectDeviceRow(0);
    EXPECT_EQ(main().tabIdentifiers(), (Texts{"audio", "recording_preference", "kite_2_other_setting"}));
    EXPECT_EQ(main().tabView()->GetPageCount(), 3u);
    loop.runFor(seconds(0.2));
    EXPECT_TRUE(windows->audioTab->isTabSelected());
    shoot(&main(), "main-audio", language);
    showTab("recording_preference");
    shoot(&main(), "main-recording", language);
    showTab("kite_2_other_setting");
    shoot(&main(), "main-kite2-tones", language);

    // The second version of the keypad handset: its key pictures and ring tab.
    main().selectDeviceRow(4);
    EXPECT_EQ(main().tabIdentifiers(), (Texts{"audio", "kite_1_key_setting", "kite_1_other_setting"}));
    showTab("kite_1_key_setting");
    ASSERT_TRUE(hoverFunctionMenu(1));  // the pointer over the second menu
    shoot(&main(), "main-kite1-keys", language);
    ASSERT_TRUE(kavro::test::movePointerTo(main(), {1, 1}));
    showTab("kite_1_other_setting");
    shoot(&main(), "main-kite1-ring", language);
    showTab("audio");

    // The preference sheet, raised by the window's button.
    windows->controllers().controlPanel.raisePreferenceWindow();
    EXPECT_TRUE(windows->preferenceSheet->IsShown());
    auto* panes = findChild<wxNotebook>(windows->preferenceSheet);
    ASSERT_NE(panes, nullptr);
    shoot(windows->preferenceSheet, "preferences-general", language);
    panes->ChangeSelection(1);
    shoot(windows->preferenceSheet, "preferences-recording", language);
    windows->controllers().controlPanel.endPreferenceWindow();
    EXPECT_FALSE(windows->preferenceSheet->IsShown());

    // The contact panel, opened by the keypad handset's list key, the cursor on a contact.
    foundation::NotificationCenter::defaultCenter().post("Kite1UserListClicked");
    EXPECT_TRUE(windows->userListPanel->IsShown());
    for (int i = 0; i < 3; ++i) foundation::NotificationCenter::defaultCenter().post("UserListCursorDown");
    auto* list = findChild<wxListBox>(windows->userListPanel);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 8u);
    EXPECT_EQ(list->GetSelection(), 2);
    shoot(windows->userListPanel, "contacts", language);
    foundation::NotificationCenter::defaultCenter().post("Kite1UserListClicked");
    EXPECT_FALSE(windows->userListPanel->IsShown());
  }
}

// Under a window manager the main window opens with room for all of its content: the frame's
// decorations do not come off its client area, and the audio tab's sliders are whole on the
// screen, in both languages.
TEST_F(WindowsTest, TheMainWindowOpensWithRoomForItsContentUnderAWindowManager) {
  for (const char* language : {"en_US", "zh_TW"}) {
    SCOPED_TRACE(language);
    open(language);
    ASSERT_TRUE(kavro::test::shownInItsFrame(main())) << "no window manager: run under tools/with-display.sh";
    main().selectDeviceRow(0);
    loop.runFor(seconds(0.2));
    kavro::test::letTheToolkitRunUntil([&] { return main().GetClientSize().y >= main().GetSizer()->GetMinSize().y; });
    EXPECT_GE(main().GetClientSize().y, main().GetSizer()->GetMinSize().y);
    std::vector<wxSlider*> sliders;
    findChildren(windows->audioTab, sliders);
    ASSERT_EQ(sliders.size(), 2u);
    for (wxSlider* slider : sliders) EXPECT_TRUE(kavro::test::shownWhole(*slider)) << slider->GetScreenRect().GetBottom();
  }
}

// The handset table takes the height the window gains: in a window of 800 x 800 the rows of six
// handsets are all in view without scrolling, and the tabs below stay whole.
TEST_F(WindowsTest, TheHandsetTableGrowsWithTheWindow) {
  plug("LUMA", 0x14600000);
  settle();
  ASSERT_EQ(monitor().connectedPhones().size(), 6u);
  open("en_US");
  ASSERT_TRUE(kavro::test::shownInItsFrame(main())) << "no window manager: run under tools/with-display.sh";
  auto* table = findChild<wxListCtrl>(&main());
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetItemCount(), 6);
  const wxSize size(800, 800);
  main().SetSize(size);
  ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return main().GetSize() == size; })) << main().GetSize().y;
  for (int i = 0; i < 5; ++i) kavro::test::letTheToolkitRun();
  for (int row = 0; row < 6; ++row) {
    wxRect rect;
    ASSERT_TRUE(table->GetItemRect(row, rect)) << row;
    EXPECT_GE(rect.GetTop(), 0) << row;
    EXPECT_LT(rect.GetBottom(), table->GetClientSize().y) << row;
  }
  std::vector<wxSlider*> sliders;
  findChildren(windows->audioTab, sliders);
  for (wxSlider* slider : sliders) EXPECT_TRUE(kavro::test::shownWhole(*slider));
  shoot(&main(), "main-800x800", "en_US");
}

// The key picture highlights the key whose function menu the pointer is over, and shows no key
// highlighted once the pointer has left the menus.
TEST_F(WindowsTest, TheKeyPictureHighlightsTheKeyUnderThePointer) {
  open("en_US");
  main().selectDeviceRow(4);
  showTab("kite_1_key_setting");
  ASSERT_TRUE(kavro::test::shownInItsFrame(main()));
  auto& page = *windows->kite1KeyTab;
  // The display's pointer starts wherever it is: first away from the menus, then over each, then
  // away again.
  auto pointerAway = [&] {
    return kavro::test::movePointerTo(page, {1, 1}) &&
           kavro::test::letTheToolkitRunUntil([&] { return page.keyHintImage() == "Kite1v2NoFocus"; });
  };
  EXPECT_TRUE(pointerAway()) << page.keyHintImage();
  for (size_t menu : {0u, 2u, 1u}) EXPECT_TRUE(hoverFunctionMenu(menu)) << menu << " " << page.keyHintImage();
  EXPECT_TRUE(pointerAway()) << page.keyHintImage();
}

// What the user does on the window reaches the controllers: a row chosen in the table shows that
// handset's tabs, the audio tab's controls follow it, and the launch-at-login box reads the
// login items when the sheet opens.
TEST_F(WindowsTest, UserActionsReachTheControllers) {
  open("en_US");
  auto* table = findChild<wxListCtrl>(&main());
  ASSERT_NE(table, nullptr);
  // A click on the Kite-1 row.
  ASSERT_TRUE(kavro::test::shownInItsFrame(main()));
  wxRect row;
  ASSERT_TRUE(table->GetItemRect(2, row));
  ASSERT_TRUE(kavro::test::clickAt(*table, {row.x + row.width / 4, row.y + row.height / 2}));
  EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return main().selectedDeviceRow() == 2; }));
  loop.runFor(seconds(0.2));
  EXPECT_EQ(main().selectedDeviceRow(), 2);
  EXPECT_EQ(main().tabIdentifiers(), (Texts{"audio", "kite_1_key_setting", "kite_1_other_setting"}));
  EXPECT_EQ(windows->controllers().audioControlPanel.selectedDeviceIndex(), 2);
  const float volume = monitor().connectedPhones()[2]->getAudioOutVolume();
  EXPECT_EQ(windows->audioTab->volumeSlider(kro::AudioControlPanelView::kOut), std::lround(volume * 100));

  auto* box = findChild<wxCheckBox>(windows->preferenceSheet->generalPane());
  ASSERT_NE(box, nullptr);
  workspace::LoginItems::add("/Users/carol/Apps/KAVRO Control Center.app", false);
  windows->controllers().controlPanel.raisePreferenceWindow();
  EXPECT_TRUE(box->GetValue());
  windows->controllers().controlPanel.endPreferenceWindow();
}

// The launch-at-login box, clicked as the user does with the preference sheet open from the main
// window's button: on writes the desktop's autostart entry that starts the control center's
// program, the box shows what the folder holds whenever the sheet opens, and off removes the entry.
TEST_F(WindowsTest, TheLaunchAtLoginBoxWritesReadsBackAndRemovesTheAutostartEntry) {
  namespace fs = std::filesystem;
  const fs::path entry = foundation::Paths::autostartDirectory() / "kavro-control-center.desktop";
  fs::remove_all(entry.parent_path());
  open("en_US");
  wxButton* preferences = nullptr;
  for (wxWindow* child : main().GetChildren().front()->GetChildren()) {
    auto* button = dynamic_cast<wxButton*>(child);
    if (button && button->GetLabel() == ::ui::localized("UI_PREFERENCES")) preferences = button;
  }
  ASSERT_NE(preferences, nullptr);
  auto* box = findChild<wxCheckBox>(windows->preferenceSheet->generalPane());
  ASSERT_NE(box, nullptr);
  auto entryText = [&] {
    std::ifstream in(entry);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  click(*preferences);
  ASSERT_TRUE(windows->preferenceSheet->IsShown());
  EXPECT_FALSE(box->GetValue());
  click(*box);
  const fs::path program = foundation::Paths::map("/Applications/KAVRO Control Center.app/Contents/MacOS/KAVRO Control Center");
  EXPECT_EQ(entryText(), "[Desktop Entry]\nType=Application\nName=KAVRO Control Center\nExec=\"" + program.string() +
                             "\"\nX-KAVRO-Path=/Applications/KAVRO Control Center.app\nX-KAVRO-Hide=false\n");
  windows->controllers().controlPanel.endPreferenceWindow();

  // Read back from the folder each time the sheet opens, whoever changed it.
  click(*preferences);
  EXPECT_TRUE(box->GetValue());
  windows->controllers().controlPanel.endPreferenceWindow();
  const std::string written = entryText();
  fs::remove(entry);
  click(*preferences);
  EXPECT_FALSE(box->GetValue());
  windows->controllers().controlPanel.endPreferenceWindow();
  std::ofstream(entry) << written;
  click(*preferences);
  EXPECT_TRUE(box->GetValue());

  click(*box);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(fs::is_empty(entry.parent_path()));
  windows->controllers().controlPanel.endPreferenceWindow();
}

// The preference sheet as a desktop user has it: Esc closes it (as its Close button does), and
// Ctrl+Q typed in it is the program's quit command (the menu command the application quits on),
// as in the main window. Both typed on the keyboard with the sheet focused.
TEST_F(WindowsTest, EscClosesThePreferenceSheetAndCtrlQInItQuits) {
  open("en_US");
  ASSERT_TRUE(kavro::test::shownInItsFrame(main())) << "no window manager: run under tools/with-display.sh";
  auto& sheet = *windows->preferenceSheet;
  auto& panel = windows->controllers().controlPanel;
  panel.raisePreferenceWindow();
  ASSERT_TRUE(kavro::test::shownInItsFrame(sheet));
  ASSERT_TRUE(kavro::test::typeKey(sheet, WXK_ESCAPE));
  EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return !sheet.IsShown(); })) << "Esc left the sheet open";

  static int quits = 0;
  struct Quit {
    static void count(wxCommandEvent&) { ++quits; }
  };
  quits = 0;
  wxTheApp->Bind(wxEVT_MENU, &Quit::count, wxID_EXIT);
  panel.raisePreferenceWindow();
  ASSERT_TRUE(kavro::test::shownInItsFrame(sheet));
  ASSERT_TRUE(kavro::test::typeKey(sheet, 'q', wxMOD_CONTROL));
  EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return quits == 1; })) << "Ctrl+Q did not reach the quit";
  EXPECT_TRUE(wxTheApp->Unbind(wxEVT_MENU, &Quit::count, wxID_EXIT));
  panel.endPreferenceWindow();
}

namespace {

// The program's start with handsets attached: its windows are made over a controller that has
// not opened the handsets yet.
class StartUpTest : public kavro::test::WindowsFixture {
 protected:
  void SetUp() override {
    if (!kavro::test::ProcessToolkit::up()) GTEST_SKIP() << "no display: run under xvfb-run";
    WindowsFixture::SetUp();
  }
  void TearDown() override {
    windows.reset();
    WindowsFixture::TearDown();
  }

  std::unique_ptr<kro::ui::MainInterfaceWindows> windows;
};

}  // namespace

// The main window is on the screen, its table empty, before the handsets attached at start are
// opened; the table then fills as each handset is found.
TEST_F(StartUpTest, TheMainWindowShowsFirstAndTheTableFillsAsHandsetsAreFound) {
  for (const auto& [model, location] : std::vector<std::pair<std::string, uint32_t>>{
           {"Kite-1v1", 0x14100000}, {"Kite-2v2", 0x14200000}, {"LUMA", 0x14300000}, {"Kite-1v2", 0x14400000}})
    plug(model, location);
  controller = kro::KROControlCenter::create(/*handsetsLater=*/true);
  loop.runFor(seconds(0.1));
  windows = std::make_unique<kro::ui::MainInterfaceWindows>();
  auto* table = findChild<wxListCtrl>(windows->mainWindow);
  ASSERT_NE(table, nullptr);
  std::vector<int> rows;  // the table's rows each time a handset was found
  foundation::NotificationCenter::defaultCenter().addObserver(
      &rows, "ActivePhoneChanged", [&](const foundation::Notification&) { rows.push_back(table->GetItemCount()); });

  bool opened = false;
  kro::ui::showMainWindowFirst(*windows, [&] {
    EXPECT_TRUE(windows->mainWindow->IsShownOnScreen());
    EXPECT_EQ(table->GetItemCount(), 0);
    EXPECT_TRUE(rows.empty());
    controller->openHandsets();
    opened = true;
  });
  EXPECT_FALSE(opened) << "the handsets wait for the window";
  ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return opened; }));
  settle();
  foundation::NotificationCenter::defaultCenter().removeObserver(&rows);
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(table->GetItemCount(), 4);
}
