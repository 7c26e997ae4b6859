// The controller of the control center's main window and the application's delegate: the line
// with Skype's state, the device table (one row per attached handset, the active handset's row
// selected), the tab view (the audio tab, then the recording tab for a handset that records, then
// the tabs of the selected handset's family) and the preference sheet. A 0.1 s timer keeps the
// audio tab's volume controls in step with the selected handset through three notices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

namespace kro {

class KROKite1KeySetting;

// The window's outlets. The tab view's items are named by their identifiers.
class ControlPanelView {
 public:
  virtual ~ControlPanelView() = default;

  virtual void setSkypeStatus(const std::string& text) = 0;  // m_SkypeStatus

  // m_DeviceList. The table reads its rows through numberOfRowsInTableView and
  // tableViewObjectValue. A reload keeps the selected row while the table still has it; every
  // change of the selection, by the user, by selectDeviceRow or by a reload, is reported to
  // tableViewSelectionDidChange, and a double click to tableViewDoubleClicked.
  virtual void reloadDeviceTable() = 0;
  virtual void selectDeviceRow(int32_t row) = 0;
  virtual int32_t selectedDeviceRow() const = 0;  // -1 for none
  virtual int32_t clickedDeviceRow() const = 0;   // the row of the last double click, -1 outside the rows

  // m_MainTabView: tab 0 is the audio tab. A tab about to be shown is reported to
  // tabViewWillSelect.
  virtual std::vector<std::string> tabIdentifiers() const = 0;
  virtual void removeTab(const std::string& identifier) = 0;
  virtual void addTab(const std::string& identifier) = 0;  // at the end
  virtual int32_t selectedTabIndex() const = 0;

  virtual void showMainWindow() = 0;  // brought to the front
  // m_PreferenceWindow as a sheet on the main window.
  virtual void beginPreferenceSheet() = 0;
  virtual void endPreferenceSheet() = 0;
};

class ControlPanel : public KROObject {
 public:
  static constexpr const char* kRecordingTab = "recording_preference";
  static constexpr const char* kKite1TabPrefix = "kite_1_";
  static constexpr const char* kKite2TabPrefix = "kite_2_";
  static constexpr const char* kKite1KeySettingTab = "kite_1_key_setting";
  // The notice posted when a sheet is about to begin on any window.
  static constexpr const char* kWindowWillBeginSheet = "NSWindowWillBeginSheetNotification";
  static constexpr double kRegularUpdateInterval = 0.1;

  ControlPanel() = default;
  // Stops the refresh timer; the base drops the observations.
  ~ControlPanel() override;

  // The outlets, connected before awakeFromNib.
  void connect(ControlPanelView* view, KROKite1KeySetting* kite1KeySetting);
  void awakeFromNib();

  // The application's delegate: the application was opened again (its icon clicked).
  bool applicationShouldHandleReopen(bool hasVisibleWindows);

  void raisePreferenceWindow();
  void endPreferenceWindow();

  void updateSkypeStatus();
  void updateDeviceList();
  void regularUpdateProc();
  void updateMainTabView();

  // The table's data source and delegate.
  int32_t numberOfRowsInTableView() const { return int32_t(m_AvailableDevices.size()); }
  // The row's entry under the column's identifier ("name", "firmware"); "" when it has none.
  std::string tableViewObjectValue(const std::string& column, int32_t row) const;
  void tableViewSelectionDidChange();
  void tableViewDoubleClicked();
  // The tab view's delegate.
  void tabViewWillSelect(const std::string& identifier);

  // The tabs not shown at present, in the order they wait in.
  const std::optional<std::string>& recOptions() const { return m_RecOptions; }
  const std::vector<std::string>& advancedTabViewItems() const { return m_AdvancedTabViewItems; }

 private:
  void postSelection(const char* name, int32_t row) const;
  bool tabIsShown(const std::string& identifier) const;

  ControlPanelView* m_View = nullptr;
  KROKite1KeySetting* m_Kite1KeySetting = nullptr;
  std::optional<std::string> m_RecOptions;
  std::vector<foundation::Dictionary> m_AvailableDevices;
  std::vector<std::string> m_AdvancedTabViewItems;
  std::shared_ptr<foundation::Timer> m_RegularUpdateTimer;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // for work handed to the main thread
};

}  // namespace kro
