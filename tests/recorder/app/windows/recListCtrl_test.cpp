// The recordings list in the main window: which files of the folder it lists, in what order,
// with which texts, the message for a file it cannot read, playing a row by double-clicking
// it, the context menu and deleting.
#include "recorder/app/recListCtrl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <cstdio>
#include <fstream>

#include "recorder/app/recLCD.h"
#include "tests/recorder/support/windowFixture.h"
#include "tests/support/ProcessSupport.h"
#include "tests/support/screenshot/Screenshot.h"

namespace recorder {
namespace {

namespace fs = std::filesystem;
using kavro::test::hasContent;
using kavro::test::screenshot;
using test::Texts;

// 2026-01-05 00:00:00 UTC.
constexpr std::time_t kDay = 1767571200;

// Tests write files into the recorder's folder with chosen modification times, since the list is
// ordered by them, then rescan and send events to the control. A failed ASSERT in a helper leaves
// only that helper; the test itself goes on.
class recListCtrlTest : public test::windowFixture {
 protected:
  fs::path in(const std::string& name) { return fs::path(folder()) / name; }
  // Sets a file's modification time, to the nanosecond.
  void modifiedAt(const std::string& name, std::time_t seconds, long nanos = 0) {
    // The first entry is the access time, the second the modification time.
    const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(utimensat(AT_FDCWD, in(name).c_str(), times, 0), 0) << name;
  }
  // A 16-bit mono WAV of `seconds` of silence at 8000 Hz.
  void wav(const std::string& name, double seconds, std::time_t modified) {
    // The cast cuts to whole samples before doubling, so the size is always even: 2 seconds give
    // 16000 samples and 32000 bytes.
    const uint32_t bytes = uint32_t(seconds * 8000) * 2;
    std::ofstream out(in(name), std::ios::binary);
    // Writes the number as it lies in memory, which matches WAV's little-endian fields only on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size counts what follows this field: 36 more header bytes and the samples, 32036
    // for 2 seconds. The whole file is 44 bytes longer than its samples.
    u32(36 + bytes);
    out << "WAVEfmt ";
    // The format chunk is 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a second,
    // 2 bytes a frame, 16 bits a sample.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out << "data";
    u32(bytes);
    out << std::string(bytes, '\0');
    // Closed before the time is set, because a later flush of buffered bytes would change the
    // modification time again.
    out.close();
    modifiedAt(name, modified);
  }
  // A recording made by an independent encoder.
  void encoded(const std::string& name, int seconds, std::time_t modified) {
    // ffmpeg picks the container and codec from the suffix of the name, so one helper makes both
    // MP3 and M4A.
    kavro::test::ChildProcess ffmpeg({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=" + std::to_string(seconds), "-ac", "1",
                                      in(name).string()});
    ASSERT_TRUE(ffmpeg.started());
    ASSERT_EQ(ffmpeg.wait(), 0) << name;
    modifiedAt(name, modified);
  }
  void text(const std::string& name, const std::string& content, std::time_t modified) {
    // The temporary stream closes at the end of this statement, so the time set next stays.
    std::ofstream(in(name)) << content;
    modifiedAt(name, modified);
  }
  std::vector<Texts> rows() {
    std::vector<Texts> all;
    recListCtrl& list = *frame->recordingsList();
    for (int row = 0; row < list.GetItemCount(); ++row) all.push_back(list.rowTexts(row));
    return all;
  }
  void rescan() {
    frame->startTraversing(folder());
    pump();
  }
  // Gives the control a made-up event directly, without a pointer. The row travels in the event's
  // item index, which need not name an existing row.
  void listEvent(wxEventType type, int row) {
    recListCtrl& list = *frame->recordingsList();
    wxListEvent event(type, kListId);
    event.m_itemIndex = row;
    event.SetEventObject(&list);
    list.GetEventHandler()->ProcessEvent(event);
    pump();
  }
  void activate(int row) { listEvent(wxEVT_LIST_ITEM_ACTIVATED, row); }
  // The row selected and deleted from its menu, the question answered with OK.
  void deleteRow(int row) {
    // The delete command carries no row, so the selection has to come first. The answer is also
    // set beforehand, because the question comes up while the command is handled.
    listEvent(wxEVT_LIST_ITEM_SELECTED, row);
    answer = recButton::OK;
    wxCommandEvent remove(wxEVT_MENU, recListCtrl::kDeleteCommandId);
    frame->recordingsList()->GetEventHandler()->ProcessEvent(remove);
    pump();
  }
};

// Eleven files are made and six are listed. Their times follow neither name nor type, so only
// sorting by time gives the expected order.
TEST_F(recListCtrlTest, TheFolderIsListedNewestFirstWithTheCorruptFileToldOnce) {
  start();
  wav("a.wav", 2, kDay + 10 * 3600);
  wav("b.wav", 3, kDay + 11 * 3600);
  wav("c.wav", 5, kDay + 12 * 3600);
  encoded("talk.mp3", 4, kDay + 14 * 3600);
  // At 11:30 it falls between b.wav and c.wav, so encoded files and WAVs have to be sorted
  // together.
  encoded("music.m4a", 6, kDay + 11 * 3600 + 1800);
  wav("x.WAV", 1, kDay + 9 * 3600);
  wav("x.Wav", 1, kDay + 13 * 3600);    // suffixes are told apart by case
  wav(".hidden.wav", 1, kDay + 13 * 3600);
  text("notes.txt", "hello", kDay + 13 * 3600);
  text("corrupt.wav", "not a recording", kDay + 8 * 3600);
  fs::create_directories(home / "elsewhere");
  std::ofstream(home / "elsewhere" / "linked.wav") << "x";
  fs::create_symlink(home / "elsewhere" / "linked.wav", in("linked.wav"));  // only the folder's own files

  rescan();
  // The size of an encoded file depends on the encoder, so it is read from the disk. WAV sizes are
  // fixed: 5 seconds are 80044 bytes, which is 0.076 and shows as 0.08 MB.
  auto megabytes = [&](const std::string& name) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", double(fs::file_size(in(name))) / 1024 / 1024);
    return std::string(text);
  };
  const std::vector<Texts> expected{{"talk.mp3", "00:00:04", "01/05/2026", megabytes("talk.mp3")},
                                    {"c.wav", "00:00:05", "01/05/2026", "0.08 MB"},
                                    {"music.m4a", "00:00:06", "01/05/2026", megabytes("music.m4a")},
                                    {"b.wav", "00:00:03", "01/05/2026", "0.05 MB"},
                                    {"a.wav", "00:00:02", "01/05/2026", "0.03 MB"},
                                    {"x.WAV", "00:00:01", "01/05/2026", "0.02 MB"}};
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(messages, Texts{"corrupt.wav unsupported file format or file corrupted"});
  recListCtrl& list = *frame->recordingsList();
  // After a scan the newest recording is the current one: it has the bell and the selection
  // without a click.
  EXPECT_TRUE(list.hasBell(0));
  EXPECT_FALSE(list.hasBell(1));
  EXPECT_EQ(list.getCurrentActivated(), "talk.mp3");
  EXPECT_EQ(list.GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
  // Rows 0 and 2 share a background that row 1 lacks, so the stripes alternate from the top.
  EXPECT_EQ(list.GetItemBackgroundColour(0), wxColour(207, 226, 248));
  EXPECT_EQ(list.GetItemBackgroundColour(2), wxColour(207, 226, 248));
  EXPECT_NE(list.GetItemBackgroundColour(1), wxColour(207, 226, 248));
  EXPECT_TRUE(hasContent(screenshot(*frame, "recorder-recordings-list")));

  // Later scans leave the corrupt file out silently.
  messages.clear();
  rescan();
  EXPECT_EQ(rows().size(), 6u);
  EXPECT_TRUE(messages.empty());

  // A double click on the M4A row plays it, and the display names it.
  activate(2);
  EXPECT_EQ(frame->controller().state(), Playing);
  ASSERT_TRUE(core().mainPlayer.getReader());
  EXPECT_EQ(core().mainPlayer.getReader()->getFileName(), folder() + "/music.m4a");
  runFor(1.2);
  EXPECT_EQ(frame->display()->getSlotText(1), "AAC");
  EXPECT_EQ(frame->display()->getSlotText(5), "Playing");
  // After 1.2 seconds the display shows whole seconds elapsed.
  EXPECT_EQ(frame->display()->getSlotText(6), "00:00:01");
  clickButton(kStopButtonId);
  EXPECT_EQ(frame->controller().state(), Idle);
}

// Ordering by the shown date would fail here: its text starts with the month, so December's 12
// would come above January's 01.
TEST_F(recListCtrlTest, TheOrderIsTheWholeModificationTime) {
  start();
  // Across a new year, and within one second.
  wav("december.wav", 1, kDay - 5 * 86400 - 3600);  // 31 December 2025, 23:00
  wav("january.wav", 1, kDay - 4 * 86400 + 3600);   // 1 January 2026, 01:00
  // Both files get the same second and differ only in nanoseconds, 100 against 900, so comparing
  // whole seconds could not tell them apart.
  wav("early.wav", 1, kDay);
  modifiedAt("early.wav", kDay, 100);
  wav("late.wav", 1, kDay);
  modifiedAt("late.wav", kDay, 900);
  rescan();
  std::vector<std::string> names;
  for (const Texts& row : rows()) names.push_back(row[0]);
  EXPECT_EQ(names, (Texts{"late.wav", "early.wav", "january.wav", "december.wav"}));
}

// 3725 seconds are 3600 + 120 + 5, and 1572864 bytes are 1.5 times 1024 times 1024. The date is
// taken at 23:59:59 UTC and still has to read as the same day.
TEST_F(recListCtrlTest, TheTextsOfTheColumns) {
  EXPECT_EQ(recListCtrl::durationText(3725), "01:02:05");
  EXPECT_EQ(recListCtrl::durationText(0), "00:00:00");
  EXPECT_EQ(recListCtrl::sizeText(1572864), "1.50 MB");
  EXPECT_EQ(recListCtrl::dateText(kDay + 86399), "01/05/2026");
}

TEST_F(recListCtrlTest, ADoubleClickMakesARowCurrentAndPlaysIt) {
  start();
  wav("older.wav", 2, kDay + 3600);
  wav("newer.wav", 3, kDay + 7200);
  rescan();
  // Takes away the replies so far, so that the check at the end sees only what playing sends.
  takeReplies();
  // Row 1 is older.wav. No selection event comes first, so activation alone has to move the bell,
  // the current row and the selection.
  activate(1);
  recListCtrl& list = *frame->recordingsList();
  EXPECT_FALSE(list.hasBell(0));
  EXPECT_TRUE(list.hasBell(1));
  EXPECT_EQ(list.getCurrentRow(), 1);
  EXPECT_EQ(list.getSelectedRow(), 1);
  EXPECT_EQ(frame->controller().state(), Playing);
  ASSERT_TRUE(core().mainPlayer.getReader());
  EXPECT_EQ(core().mainPlayer.getReader()->getFileName(), folder() + "/older.wav");
  EXPECT_EQ(takeReplies(), Texts{"STATUS PLAYING"});
}

// Deleting the recording that plays stops its playback first; deleting another one leaves it
// playing.
TEST_F(recListCtrlTest, DeletingTheRecordingThatPlaysStopsItsPlaybackFirst) {
  start();
  wav("older.wav", 3, kDay + 3600);
  wav("newer.wav", 3, kDay + 7200);
  rescan();
  activate(1);
  ASSERT_EQ(frame->controller().state(), Playing);
  deleteRow(0);
  EXPECT_FALSE(fs::exists(in("newer.wav")));
  EXPECT_EQ(frame->controller().state(), Playing);
  // The playing file has moved up from row 1 to row 0; the second deletion relies on that.
  ASSERT_EQ(frame->recordingsList()->rowTexts(0).at(0), "older.wav");
  takeReplies();
  deleteRow(0);
  EXPECT_FALSE(fs::exists(in("older.wav")));
  EXPECT_EQ(frame->controller().state(), Idle);
  EXPECT_EQ(takeReplies(), Texts{"STATUS IDLE"});
}

// The bell of the current row is drawn whole in its column, in both languages.
TEST_F(recListCtrlTest, TheBellIsDrawnWhole) {
  // The bell's own colour: its pixels in the picture and on the screen.
  auto bellPixels = [](const wxImage& image, const wxRect& area) {
    // Counts the amber pixels of an area, which must lie inside the image.
    int count = 0;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
      for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
        // Pixels less than half opaque are skipped, since on the screen they mix with the
        // background and lose the bell's colour.
        if (image.HasAlpha() && image.GetAlpha(x, y) < 128) continue;
        const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
        // The comparison adds 1 or 0. The striped row's background (207, 226, 248) does not count:
        // its green and blue are too high.
        count += r >= 192 && g >= 128 && g < 208 && b < 96;
      }
    return count;
  };
  const wxImage bell(wxString::FromUTF8(stFindResourceFile("bell", "png")), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(bell.IsOk());
  const int whole = bellPixels(bell, wxRect(bell.GetSize()));
  // Makes sure the colour test really finds the bell; with a count near zero the comparison below
  // would pass on an empty column.
  ASSERT_GT(whole, 50);
  for (const char* language : {"English", "Traditional Chinese"}) {
    SCOPED_TRACE(language);
    start(language);
    wav("call.wav", 1, kDay);
    rescan();
    recListCtrl& list = *frame->recordingsList();
    ASSERT_TRUE(list.hasBell(0));
    const wxImage picture = screenshot(*frame, std::string("recorder-recordings-bell-") + (language[0] == 'E' ? "en" : "zh"));
    ASSERT_TRUE(picture.IsOk());
    // The list's place is converted to the frame's client coordinates and clipped to the picture,
    // so no pixel outside the image is read.
    const wxRect area = wxRect(frame->ScreenToClient(list.GetScreenPosition()), list.GetSize()).Intersect(wxRect(picture.GetSize()));
    // A tenth may be lost in drawing: of 100 bell pixels at least 90 must be found.
    EXPECT_GE(bellPixels(picture, area), whole * 9 / 10) << "of " << whole;
    // Each language needs a fresh window and fixture. The calls stay paired, because the
    // framework's own TearDown follows the last SetUp here.
    delete frame;
    frame = nullptr;
    TearDown();
    SetUp();
  }
}

// The list's context menu, recorded instead of shown.
class menuList : public recListCtrl {
 public:
  using recListCtrl::recListCtrl;
  // The first item's label of each menu asked for, in order.
  std::vector<wxString> shown;

