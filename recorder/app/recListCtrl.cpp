/*
 * Scans a folder for sound files, fills a report list with them and handles playing and deleting
 * from it. startTraversing() collects and sorts the candidates, opens each one to learn its
 * length, and adds the readable ones through writeText(). currentRow, which carries the bell, and
 * selectedRow, which the delete command uses, are separate: activating a row moves both, selecting
 * one moves only the second. Playing is requested by an event posted to the parent, while a
 * deletion is announced synchronously before the file is removed and the folder scanned again.
 */
#include "recorder/app/recListCtrl.h"

#include <sys/stat.h>
#include <wx/imaglist.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/foundation/ProcessReset.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"
#include "recorder/app/recSkin.h"
#include "recorder/app/recStrings.h"
#include "recorder/app/recView.h"
#include "recorder/engine/commonAudioFileReader.h"

namespace recorder {

wxDEFINE_EVENT(recEVT_DELETING_RECORDING, wxCommandEvent);

namespace fs = std::filesystem;

namespace {

// The names of files reported as unreadable in this run of the program; a name is reported once.
std::set<std::string>& badFileList() {
  static std::set<std::string> names;
  static std::once_flag hooked;
  // The hook empties the set at a process reset, after which the same names can be reported again.
  // call_once keeps it from being registered on each call.
  std::call_once(hooked, [] { foundation::addResetHook([] { badFileList().clear(); }); });
  return names;
}

// Compares the last three characters with the lower-case and upper-case spellings. The size test
// comes first because a shorter name would make size() - 3 wrap around.
bool isRecordingName(const std::string& name) {
  for (const char* suffix : {"mp3", "MP3", "wav", "WAV", "m4a", "M4A"})
    if (name.size() >= 3 && name.compare(name.size() - 3, 3, suffix) == 0) return true;
  return false;
}

struct found {
  int64_t modified;  // nanoseconds since the epoch
  std::string name;
};

wxString wx(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

std::string utf8(const wxString& s) {
  const wxScopedCharBuffer b = s.utf8_str();
  return std::string(b.data(), b.length());
}

}  // namespace

// The settings are kept by reference, so the object passed in must outlive the list.
recListCtrl::recListCtrl(wxWindow* parent, wxWindowID, const wxPoint& position, const wxSize& size,
                         const recSettings& settings)
    : wxListCtrl(parent, kListId, position, size, wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "listCtrl"),
      m_settings(settings) {
  // The bell becomes image 0 of the small image list, the index that setBell() and hasBell() rely
  // on. If it cannot be loaded the image list stays empty and setBell() uses -1, no picture.
  bellImage = recLoadBitmap(wx(stFindResourceFile("bell", "png")));
  auto* images = new wxImageList(20, 20, true);
  if (bellImage.IsOk()) images->Add(bellImage);
  // AssignImageList() gives the list control ownership, so the image list is not deleted here.
  AssignImageList(images, wxIMAGE_LIST_SMALL);

  const std::string& language = settings.language;
  // The bell's column: the picture and the margins the list keeps on both sides of a cell's
  // picture, so that the bell is not cut; the name's column gives up that room, so that the
  // columns still fit beside a scroll bar.
  const int bellMargins = FromDIP(12);
  // What this column gains in margins the next one loses, so the total width stays 20 + 200 + 100
  // + 100 + 80 = 500 whatever the display scale.
  InsertColumn(0, wxString(), wxLIST_FORMAT_CENTRE, 20 + bellMargins);
  InsertColumn(1, wx(recLocalizedString("ListFileName", language)), wxLIST_FORMAT_LEFT, 200 - bellMargins);
  InsertColumn(2, wx(recLocalizedString("ListDuration", language)), wxLIST_FORMAT_CENTRE, 100);
  InsertColumn(3, wx(recLocalizedString("ListDate", language)), wxLIST_FORMAT_CENTRE, 100);
  InsertColumn(4, wx(recLocalizedString("ListSize", language)), wxLIST_FORMAT_CENTRE, 80);

  Bind(wxEVT_LIST_ITEM_ACTIVATED, &recListCtrl::onListCtrlItemActivated, this, kListId);
  Bind(wxEVT_LIST_ITEM_SELECTED, &recListCtrl::onListCtrlItemSelected, this, kListId);
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &recListCtrl::onListCtrlItemRightClicked, this, kListId);
  Bind(wxEVT_MENU, &recListCtrl::onDeleteFile, this, kDeleteCommandId);
}

std::string recListCtrl::durationText(int64_t s) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int((s % 3600) / 60), int(s % 60));
  return text;
}

