// The contact list panel on the toolkit: a small floating window with the search field and the
// outline of contacts, one line per row, indented by level; a double click on the root or a group
// folds or unfolds it. Only contact rows can be selected with the mouse.
#pragma once

#include <wx/frame.h>

#include "controlcenter/core/KROUserListPanelController.h"

class wxListBox;
class wxSearchCtrl;

namespace kro::ui {

class UserListPanel : public wxFrame, public UserListPanelView {
 public:
  explicit UserListPanel(wxWindow* mainWindow);
  void setController(KROUserListPanelController* controller) { m_controller = controller; }

  void reloadOutline() override;
  int32_t selectedRow() const override;
  void selectRow(int32_t row) override;
  void scrollRowToVisible(int32_t row) override;
  std::string searchText() const override;
  bool isPanelVisible() const override { return IsShown(); }
  void orderOut() override { Hide(); }
  void makeKeyAndOrderFront() override;
  void activateIgnoringOtherApps() override;

 private:
  KROUserListPanelController* m_controller = nullptr;
  wxSearchCtrl* m_SearchName = nullptr;
  wxListBox* m_ListArea = nullptr;
  int32_t m_selected = -1;  // the row last selected, for a refused click
};

}  // namespace kro::ui