 protected:
  // A real popup would wait for the user and stop the test.
  void showContextMenu(wxMenu& menu) override { shown.push_back(menu.FindItemByPosition(0)->GetItemLabelText()); }
};

// Works on a list of its own in a separate frame, so that the menu can be recorded; events go to
// that list and not to the main window's.
TEST_F(recListCtrlTest, TheContextMenuFollowsTheSelectionAndDeletesOnlyTheFoldersOwnFiles) {
  start();
  wav("one.wav", 1, kDay + 3600);
  wav("two.wav", 1, kDay + 7200);
  auto* parent = new wxFrame(nullptr, wxID_ANY, "list");
  auto* list = new menuList(parent, kListId, {0, 0}, {520, 210}, core().settings);
  // Newest first, so two.wav is row 0 and selected, and one.wav is row 1.
  list->startTraversing(folder());
  auto listEvent = [&](wxEventType type, int row) {
    wxListEvent event(type, kListId);
    event.m_itemIndex = row;
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
  };
  listEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 1);  // not the selected row: the menu waits for its selection
  EXPECT_TRUE(list->shown.empty());
  // The selection completes the right click that was waiting, and the menu comes now.
  listEvent(wxEVT_LIST_ITEM_SELECTED, 1);
  EXPECT_EQ(list->shown, std::vector<wxString>{"Delete"});
  listEvent(wxEVT_LIST_ITEM_RIGHT_CLICK, 1);  // the selected row: at once
  EXPECT_EQ(list->shown.size(), 2u);

