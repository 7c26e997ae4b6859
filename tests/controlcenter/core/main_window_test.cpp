// The main window's controller: the device table, the tabs of the selected handset, the
// selection notices, the Skype line, reopening and the preference sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KROSkypeController.h"
#include "tests/controlcenter/core/WindowsFixture.h"

using foundation::seconds;
using kavro::test::Texts;

namespace {

constexpr uint32_t kMute = 0x11;  // a key of the screen handset

const Texts kAllTabs{"audio", "recording_preference", "kite_1_key_setting", "kite_1_other_setting", "kite_2_other_setting"};

class MainWindowTest : public kavro::test::WindowsFixture {
 protected:
  // Every tab is in exactly one place: shown, kept as the recording tab, or waiting.
  void expectEachTabInOnePlace() {
    Texts all = window().tabs;
    if (panel().recOptions() && std::find(all.begin(), all.end(), *panel().recOptions()) == all.end())
      all.push_back(*panel().recOptions());
    all.insert(all.end(), panel().advancedTabViewItems().begin(), panel().advancedTabViewItems().end());
    std::sort(all.begin(), all.end());
    Texts expected = kAllTabs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
  }
  kro::KROPhone* phoneAt(size_t row) { return monitor().connectedPhones().at(row).get(); }
};

}  // namespace

// Three handsets of one model and one of another: one row each in the monitor's order, repeats
// numbered, the firmware the first version reported, the active handset's row selected and moving
// when another handset's key is pressed, rows going as handsets are unplugged.
TEST_F(MainWindowTest, TableListsTheHandsetsAndFollowsTheActiveOne) {
  startWith({{"Kite-2v2", 0x14100000}, {"Kite-2v2", 0x14200000}, {"Kite-1v1", 0x14300000}, {"Kite-2v2", 0x14400000}});
  load();
  ASSERT_EQ(monitor().connectedPhones().size(), 4u);
  EXPECT_EQ(window().names(),
            (Texts{"Kite-2 USB Phone", "Kite-2 USB Phone #2", "Kite-1 USB Phone", "Kite-2 USB Phone #3"}));
  ASSERT_TRUE(phoneAt(2)->firmwareVersion());
  EXPECT_EQ(window().table[2][1], *phoneAt(2)->firmwareVersion());
  EXPECT_EQ(window().table[0][1], "");  // the screen handset reports none
  EXPECT_EQ(phoneAt(size_t(window().selected)), monitor().currentPhone());

  // Each row brings its handset's tabs.
  const Texts kite2Tabs{"audio", "recording_preference", "kite_2_other_setting"};
  const Texts kite1Tabs{"audio", "kite_1_key_setting", "kite_1_other_setting"};
  for (int32_t row : {0, 2, 1, 3, 2}) {
    window().userSelects(row);
    EXPECT_EQ(window().tabs, row == 2 ? kite1Tabs : kite2Tabs) << row;
    expectEachTabInOnePlace();
  }

  // A key on the second screen handset makes it the active one: its row is selected.
  tap(1, kMute);
  EXPECT_EQ(monitor().currentPhone(), phoneAt(1));
  EXPECT_EQ(window().selected, 1);
  tap(3, kMute);
  EXPECT_EQ(window().selected, 3);
  EXPECT_EQ(window().tabs, kite2Tabs);

  // Unplugging the second one: its row goes and the names follow the rows that remain.
  handsets[1]->unplug();
  loop.runFor(seconds(1));
  EXPECT_EQ(window().names(), (Texts{"Kite-2 USB Phone", "Kite-1 USB Phone", "Kite-2 USB Phone #2"}));
  EXPECT_EQ(window().selected, 2);  // still the active handset
  handsets[3]->unplug();
  loop.runFor(seconds(1));
  EXPECT_EQ(window().names(), (Texts{"Kite-2 USB Phone", "Kite-1 USB Phone"}));
  EXPECT_EQ(phoneAt(size_t(window().selected)), monitor().currentPhone());
}

