#include "controlcenter/core/ControlPanel.h"

#include <algorithm>
#include <typeinfo>

#include "controlcenter/core/KRODeviceSelection.h"
#include "controlcenter/core/KROControlCenter.h"
#include "controlcenter/core/KROKite1KeySetting.h"
#include "controlcenter/core/KROPhoneKite1v1.h"
#include "controlcenter/core/KROPhoneKite1v2.h"
#include "controlcenter/core/KROPhoneKite2v2.h"
#include "controlcenter/core/KROPhoneMonitor.h"
#include "controlcenter/core/KROSkypeController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace kro {

namespace {

KROPhoneMonitor* phoneMonitor() {
  auto* controlCenter = KROControlCenter::defaultControlCenter();
  return controlCenter ? controlCenter->phoneMonitor() : nullptr;
}

std::vector<std::shared_ptr<KROPhone>> connectedPhones() {
  auto* monitor = phoneMonitor();
  return monitor ? monitor->connectedPhones() : std::vector<std::shared_ptr<KROPhone>>{};
}

bool beginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

ControlPanel::~ControlPanel() {
  if (m_RegularUpdateTimer) m_RegularUpdateTimer->invalidate();
}

void ControlPanel::connect(ControlPanelView* view, KROKite1KeySetting* kite1KeySetting) {
  m_View = view;
  m_Kite1KeySetting = kite1KeySetting;
}

void ControlPanel::awakeFromNib() {
  // Only the audio tab stays; the others wait until a handset that has them is selected.
  for (auto tabs = m_View->tabIdentifiers(); tabs.size() >= 2; tabs = m_View->tabIdentifiers()) {
    if (tabs[1] == kRecordingTab)
      m_RecOptions = tabs[1];
    else
      m_AdvancedTabViewItems.push_back(tabs[1]);
    m_View->removeTab(tabs[1]);
  }
  updateSkypeStatus();

  auto& center = foundation::NotificationCenter::defaultCenter();
  for (const char* name : {"DevicePlunIn", "DevicePullOut", "ActivePhoneChanged", "PhoneDeviceInfoChanged"})
    center.addObserver(this, name, [this](const foundation::Notification&) { updateDeviceList(); });
  for (const char* name : {"SkypeConnected", "SkypeDisconnected"}) {
    center.addObserver(this, name, [this](const foundation::Notification&) {
      // The status line changes on the main thread only; a window gone by then is left alone.
      if (foundation::RunLoop::isMainThread()) {
        updateSkypeStatus();
        return;
      }
      foundation::RunLoop::main().perform([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock()) updateSkypeStatus();
      });
    });
  }
  updateDeviceList();
  m_RegularUpdateTimer = foundation::Timer::scheduled(foundation::seconds(kRegularUpdateInterval), true,
                                                      [this](foundation::Timer&) { regularUpdateProc(); });
}

bool ControlPanel::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (hasVisibleWindows) return false;
  m_View->showMainWindow();
  return true;
}

void ControlPanel::raisePreferenceWindow() {
  // As the window system does before a sheet begins on any window.
  foundation::NotificationCenter::defaultCenter().post(kWindowWillBeginSheet, this, {}, this);
  m_View->beginPreferenceSheet();
}

void ControlPanel::endPreferenceWindow() { m_View->endPreferenceSheet(); }

void ControlPanel::updateSkypeStatus() {
  auto* controlCenter = KROControlCenter::defaultControlCenter();
  const bool available = controlCenter && controlCenter->skypeController() && controlCenter->skypeController()->isAvailable();
  m_View->setSkypeStatus(foundation::Bundle::main().localizedString(available ? "SKYPEAVAILABLE" : "SKYPENOTAVAILABLE"));
}