  // Delete asks; Cancel keeps the file, OK removes it and lists the folder again.
  wxCommandEvent remove(wxEVT_MENU, recListCtrl::kDeleteCommandId);
  answer = recButton::Cancel;
  list->GetEventHandler()->ProcessEvent(remove);
  EXPECT_EQ(messages, Texts{"delete one.wav permanently ?"});
  EXPECT_TRUE(fs::exists(in("one.wav")));
  answer = recButton::OK;
  list->GetEventHandler()->ProcessEvent(remove);
  EXPECT_FALSE(fs::exists(in("one.wav")));
  ASSERT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->rowTexts(0).at(0), "two.wav");

  // A row that names anything but a file of the folder deletes nothing.
  fs::create_directories(home / "outside");
  std::ofstream(home / "outside" / "keep.wav") << "x";
  fs::create_symlink(home / "outside" / "keep.wav", in("link.wav"));
  fs::create_directories(in("sub.wav"));
  // The answer is still OK, so only the list's own check of the name keeps these. They are a path
  // out of the folder, a link, a directory and the parent directory.
  for (const char* name : {"../outside/keep.wav", "link.wav", "sub.wav", ".."}) {
    // Column 1 holds the file name that deleting goes by.
    list->SetItem(0, 1, name);
    listEvent(wxEVT_LIST_ITEM_SELECTED, 0);
    list->GetEventHandler()->ProcessEvent(remove);
    EXPECT_TRUE(fs::exists(home / "outside" / "keep.wav")) << name;
  }
  EXPECT_TRUE(fs::is_symlink(in("link.wav")));
  EXPECT_TRUE(fs::is_directory(in("sub.wav")));