// Six handsets of mixed models attached at start settle while the main loop goes on: work handed
// to the loop runs and the Skype line follows the attach before any handset is listed, and each
// handset then gets its row once it has settled, in the order of arrival (the framework's
// handsets after the registry's, as before).
TEST_F(MainWindowTest, TheWindowAnswersWhileTheHandsetsAttachedAtStartSettle) {
  const std::vector<std::pair<std::string, uint32_t>> attached{
      {"LUMA", 0x14100000},     {"Kite-1v1", 0x14200000}, {"Tarn", 0x14300000},
      {"Kite-2v2", 0x14400000}, {"Kite-1v2", 0x14500000}, {"LUMA", 0x14600000}};
  for (const auto& [model, location] : attached) plug(model, location);
  // As the program starts: the controller, the window, then the handsets.
  controller = kro::KROControlCenter::create(/*handsetsLater=*/true);
  load();
  std::optional<size_t> rowsWhenTimerFired;
  std::string skypeLineWhenTimerFired;
  auto timer = foundation::Timer::scheduled(seconds(0.5), false, [&](foundation::Timer&) {
    rowsWhenTimerFired = window().table.size();
    skypeLineWhenTimerFired = window().skypeStatus;
  });
  controller->openHandsets();
  std::vector<size_t> rows;  // the table's rows each time a handset became current
  std::vector<int32_t> current;
  foundation::NotificationCenter::defaultCenter().addObserver(&rows, "ActivePhoneChanged", [&](const auto&) {
    rows.push_back(window().table.size());
    current.push_back(monitor().currentPhone()->locationID());
  });
  settle();
  foundation::NotificationCenter::defaultCenter().removeObserver(&rows);

  ASSERT_TRUE(rowsWhenTimerFired.has_value()) << "the main loop was held";
  EXPECT_EQ(*rowsWhenTimerFired, 0u);
  EXPECT_EQ(skypeLineWhenTimerFired, "Skype is connected");
  EXPECT_EQ(rows, (std::vector<size_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(current, (std::vector<int32_t>{0x14100000, 0x14200000, 0x14300000, 0x14600000, 0x14400000, 0x14500000}));
  EXPECT_EQ(window().table.size(), 6u);
  EXPECT_EQ(phoneAt(size_t(window().selected)), monitor().currentPhone());
}

// The tabs each model brings, after the audio tab: the recording tab when it records, then its
// family's tabs in the order of the interface file; a model of no family has none.
TEST_F(MainWindowTest, EachModelBringsItsTabs) {
  struct Case {
    const char* model;
    Texts tabs;
  };
  const Case cases[] = {
      {"Kite-2v2", {"audio", "recording_preference", "kite_2_other_setting"}},
      {"Kite-1v1", {"audio", "kite_1_key_setting", "kite_1_other_setting"}},
      {"Kite-1v2", {"audio", "kite_1_key_setting", "kite_1_other_setting"}},
      {"Tarn", {"audio"}},
  };
  start();
  load();
  EXPECT_EQ(window().tabs, Texts{"audio"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    plug(c.model, 0x14100000);
    settle();
    EXPECT_EQ(window().tabs, c.tabs);
    expectEachTabInOnePlace();
    handsets.back()->unplug();
    loop.runFor(seconds(1));
    EXPECT_EQ(window().tabs, Texts{"audio"});
    handsets.pop_back();
  }
}

// The LUMA handset records: audio and recording tabs only.
TEST_F(MainWindowTest, LumaShowsTheRecordingTab) {
  startWith({{"LUMA", 0x14100000}});
  load();
  EXPECT_EQ(window().tabs, (Texts{"audio", "recording_preference"}));
}

// Selecting a row shows that handset's tabs and volume controls without making it the active
// handset; a cleared selection selects the active handset's row again; a double click makes the
// clicked handset the active one, and a double click outside the rows does nothing.
TEST_F(MainWindowTest, SelectionAndDoubleClick) {
  startWith({{"Kite-2v2", 0x14100000}, {"Kite-1v2", 0x14200000}});
  load();
  kro::KROPhone* active = monitor().currentPhone();
  ASSERT_EQ(active, phoneAt(1));
  ASSERT_EQ(window().selected, 1);

  selections.clear();
  window().userSelects(0);
  EXPECT_EQ(selections, (decltype(selections){{"UpdateSelectedDeviceIndex", 0},
                                              {"UpdateSelectedDeviceVolume", 0},
                                              {"UpdateSelectedDeviceMute", 0}}));
  EXPECT_EQ(monitor().currentPhone(), active);
  EXPECT_EQ(window().tabs.back(), "kite_2_other_setting");

  // Nothing selected: the active handset's row comes back.
  window().userSelects(-1);
  EXPECT_EQ(window().selected, 1);
  EXPECT_EQ(window().tabs.back(), "kite_1_other_setting");

  for (int32_t outside : {-1, 2, 7}) {
    window().userDoubleClicks(outside);
    EXPECT_EQ(monitor().currentPhone(), active) << outside;
  }
  window().userDoubleClicks(0);
  EXPECT_EQ(monitor().currentPhone(), phoneAt(0));
  EXPECT_EQ(window().selected, 0);
}

// Every 0.1 s, while the audio tab is shown and a row is selected, the selection is posted again so
// the audio tab's controls follow the handset.
TEST_F(MainWindowTest, RegularRefreshOnlyOnTheAudioTabWithARow) {
  startWith({{"Kite-2v2", 0x14100000}});
  load();
  selections.clear();
  loop.runFor(seconds(0.1));
  EXPECT_EQ(selections, (decltype(selections){{"UpdateSelectedDeviceIndex", 0},
                                              {"UpdateSelectedDeviceVolume", 0},
                                              {"UpdateSelectedDeviceMute", 0}}));
  window().userShowsTab("kite_2_other_setting");
  selections.clear();
  loop.runFor(seconds(0.5));
  EXPECT_TRUE(selections.empty());
}

// No handset: an empty table, the audio tab alone, and the notices with no row. The Skype line
// follows the connection; reopening shows the window only when none is visible; the preference
// sheet is announced to every observer before it begins.
TEST_F(MainWindowTest, NoHandsetSkypeLineReopenAndSheet) {
  start();
  load();
  EXPECT_TRUE(window().table.empty());
  EXPECT_EQ(window().tabs, Texts{"audio"});
  EXPECT_EQ(window().selected, -1);
  ASSERT_GE(selections.size(), 3u);
  for (const auto& [name, row] : selections) EXPECT_EQ(row, -1) << name;

  EXPECT_EQ(window().skypeStatus, "Skype is connected");
  skype->setAvailable(false);
  loop.runFor(seconds(0.1));
  EXPECT_EQ(window().skypeStatus, "Skype is not connected");

  EXPECT_FALSE(panel().applicationShouldHandleReopen(true));
  EXPECT_FALSE(window().mainWindowShown);
  EXPECT_TRUE(panel().applicationShouldHandleReopen(false));
  EXPECT_TRUE(window().mainWindowShown);

  int sheetNotices = 0;
  foundation::NotificationCenter::defaultCenter().addObserver(
      &sheetNotices, kro::ControlPanel::kWindowWillBeginSheet, [&](const foundation::Notification&) {
        EXPECT_FALSE(window().sheetOpen);
        ++sheetNotices;
      });
  panel().raisePreferenceWindow();
  EXPECT_EQ(sheetNotices, 1);
  EXPECT_TRUE(window().sheetOpen);
  panel().endPreferenceWindow();
  EXPECT_FALSE(window().sheetOpen);
  foundation::NotificationCenter::defaultCenter().removeObserver(&sheetNotices);
}
