// The contact list panel: a small floating panel with a two-group outline of the Skype contacts
// (the reachable ones, then the SkypeOut ones) and a search field, which a keypad handset's keys
// open and close, move through, and call or chat from.
//
// The outline: an invisible top with one child, the root "Contacts", whose two children are the
// groups "Skype Contacts" and "SkypeOut Contacts", whose children are the contacts. Rows are the
// nodes shown, in order; with everything expanded row 0 is the root, row 1 the first group, then
// its n contacts, row n + 2 the second group, then its contacts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controlcenter/core/KROObject.h"
#include "controlcenter/core/KROSkypeUser.h"

namespace kro {

// The panel's outlets: m_ListPanel, m_ListArea, m_SearchName.
class UserListPanelView {
 public:
  virtual ~UserListPanelView() = default;

  // The outline reads its rows again (numberOfRows, rowText); the selected row stays selected
  // while the outline still has it.
  virtual void reloadOutline() = 0;
  virtual int32_t selectedRow() const = 0;  // -1 for none
  virtual void selectRow(int32_t row) = 0;  // replaces the selection; -1 clears it
  virtual void scrollRowToVisible(int32_t row) = 0;
  virtual std::string searchText() const = 0;

  virtual bool isPanelVisible() const = 0;
  virtual void orderOut() = 0;
  virtual void makeKeyAndOrderFront() = 0;
  // Activates the application, even when another one is in front.
  virtual void activateIgnoringOtherApps() = 0;
};

class KROUserListPanelController : public KROObject {
 public:
  struct Node {
    std::string desc;
    std::shared_ptr<KROSkypeUser> property;  // contact nodes only
    bool hasChildren = false;
    bool expanded = false;
    std::vector<std::shared_ptr<Node>> children;
  };
  struct Row {
    std::shared_ptr<Node> node;
    int level = 0;  // 0 the root, 1 a group, 2 a contact
  };

  KROUserListPanelController();

  void connect(UserListPanelView* view) { m_View = view; }
  // Observes the handsets' panel notices and the contact updates, and builds the outline once.
  void awakeFromNib();

  void showList();
  void hideList();
  void updateUserList();
  void openChatWindow();
  void listCursorUp();
  void listCursorDown();
  void dialOut();
  void searchUser();

  // The outline's data source and delegate.
  const std::vector<Row>& rows() const { return m_Rows; }
  int32_t numberOfRows() const { return int32_t(m_Rows.size()); }
  // The contact's name for a contact row, the node's "desc" otherwise.
  std::string rowText(int32_t row) const;
  // Only contact rows can be selected by the user.
  bool shouldSelectRow(int32_t row) const;
  // The user expanded or collapsed a row.
  void setRowExpanded(int32_t row, bool expanded);

  const std::vector<std::shared_ptr<KROSkypeUser>>& sortedUserList() const { return m_SortedUserList; }

 private:
  void rebuildRows();
  const Node* nodeAt(int32_t row) const;

  UserListPanelView* m_View = nullptr;
  std::shared_ptr<Node> m_CategoriedUserList;  // the root node, "Contacts"
  std::vector<std::shared_ptr<KROSkypeUser>> m_SortedUserList;
  std::vector<Row> m_Rows;
};

}  // namespace kro