  // Deleting the last file leaves an empty list, with nothing to play.
  list->startTraversing(folder());
  ASSERT_EQ(list->GetItemCount(), 1);
  listEvent(wxEVT_LIST_ITEM_SELECTED, 0);
  list->GetEventHandler()->ProcessEvent(remove);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->getCurrentActivated(), "");
  // With the list empty, neither activating a missing row nor deleting may do harm; getting past
  // both lines is the check.
  listEvent(wxEVT_LIST_ITEM_ACTIVATED, 3);  // a row that is not there
  list->GetEventHandler()->ProcessEvent(remove);
  // The list is a child of this frame and goes with it.
  parent->Destroy();
}

TEST_F(recListCtrlTest, InTraditionalChineseTheMenuAndTheQuestionSpeakIt) {
  start("Traditional Chinese");
  text("broken.mp3", "nothing", kDay);
  wav("one.wav", 1, kDay + 3600);
  rescan();
  EXPECT_EQ(messages, Texts{"broken.mp3 不支援的檔案格式或檔案損毀"});
  messages.clear();
  answer = recButton::Cancel;
  wxCommandEvent remove(wxEVT_MENU, recListCtrl::kDeleteCommandId);
  // No selection event is needed: the scan has already selected one.wav, the only readable file.
  frame->recordingsList()->GetEventHandler()->ProcessEvent(remove);
  EXPECT_EQ(messages, Texts{"確定永久刪除 one.wav ?"});
  EXPECT_TRUE(hasContent(screenshot(*frame, "recorder-recordings-list-zh")));
}

}  // namespace
}  // namespace recorder
