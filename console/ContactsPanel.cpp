/*
 * Shows the contacts tree in a wxTreeCtrl and passes search edits and closing on to the
 * controller. Each row carries a pointer to its UserItem, and rowOf finds the row of a node by
 * comparing those pointers. reloadData deletes the rows and builds them again from
 * UserItem::rootItem(), so row ids must not be kept across it. The controller is held weakly:
 * until one is set, or after it is gone, edits and closing go unreported.
 */
#include "console/ContactsPanel.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include <set>

#include "console/SkypeController.h"
#include "platform/ui/Text.h"

namespace kite2 {

namespace {

// The tree node a row shows.
class NodeData : public wxTreeItemData {
 public:
  // The tree control owns this object and deletes it with its row; the UserItem is only pointed to
  // and is not freed here.
  explicit NodeData(UserItem* item) : item(item) {}
  UserItem* item;
};

std::string titleOf(UserItem* item) { return item->onScreenName().value_or(std::string()); }

}  // namespace

ContactsPanel::ContactsPanel(wxWindow* parent, const foundation::Bundle& bundle)
    : wxFrame(parent, wxID_ANY, ui::toWx(bundle.localizedString("CONTACTS_WINDOW", "DefaultValue1", "MainMenu")),
              wxDefaultPosition, wxSize(300, 420)) {
  auto* panel = new wxPanel(this);
  auto* column = new wxBoxSizer(wxVERTICAL);
  // One line of rich text: its last character can be coloured.
  m_searchContacts = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 30),
                                    wxTE_MULTILINE | wxTE_RICH2 | wxTE_NO_VSCROLL);
  // An edit by the user ends the pending state. setSearchText does not come through here: it uses
  // ChangeValue, which sends no text event, so the controller is not called back for text it sets
  // itself.
  m_searchContacts->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (const auto controller = m_controller.lock()) {
      m_pending = false;
      controller->onTextChanged(searchText());
    }
  });
  // Return is swallowed by not calling Skip, since this multi-line field would insert a line
  // break.
  m_searchContacts->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_NUMPAD_ENTER) event.Skip();
  });
  column->Add(m_searchContacts, 0, wxEXPAND | wxALL, 6);
  // Rows are selected one at a time; a single-selection tree of the toolkit would select its root
  // by itself whenever nothing is selected, where the outline may have no selection.
  m_contactsListView = new wxTreeCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxTR_DEFAULT_STYLE | wxTR_MULTIPLE);
  column->Add(m_contactsListView, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  panel->SetSizer(column);
  reloadData();

  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed goes on to the default handler, which destroys the frame. Any
    // other close only hides the panel, so the same window can be shown again.
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    close();
    event.Veto();
  });
}

void ContactsPanel::showWindow() {
  Show();
  Raise();
  m_contactsListView->SetFocus();
}

void ContactsPanel::close() {
  // A repeated call finds the panel hidden and returns, so one closing is reported once. Hide
  // comes before the report, so the controller already sees isVisible() and isKeyWindow() as
  // false.
  if (!IsShown()) return;
  Hide();
  contactsListPanelWillClose();
}

void ContactsPanel::contactsListPanelWillClose() {
  if (const auto controller = m_controller.lock()) controller->contactsListPanelwillClose();
}

void ContactsPanel::addChildren(const wxTreeItemId& row, UserItem* item) {
  for (int i = 0, count = item->numberOfChildren(); i < count; ++i) {
    UserItem* child = item->childAtIndex(i);
    const wxTreeItemId childRow = m_contactsListView->AppendItem(row, ui::toWx(titleOf(child)), -1, -1, new NodeData(child));
    if (child->numberOfChildren() > 0) addChildren(childRow, child);
  }
}

void ContactsPanel::reloadData() {
  // What was expanded and selected stays so.
  std::set<const UserItem*> expanded;
  // The rows are about to be deleted, so the selection is remembered as a node. If that node has
  // left the tree, rowOf only compares its pointer without following it, and nothing is selected.
  UserItem* selected = selectedItem();
  UserItem* root = UserItem::rootItem();
  if (m_contactsListView->GetRootItem().IsOk()) {
    // Only the root and its first two children are remembered as expanded; a missing child is
    // skipped.
    for (UserItem* item : {root, root->childAtIndex(0), root->childAtIndex(1)})
      if (item && isItemExpanded(item)) expanded.insert(item);
  }
  const bool first = !m_contactsListView->GetRootItem().IsOk();
  m_contactsListView->DeleteAllItems();
  const wxTreeItemId rootRow = m_contactsListView->AddRoot(ui::toWx(titleOf(root)), -1, -1, new NodeData(root));
  addChildren(rootRow, root);
  if (first) m_contactsListView->Expand(rootRow);  // the outline opens on the two groups
  for (const UserItem* item : expanded)
    if (const wxTreeItemId row = rowOf(item); row.IsOk()) m_contactsListView->Expand(row);
  if (selected)
    if (const wxTreeItemId row = rowOf(selected); row.IsOk()) m_contactsListView->SelectItem(row);
}

