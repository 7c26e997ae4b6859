// The contacts panel: an outline of the contacts tree (the root "Contacts", the Skype and SkypeOut
// groups, their contacts) under a search field. Typing in the field searches; the handset's keys
// reach it through the controller. Closing it hides it and empties the search.
#pragma once

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <memory>

#include "console/ContactsPanelView.h"
#include "platform/foundation/Bundle.h"

namespace kite2 {

class SkypeController;

class ContactsPanel : public wxFrame, public ContactsPanelView {
 public:
  ContactsPanel(wxWindow* parent, const foundation::Bundle& bundle);
  void setController(std::weak_ptr<SkypeController> controller) { m_controller = std::move(controller); }

  void showWindow() override;
  void close() override;
  bool isVisible() const override { return IsShown(); }
  // The panel takes the handset's keys from when it is brought to the front until it is closed: the
  // hands on the handset are on the panel, wherever a window manager moves the computer's focus.
  bool isKeyWindow() const override { return IsShown(); }
  void reloadData() override;
  UserItem* selectedItem() const override;
  void selectItem(UserItem* item) override;
  std::string searchText() const override;
  void setSearchText(const std::string& text, bool lastPending) override;
  bool isItemExpanded(const UserItem* item) const override;
  void expandItem(UserItem* item) override;
  void collapseItem(UserItem* item) override;

  // The title of the selected row (empty when none), and the field's last character's colour.
  std::string selectedTitle() const;
  bool lastCharacterPending() const { return m_pending; }
  wxTreeCtrl* outline() const { return m_contactsListView; }
  wxTextCtrl* searchField() const { return m_searchContacts; }

 private:
  // The row of the node; not ok when it is not shown.
  wxTreeItemId rowOf(const UserItem* item) const;
  wxTreeItemId selectedRow() const;
  void addChildren(const wxTreeItemId& row, UserItem* item);
  void contactsListPanelWillClose();

  wxTreeCtrl* m_contactsListView = nullptr;
  wxTextCtrl* m_searchContacts = nullptr;
  std::weak_ptr<SkypeController> m_controller;
  bool m_pending = false;
};

}  // namespace kite2
