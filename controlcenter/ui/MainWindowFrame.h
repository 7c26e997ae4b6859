// The control center's main window on the toolkit: the Skype line, the device table, the tab
// view with the pages the interface gives it, and the preference button. Closing the window only
// hides it: the control center keeps running.
#pragma once

#include <wx/frame.h>

#include <string>
#include <vector>

#include "controlcenter/core/ControlPanel.h"

class wxListCtrl;
class wxListEvent;
class wxNotebook;
class wxStaticText;

namespace kro::ui {

class MainWindowFrame : public wxFrame, public ControlPanelView {
 public:
  MainWindowFrame();

  void setController(ControlPanel* controller) { m_controller = controller; }
  // A page of the tab view under its identifier and title, in the interface file's order.
  void addPage(wxWindow* page, const std::string& identifier, const wxString& title);
  wxNotebook* tabView() const { return m_tabView; }
  // Whether the tab view shows that page now.
  bool showsPage(const wxWindow* page) const;

  // ControlPanelView
  void setSkypeStatus(const std::string& text) override;
  void reloadDeviceTable() override;
  void selectDeviceRow(int32_t row) override;
  int32_t selectedDeviceRow() const override;
  int32_t clickedDeviceRow() const override { return m_clickedRow; }
  std::vector<std::string> tabIdentifiers() const override;
  void removeTab(const std::string& identifier) override;
  void addTab(const std::string& identifier) override;
  int32_t selectedTabIndex() const override;
  void showMainWindow() override;
  void beginPreferenceSheet() override;
  void endPreferenceSheet() override;

  void setPreferenceSheet(wxWindow* sheet) { m_preferenceSheet = sheet; }

 private:
  struct Page {
    wxWindow* window;
    std::string identifier;
    wxString title;
  };
  const Page* pageOf(const std::string& identifier) const;
  // Tells the controller when the selection differs from the one it was told last.
  void reportSelection();

  ControlPanel* m_controller = nullptr;
  wxStaticText* m_SkypeStatus = nullptr;
  wxListCtrl* m_DeviceList = nullptr;
  wxNotebook* m_tabView = nullptr;
  wxWindow* m_preferenceSheet = nullptr;
  std::vector<Page> m_pages;
  int32_t m_clickedRow = -1;
  int32_t m_reportedRow = -1;
  bool m_quiet = false;  // the table is being changed by the program
};

}  // namespace kro::ui