std::string recListCtrl::dateText(int64_t modifiedSeconds) {
  const std::time_t t = std::time_t(modifiedSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900: month 2, day 5 and year 124 give 03/05/2024.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  return text;
}

std::string recListCtrl::sizeText(uint64_t bytes) {
  char text[48];
  // Megabytes are counted in steps of 1024: 1572864 bytes / 1024 / 1024 give 1.50 MB.
  std::snprintf(text, sizeof text, "%.2f MB", double(bytes) / 1024 / 1024);
  return text;
}

void recListCtrl::startTraversing(const std::string& folder) {
  DeleteAllItems();
  m_folder = folder;

  std::vector<found> files;
  std::error_code ec;
  // The error_code forms end the loop on a folder that is missing or cannot be read, instead of
  // throwing; the list then holds whatever was found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat st {};
    // Regular files only (not what a link points at), and no hidden ones.
    if (name.empty() || name[0] == '.' || !isRecordingName(name) || ::lstat(it->path().c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    // Seconds and nanoseconds are joined into one number so that files written within the same
    // second still sort by age.
    files.push_back({int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, name});
  }
  // Newest first, by the whole modification time; equal times in name order.
  std::sort(files.begin(), files.end(), [](const found& a, const found& b) {
    // The name decides equal times, which makes the order the same at every scan.
    return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
  });

  std::vector<std::string> unreadable;
  int row = 0;
  for (const found& f : files) {
    const std::string path = folder + "/" + f.name;
    double length = 0;
    try {
      // Opening the reader doubles as the test of whether the file is readable: the exception it
      // throws sends the file to the unreadable ones.
      length = commonAudioFileReader(path, "UTF-8").getTimeLength();
    } catch (const audioFileReaderCreateException&) {
      // insert() reports true only for a name not yet in the set. The file is skipped without
      // advancing row, so the rows shown stay consecutive.
      if (badFileList().insert(f.name).second) unreadable.push_back(f.name);
      continue;
    }
    std::error_code sizeError;
    const uintmax_t bytes = fs::file_size(path, sizeError);
    // The length is cut to whole seconds, so 59.9 is shown as 00:00:59. The modification time goes
    // back from nanoseconds to seconds for the date, and a size that cannot be read is shown as 0.
    writeText(row, wx(f.name), wx(durationText(int64_t(length))), wx(dateText(f.modified / 1000000000)),
              wx(sizeText(sizeError ? 0 : bytes)));
    // The newest readable file becomes both current and selected. This must follow writeText(),
    // because setBell() ignores a row that does not exist yet.
    if (row == 0) {
      currentRow = selectedRow = 0;
      setBell(0, true);
      SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    ++row;
  }

  // Told once the scan is done, each in its own box, so that the caller's work goes on first.
  for (const std::string& name : unreadable)
    CallAfter([text = recLocalizedString("UnsupportedFile", m_settings.language, name),
               caption = recLocalizedString("Caption", m_settings.language)] { recMessageBox(text, caption); });
}

void recListCtrl::writeText(int row, const wxString& name, const wxString& duration, const wxString& date,
                            const wxString& size) {
  // Inserted with image -1, so a new row has no bell until setBell() gives it one.
  const long item = InsertItem(row, wxString(), -1);
  SetItemData(item, row);
  SetItem(item, 1, name);
  SetItem(item, 2, duration);
  SetItem(item, 3, date);
  SetItem(item, 4, size);
  if (row % 2 == 0) SetItemBackgroundColour(item, wxColour(207, 226, 248));
}

std::string recListCtrl::getCurrentActivated() const {
  // The row test covers an empty list, where currentRow can still hold 0 or the index of an
  // earlier scan.
  return isRow(currentRow) ? utf8(GetItemText(currentRow, 1)) : std::string();
}

std::vector<std::string> recListCtrl::rowTexts(int row) const {
  std::vector<std::string> texts;
  if (!isRow(row)) return texts;
  // Column 0 holds only the bell, so entry 0 of the result is the file name in column 1;
  // onDeleteFile() depends on that.
  for (int column = 1; column <= 4; ++column) texts.push_back(utf8(GetItemText(row, column)));
  return texts;
}

bool recListCtrl::hasBell(int row) const {
  if (!isRow(row)) return false;
  wxListItem item;
  item.SetId(row);
  item.SetColumn(0);
  item.SetMask(wxLIST_MASK_IMAGE);
  return GetItem(item) && item.GetImage() == 0;
}

void recListCtrl::setBell(int row, bool on) {
  if (isRow(row)) SetItemColumnImage(row, 0, on && bellImage.IsOk() ? 0 : -1);
}

void recListCtrl::onListCtrlItemActivated(wxListEvent& event) {
  const int row = int(event.GetIndex());
  if (!isRow(row)) return;
  // The old row loses its bell before currentRow moves, since afterwards its index is no longer
  // known.
  setBell(currentRow, false);
  currentRow = selectedRow = row;
  setBell(currentRow, true);
  wxCommandEvent play(wxEVT_BUTTON, kPlayButtonId);
  play.SetEventObject(this);
  // The event is posted, so the parent handles it after this handler has returned, and
  // getCurrentActivated() then names the new row.
  wxPostEvent(GetParent(), play);
  SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void recListCtrl::onListCtrlItemSelected(wxListEvent& event) {
  selectedRow = int(event.GetIndex());
  // Completes a right click that came before its row was selected: the menu opens now, when
  // selectedRow is the row it will act on.
  if (popupPending) {
    popupPending = false;
    openContextMenu();
  }
}

void recListCtrl::onListCtrlItemRightClicked(wxListEvent& event) {
  if (int(event.GetIndex()) != selectedRow) {
    popupPending = true;  // the menu follows the row's selection
    return;
  }
  openContextMenu();
}

void recListCtrl::openContextMenu() {
  wxMenu menu;
  menu.Append(kDeleteCommandId, wx(recLocalizedString("Delete", m_settings.language)));
  showContextMenu(menu);
}

void recListCtrl::showContextMenu(wxMenu& menu) { PopupMenu(&menu); }

void recListCtrl::onDeleteFile(wxCommandEvent&) {
  if (!isRow(selectedRow)) return;
  // The name is copied before the question is shown, so the file deleted is the one the user was
  // asked about even if the selection changes meanwhile.
  const std::string name = rowTexts(selectedRow).at(0);
  const std::string& language = m_settings.language;
  if (recMessageBox(recLocalizedString("DeleteQuestion", language, name),
                    recLocalizedString("WarningCaption", language), true) != recButton::OK)
    return;
  // Only a regular file of the folder itself, whatever the row says.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  // The rows came from the folder of the last scan, which can differ from the one now in the
  // settings; the latter serves only when no scan has set a folder.
  const std::string folder = m_folder.empty() ? m_settings.recordFolder : m_folder;
  const fs::path path = fs::path(folder) / name;
  std::error_code ec;
  // symlink_status() looks at the entry itself, so a link is refused even when it points to a
  // regular file.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return;
  wxCommandEvent deleting(recEVT_DELETING_RECORDING, GetId());
  deleting.SetString(wx(path.string()));
  deleting.SetEventObject(this);
  // Handled before the call returns, unlike a posted event, so a player of this file can let go of
  // it before the removal below.
  ProcessWindowEvent(deleting);
  // remove() gives false on an error or when the file is already gone; the list is then left as it
  // is.
  if (!fs::remove(path, ec)) return;
  startTraversing(folder);
}

}  // namespace recorder
