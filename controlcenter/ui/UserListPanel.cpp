#include "controlcenter/ui/UserListPanel.h"

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include "platform/ui/Text.h"
#include "platform/ui/Windows.h"

namespace kro::ui {

using ::ui::localized;

UserListPanel::UserListPanel(wxWindow* mainWindow)
    : wxFrame(mainWindow, wxID_ANY, localized("UI_CONTACTS"), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT) {
  const int gap = FromDIP(6);
  auto* column = new wxBoxSizer(wxVERTICAL);
  m_SearchName = new wxSearchCtrl(this, wxID_ANY);
  m_SearchName->SetDescriptiveText(localized("UI_SEARCH"));
  column->Add(m_SearchName, 0, wxEXPAND | wxALL, gap);
  m_ListArea = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(240, 300)), 0, nullptr, wxLB_SINGLE);
  column->Add(m_ListArea, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(column);

  m_SearchName->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (m_controller) m_controller->searchUser();
  });
  m_ListArea->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    const int32_t row = m_ListArea->GetSelection();
    if (m_controller && !m_controller->shouldSelectRow(row))
      selectRow(m_selected);
    else
      m_selected = row;
  });
  m_ListArea->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& event) {
    const int32_t row = event.GetSelection();
    if (!m_controller || row < 0 || size_t(row) >= m_controller->rows().size()) return;
    const auto& node = *m_controller->rows()[size_t(row)].node;
    if (!node.hasChildren) return;
    m_controller->setRowExpanded(row, !node.expanded);
    reloadOutline();
  });
  ::ui::hideWhenClosed(*this);
}

void UserListPanel::reloadOutline() {
  if (!m_controller) return;
  wxArrayString lines;
  for (int32_t row = 0; row < m_controller->numberOfRows(); ++row) {
    const auto& entry = m_controller->rows()[size_t(row)];
    wxString line(' ', size_t(4 * entry.level));
    if (entry.node->hasChildren) line += entry.node->expanded ? wxString::FromUTF8("\u25BE ") : wxString::FromUTF8("\u25B8 ");
    lines.Add(line + ::ui::toWx(m_controller->rowText(row)));
  }
  const int32_t selected = m_selected;
  m_ListArea->Set(lines);
  // The selected row stays while the outline still has it.
  selectRow(selected < int32_t(lines.size()) ? selected : -1);
}

int32_t UserListPanel::selectedRow() const { return m_ListArea->GetSelection(); }

void UserListPanel::selectRow(int32_t row) {
  m_selected = row;
  if (row >= 0 && row < int32_t(m_ListArea->GetCount()))
    m_ListArea->SetSelection(row);
  else
    m_ListArea->SetSelection(wxNOT_FOUND);
}

void UserListPanel::scrollRowToVisible(int32_t row) {
  if (row >= 0 && row < int32_t(m_ListArea->GetCount())) m_ListArea->EnsureVisible(row);
}

std::string UserListPanel::searchText() const { return ::ui::fromWx(m_SearchName->GetValue()); }

void UserListPanel::makeKeyAndOrderFront() {
  Show();
  Raise();
  m_ListArea->SetFocus();
}

void UserListPanel::activateIgnoringOtherApps() {
  if (auto* window = GetParent()) window->Raise();
}

}  // namespace kro::ui
