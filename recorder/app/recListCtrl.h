// The list of recordings in the main window: every sound file of the recording folder, newest
// first, with its name, duration, date and size. The current row carries a bell: that is the
// file the Play button plays. A double click (or Enter) makes a row current and plays it; the
// context menu deletes the selected file after a confirmation. Files that cannot be read are
// left out and reported once per run of the program.
#pragma once

#include <wx/bitmap.h>
#include <wx/listctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recorder/app/recSettings.h"

class wxMenu;

namespace recorder {

// Sent up to the window (a command event, its string the file's path) before the list deletes a
// recording, so that whatever plays that file stops first.
wxDECLARE_EVENT(recEVT_DELETING_RECORDING, wxCommandEvent);

class recListCtrl : public wxListCtrl {
 public:
  static constexpr int kDeleteCommandId = 10913;

  // Report view with single selection, window id 22 (`id` is not used), the bell from the
  // bundle, five columns titled in the settings' language. The settings are read at every scan.
  recListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
              const recSettings& settings);

  // Rebuilds the list from the folder: the recordings newest first; unreadable files left out.
  void startTraversing(const std::string& folder);
  // Adds a row at `row` with the four texts; even rows get a light blue background.
  void writeText(int row, const wxString& name, const wxString& duration, const wxString& date,
                 const wxString& size);
  // The file name of the current row, "" when the list has none.
  std::string getCurrentActivated() const;

  int getSelectedRow() const { return selectedRow; }
  int getCurrentRow() const { return currentRow; }
  // The texts of a row's columns 1 to 4.
  std::vector<std::string> rowTexts(int row) const;
  // Whether a row shows the bell.
  bool hasBell(int row) const;

  // Texts of the columns: "%02d:%02d:%02d", "%02d/%02d/%04d" (month, day, year), "%.2f MB".
  static std::string durationText(int64_t seconds);
  static std::string dateText(int64_t modifiedSeconds);
  static std::string sizeText(uint64_t bytes);

  // The handlers, also for tests.
  void onListCtrlItemActivated(wxListEvent& event);
  void onListCtrlItemSelected(wxListEvent& event);
  void onListCtrlItemRightClicked(wxListEvent& event);
  void onDeleteFile(wxCommandEvent& event);

 protected:
  // Shows the context menu at the pointer; tests replace it.
  virtual void showContextMenu(wxMenu& menu);

 private:
  void setBell(int row, bool on);
  void openContextMenu();
  bool isRow(int row) const { return row >= 0 && row < GetItemCount(); }

  int selectedRow = 0;
  int currentRow = 0;
  wxBitmap bellImage;
  bool popupPending = false;
  const recSettings& m_settings;
  std::string m_folder;  // of the last scan
};

}  // namespace recorder
