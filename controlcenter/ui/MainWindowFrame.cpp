/*
 * Lays out the main window and stands between its widgets and the controller: handset table,
 * notebook of tabs, status text and preference sheet. Table rows are pulled from the controller on
 * each reload, and selection changes go back to it through reportSelection alone, which drops
 * repeats and stays silent while code rearranges the table. Tabs are known to the controller by
 * identifier; m_pages links these to windows and titles, and keeps them while a tab is taken out.
 */
#include "controlcenter/ui/MainWindowFrame.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "platform/ui/Text.h"
#include "platform/ui/Windows.h"

namespace kro::ui {

using ::ui::localized;
using ::ui::toWx;

MainWindowFrame::MainWindowFrame() : wxFrame(nullptr, wxID_ANY, localized("UI_MAIN_WINDOW")) {
  auto* panel = new wxPanel(this);
  const int margin = FromDIP(10);
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  m_SkypeStatus = new wxStaticText(panel, wxID_ANY, wxString());
  auto* preferences = new wxButton(panel, wxID_ANY, localized("UI_PREFERENCES"));
  top->Add(m_SkypeStatus, 1, wxALIGN_CENTER_VERTICAL);
  top->Add(preferences, 0);
  column->Add(top, 0, wxEXPAND | wxALL, margin);

  m_DeviceList = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(460, 150)),
                                wxLC_REPORT | wxLC_SINGLE_SEL);
  m_DeviceList->AppendColumn(localized("UI_COLUMN_NAME"), wxLIST_FORMAT_LEFT, FromDIP(300));
  m_DeviceList->AppendColumn(localized("UI_COLUMN_FIRMWARE"), wxLIST_FORMAT_LEFT, FromDIP(140));
  // The table takes the height the window gains, so that a larger window shows more handsets; the
  // tabs keep the height their pages need.
  column->Add(m_DeviceList, 1, wxEXPAND | wxLEFT | wxRIGHT, margin);

  m_tabView = new wxNotebook(panel, wxID_ANY);
  column->Add(m_tabView, 0, wxEXPAND | wxALL, margin);
  panel->SetSizer(column);
  auto* frame = new wxBoxSizer(wxVERTICAL);
  frame->Add(panel, 1, wxEXPAND);
  SetSizer(frame);

  preferences->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_controller) m_controller->raisePreferenceWindow();
  });
  m_DeviceList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { reportSelection(); });
  // A row is deselected before the next one is selected: look once the click is over.
  m_DeviceList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { CallAfter([this] { reportSelection(); }); });
  // The row is stored before the controller is called, so that it is already current while the
  // double click is handled.
  m_DeviceList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
    m_clickedRow = int32_t(event.GetIndex());
    if (m_controller) m_controller->tableViewDoubleClicked();
  });
  // Comes before the switch, and the event's selection is the page about to be shown. The page is
  // matched by window rather than by position, since positions shift when tabs are removed or
  // added.
  m_tabView->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
    const int index = event.GetSelection();
    if (m_controller && index >= 0 && size_t(index) < m_tabView->GetPageCount()) {
      const wxWindow* window = m_tabView->GetPage(size_t(index));
      const auto page = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page& p) { return p.window == window; });
      if (page != m_pages.end()) m_controller->tabViewWillSelect(page->identifier);
    }
    // Lets the notebook go on with its own handling of the change.
    event.Skip();
  });
  // The close box hides the window; the program goes on until it is quit.
  ::ui::hideWhenClosed(*this);
  ::ui::quitOnCtrlQ(*this);
}

void MainWindowFrame::addPage(wxWindow* page, const std::string& identifier, const wxString& title) {
  m_pages.push_back({page, identifier, title});
  m_tabView->AddPage(page, title);
}

// Null for an unknown identifier. The pointer leads into m_pages, so use it at once and do not
// hold it across addPage.
const MainWindowFrame::Page* MainWindowFrame::pageOf(const std::string& identifier) const {
  const auto page = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page& p) { return p.identifier == identifier; });
  return page == m_pages.end() ? nullptr : &*page;
}

bool MainWindowFrame::showsPage(const wxWindow* page) const { return m_tabView->GetCurrentPage() == page; }

void MainWindowFrame::setSkypeStatus(const std::string& text) { m_SkypeStatus->SetLabel(toWx(text)); }

