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

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KROSkypeController.h"
#include "controlcenter/ui/AudioTabPage.h"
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

// A click on a button or a check box, as the toolkit reports it.
void click(wxButton& button) {
  wxCommandEvent event(wxEVT_BUTTON, button.GetId());
  event.SetEventObject(&button);
  button.ProcessWindowEvent(event);
}
void click(wxCheckBox& box) {
  box.SetValue(!box.GetValue());
  wxCommandEvent event(wxEVT_CHECKBOX, box.GetId());
  event.SetEventObject(&box);
  event.SetInt(box.GetValue() ? 1 : 0);
  box.ProcessWindowEvent(event);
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
    EXPECT_TRUE(kavro::test::hasContent(kavro::test::screenshot(*window, "controlcenter-" + name + "-" + language))) << name;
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
    windows->controllers().kite1KeySetting.mouseEnterF2List();  // the mouse over the second menu
    shoot(&main(), "main-kite1-keys", language);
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

// What the user does on the window reaches the controllers: a row chosen in the table shows that
// handset's tabs, the audio tab's controls follow it, and the launch-at-login box reads the
// login items when the sheet opens.
TEST_F(WindowsTest, UserActionsReachTheControllers) {
  open("en_US");
  auto* table = findChild<wxListCtrl>(&main());
  ASSERT_NE(table, nullptr);
  // A click on the Kite-1 row (the toolkit reports the selection as for a click).
  table->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wxTheApp->Yield(true);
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