void ControlPanel::updateDeviceList() {
  m_AvailableDevices.clear();
  const auto phones = connectedPhones();
  auto* monitor = phoneMonitor();
  const KROPhone* current = monitor ? monitor->currentPhone() : nullptr;
  int32_t selected = -1;
  for (size_t i = 0; i < phones.size(); ++i) {
    const std::string productName = phones[i]->productName().value_or(std::string());
    // Repeats of one product name are told apart as "<name> #2", "<name> #3", ...
    std::string name = productName;
    const auto taken = [&](const std::string& candidate) {
      return std::any_of(m_AvailableDevices.begin(), m_AvailableDevices.end(),
                         [&](const foundation::Dictionary& row) { return row.at("name").stringValue() == candidate; });
    };
    for (int n = 2; taken(name); ++n) name = productName + " #" + std::to_string(n);
    foundation::Dictionary row{{"name", name}};
    if (const auto firmware = phones[i]->firmwareVersion()) row["firmware"] = *firmware;
    m_AvailableDevices.push_back(std::move(row));
    if (phones[i].get() == current) selected = int32_t(i);
  }
  m_View->reloadDeviceTable();
  if (selected >= 0) m_View->selectDeviceRow(selected);
  for (const char* name : {kUpdateSelectedDeviceIndex, kUpdateSelectedDeviceVolume, kUpdateSelectedDeviceMute})
    postSelection(name, selected);
  updateMainTabView();
}

void ControlPanel::regularUpdateProc() {
  const int32_t row = m_View->selectedDeviceRow();
  if (m_View->selectedTabIndex() != 0 || row < 0) return;
  for (const char* name : {kUpdateSelectedDeviceIndex, kUpdateSelectedDeviceVolume, kUpdateSelectedDeviceMute})
    postSelection(name, row);
}

std::string ControlPanel::tableViewObjectValue(const std::string& column, int32_t row) const {
  if (row < 0 || size_t(row) >= m_AvailableDevices.size()) return {};
  const auto entry = m_AvailableDevices[size_t(row)].find(column);
  return entry == m_AvailableDevices[size_t(row)].end() ? std::string() : entry->second.stringValue();
}

void ControlPanel::tableViewSelectionDidChange() {
  const int32_t row = m_View->selectedDeviceRow();
  postSelection(kUpdateSelectedDeviceIndex, row);
  if (row < 0) {
    // The active handset's row is selected again when there is one.
    updateDeviceList();
    return;
  }
  updateMainTabView();
  postSelection(kUpdateSelectedDeviceVolume, row);
  postSelection(kUpdateSelectedDeviceMute, row);
}

void ControlPanel::tableViewDoubleClicked() {
  const int32_t row = m_View->clickedDeviceRow();
  // The monitor posts "ActivePhoneChanged" when this changes the active handset, which rebuilds
  // the table with its row selected.
  if (auto phone = connectedPhoneAt(row)) phoneMonitor()->setCurrentPhone(phone);
}

void ControlPanel::updateMainTabView() {
  if (m_RecOptions && tabIsShown(*m_RecOptions)) m_View->removeTab(*m_RecOptions);
  for (auto tabs = m_View->tabIdentifiers(); tabs.size() >= 2; tabs = m_View->tabIdentifiers()) {
    m_AdvancedTabViewItems.push_back(tabs[1]);
    m_View->removeTab(tabs[1]);
  }
  const auto phone = connectedPhoneAt(m_View->selectedDeviceRow());
  if (!phone) return;
  if (phone->recordable() && m_RecOptions) m_View->addTab(*m_RecOptions);
  // The family's tabs follow, for the exact classes of the family's handsets only.
  const std::type_info& type = typeid(*phone);
  const char* prefix = nullptr;
  if (type == typeid(KROPhoneKite1v1) || type == typeid(KROPhoneKite1v2)) prefix = kKite1TabPrefix;
  if (type == typeid(KROPhoneKite2v2)) prefix = kKite2TabPrefix;
  if (!prefix) return;
  for (auto item = m_AdvancedTabViewItems.begin(); item != m_AdvancedTabViewItems.end();) {
    if (beginsWith(*item, prefix)) {
      m_View->addTab(*item);
      item = m_AdvancedTabViewItems.erase(item);
    } else {
      ++item;
    }
  }
}

void ControlPanel::tabViewWillSelect(const std::string& identifier) {
  if (identifier != kKite1KeySettingTab || !m_Kite1KeySetting) return;
  if (auto phone = connectedPhoneAt(m_View->selectedDeviceRow())) m_Kite1KeySetting->adjustIcons(*phone);
}

void ControlPanel::postSelection(const char* name, int32_t row) const {
  foundation::NotificationCenter::defaultCenter().post(name, const_cast<ControlPanel*>(this),
                                                       {{kDevIndex, row}}, this);
}

bool ControlPanel::tabIsShown(const std::string& identifier) const {
  const auto tabs = m_View->tabIdentifiers();
  return std::find(tabs.begin(), tabs.end(), identifier) != tabs.end();
}

}  // namespace kro