// Emptying and refilling the table would report passing selections, so reports are held back until
// it is complete. With row 2 selected, a reload to three rows keeps it and reports nothing; a
// reload to two rows leaves no selection, and -1 is reported once.
void MainWindowFrame::reloadDeviceTable() {
  const int32_t selected = selectedDeviceRow();
  m_quiet = true;
  m_DeviceList->DeleteAllItems();
  // Without a controller the table is just emptied.
  const int32_t rows = m_controller ? m_controller->numberOfRowsInTableView() : 0;
  for (int32_t row = 0; row < rows; ++row) {
    const long item = m_DeviceList->InsertItem(row, toWx(m_controller->tableViewObjectValue("name", row)));
    m_DeviceList->SetItem(item, 1, toWx(m_controller->tableViewObjectValue("firmware", row)));
  }
  // The selected row stays while the table has it.
  if (selected >= 0 && selected < rows) m_DeviceList->SetItemState(selected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  m_quiet = false;
  reportSelection();
}

// A row outside the table, such as -1, clears the selection. The list allows a single selection,
// so choosing a row releases the former one. The one report at the end sees only the final state.
void MainWindowFrame::selectDeviceRow(int32_t row) {
  m_quiet = true;
  if (row >= 0 && row < m_DeviceList->GetItemCount()) {
    m_DeviceList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_DeviceList->EnsureVisible(row);
  } else if (const int32_t selected = selectedDeviceRow(); selected >= 0) {
    m_DeviceList->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
  }
  m_quiet = false;
  reportSelection();
}

// The search starts before the first row and gives -1 when no row is selected.
int32_t MainWindowFrame::selectedDeviceRow() const {
  return int32_t(m_DeviceList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// Reports a row only when it differs from the last one reported. Going from row 1 to row 3, the
// selection event reports 3; the delayed look after the deselection finds 3 again and stops.
void MainWindowFrame::reportSelection() {
  if (m_quiet) return;
  const int32_t row = selectedDeviceRow();
  if (row == m_reportedRow) return;
  // Noted before the call, so that if the controller's answer leads back here with the same row,
  // it ends at once.
  m_reportedRow = row;
  if (m_controller) m_controller->tableViewSelectionDidChange();
}

// Follows the notebook's present tab order, so removed tabs are left out although m_pages still
// has them.
std::vector<std::string> MainWindowFrame::tabIdentifiers() const {
  std::vector<std::string> identifiers;
  for (size_t i = 0; i < m_tabView->GetPageCount(); ++i) {
    const wxWindow* window = m_tabView->GetPage(i);
    for (const Page& page : m_pages)
      if (page.window == window) identifiers.push_back(page.identifier);
  }
  return identifiers;
}

void MainWindowFrame::removeTab(const std::string& identifier) {
  const Page* page = pageOf(identifier);
  if (!page) return;
  const int index = m_tabView->FindPage(page->window);
  if (index == wxNOT_FOUND) return;
  // RemovePage takes the tab away without deleting its window, which addTab needs later. The
  // window remains a child of the notebook, so it is hidden as well.
  m_tabView->RemovePage(size_t(index));
  page->window->Hide();
}

// Puts a removed tab back at the end, not at its former place. An unknown identifier, or a tab
// that is already there, changes nothing.
void MainWindowFrame::addTab(const std::string& identifier) {
  const Page* page = pageOf(identifier);
  if (!page || m_tabView->FindPage(page->window) != wxNOT_FOUND) return;
  page->window->Show();  // a hidden page would have no tab
  m_tabView->AddPage(page->window, page->title);
}

// A position among the tabs now present, so it matches an index into tabIdentifiers; -1 without a
// selected tab.
int32_t MainWindowFrame::selectedTabIndex() const { return int32_t(m_tabView->GetSelection()); }

// Covers both ways the window can be away: Show brings it back after the close box hid it, and
// Iconize(false) after it was minimized. Raise comes last, once there is a visible window to lift.
void MainWindowFrame::showMainWindow() {
  Show();
  Iconize(false);
  Raise();
}

void MainWindowFrame::beginPreferenceSheet() {
  if (!m_preferenceSheet) return;
  // Centred at each opening, since the main window may have moved since the last one.
  m_preferenceSheet->CentreOnParent();
  m_preferenceSheet->Show();
  m_preferenceSheet->Raise();
}

// Only hides the sheet, so the same sheet with its panes can be shown again.
void MainWindowFrame::endPreferenceSheet() {
  if (m_preferenceSheet) m_preferenceSheet->Hide();
}

}  // namespace kro::ui