wxTreeItemId ContactsPanel::rowOf(const UserItem* item) const {
  const wxTreeItemId rootRow = m_contactsListView->GetRootItem();
  if (!item || !rootRow.IsOk()) return {};
  // Rows are found by walking the tree: it holds a few hundred rows at most.
  std::vector<wxTreeItemId> pending{rootRow};
  while (!pending.empty()) {
    const wxTreeItemId row = pending.back();
    pending.pop_back();
    const auto* data = static_cast<NodeData*>(m_contactsListView->GetItemData(row));
    if (data && data->item == item) return row;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_contactsListView->GetFirstChild(row, cookie); child.IsOk();
         child = m_contactsListView->GetNextChild(row, cookie))
      pending.push_back(child);
  }
  return {};
}

wxTreeItemId ContactsPanel::selectedRow() const {
  wxArrayTreeItemIds rows;
  return m_contactsListView->GetSelections(rows) > 0 ? rows[0] : wxTreeItemId();
}

UserItem* ContactsPanel::selectedItem() const {
  const wxTreeItemId row = selectedRow();
  if (!row.IsOk()) return nullptr;
  const auto* data = static_cast<NodeData*>(m_contactsListView->GetItemData(row));
  return data ? data->item : nullptr;
}

void ContactsPanel::selectItem(UserItem* item) {
  const wxTreeItemId row = rowOf(item);
  if (!row.IsOk()) return;
  // The outline takes the keyboard, unless the user is typing a search into the field (each letter
  // searches; the next one still belongs to the field).
  if (!m_searchContacts->HasFocus()) m_contactsListView->SetFocus();
  // The control allows several selected rows, so SelectItem alone would add to the selection.
  m_contactsListView->UnselectAll();
  m_contactsListView->SelectItem(row);
  m_contactsListView->EnsureVisible(row);
}

std::string ContactsPanel::selectedTitle() const {
  const wxTreeItemId row = selectedRow();
  return row.IsOk() ? ui::fromWx(m_contactsListView->GetItemText(row)) : std::string();
}

std::string ContactsPanel::searchText() const {
  wxString text = m_searchContacts->GetValue();
  // Return is blocked in the field, but pasted text can still bring line breaks.
  text.Replace("\n", "");
  return ui::fromWx(text);
}

void ContactsPanel::setSearchText(const std::string& text, bool lastPending) {
  const wxString value = ui::toWx(text);
  m_searchContacts->ChangeValue(value);
  // Empty text is not pending, which also keeps length - 1 below from becoming -1. For "abc" the
  // range 0 to 3 gets the normal colour, then 2 to 3 turns red.
  m_pending = lastPending && !value.empty();
  const long length = long(value.length());
  m_searchContacts->SetStyle(0, length, wxTextAttr(GetForegroundColour()));
  if (m_pending) m_searchContacts->SetStyle(length - 1, length, wxTextAttr(*wxRED));
  m_searchContacts->SetInsertionPointEnd();
}

bool ContactsPanel::isItemExpanded(const UserItem* item) const {
  const wxTreeItemId row = rowOf(item);
  // A node without a row or without children counts as collapsed.
  return row.IsOk() && m_contactsListView->ItemHasChildren(row) && m_contactsListView->IsExpanded(row);
}

void ContactsPanel::expandItem(UserItem* item) {
  if (const wxTreeItemId row = rowOf(item); row.IsOk() && m_contactsListView->ItemHasChildren(row))
    m_contactsListView->Expand(row);
}

void ContactsPanel::collapseItem(UserItem* item) {
  if (const wxTreeItemId row = rowOf(item); row.IsOk() && m_contactsListView->ItemHasChildren(row))
    m_contactsListView->Collapse(row);
}

}  // namespace kite2
