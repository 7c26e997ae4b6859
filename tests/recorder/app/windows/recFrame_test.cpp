// The main window on the display: its layout and skin, its half-size mode, dragging, the close
// and minimize boxes, the volume marks, the tray icon, and whole recordings driven by its
// buttons and by the command channel.
#include "recorder/app/recFrame.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/gauge.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "platform/foundation/SystemLog.h"
#include "recorder/app/recLCD.h"
#include "recorder/app/recLabelButton.h"
#include "recorder/app/recListCtrl.h"
#include "recorder/app/recSlider.h"
#include "recorder/app/recStaticText.h"
#include "recorder/app/recTaskBarIcon.h"
#include "recorder/app/recToggleButton.h"
#include "tests/recorder/app/windows/fakeTray.h"
#include "tests/recorder/support/simHost.h"
#include "tests/recorder/support/soundFiles.h"
#include "tests/recorder/support/wavFile.h"
#include "tests/recorder/support/windowFixture.h"
#include "tests/support/screenshot/Desktop.h"
#include "tests/support/screenshot/Screenshot.h"

// Points in a failure's message.
inline void PrintTo(const wxPoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

namespace recorder {
namespace {

using kavro::test::hasContent;
using kavro::test::screenshot;
using test::mouse;
using test::Texts;

class recFrameTest : public test::windowFixture {};

TEST_F(recFrameTest, ControlsSitOnTheSkinWhereTheLayoutPutsThem) {
  start();
  EXPECT_EQ(frame->GetClientSize(), wxSize(526, 416));
  struct place {
    int id;
    wxPoint position;
    wxSize size;
  };
  const place places[] = {
      {kCloseBoxId, {5, 3}, {16, 16}},         {kMinimizeBoxId, {25, 3}, {16, 16}},
      {kPlayVolumemarkId, {5, 30}, {20, 16}},  {kPlayVolumeBarId, {30, 30}, {145, 16}},
      {kRecordVolumemarkId, {5, 50}, {20, 16}}, {kRecordVolumeBarId, {30, 50}, {145, 16}},
      {kAgcToggleId, {5, 70}, {20, 20}},       {kAgcLabelId, {30, 75}, {150, 30}},
      {kPhonetestToggleId, {5, 90}, {20, 20}}, {kPhonetestLabelId, {30, 95}, {150, 30}},
      {kDisplayId, {183, 3}, {340, 105}},      {kTimeBarId, {190, 112}, {330, 16}},
      {kGaugeId, {190, 112}, {330, 16}},       {kLogoButtonId, {5, 110}, {170, 60}},
      {kStopButtonId, {190, 130}, {40, 40}},   {kPauseButtonId, {235, 130}, {40, 40}},
      {kRecordButtonId, {280, 130}, {40, 40}}, {kPlayButtonId, {325, 130}, {40, 40}},
      {kRepeatButtonId, {370, 130}, {40, 40}}, {kFolderButtonId, {5, 175}, {380, 22}},
      {kSettingButtonId, {390, 175}, {85, 22}}, {kListHideButtonId, {480, 175}, {40, 22}},
      {kListId, {3, 200}, {520, 210}},
  };
  for (const place& p : places) {
    wxWindow* w = frame->FindWindow(p.id);
    ASSERT_TRUE(w) << p.id;
    EXPECT_EQ(w->GetPosition(), p.position) << p.id;
    EXPECT_EQ(w->GetSize(), p.size) << p.id;
  }
  // Idle: the time bar shows, disabled; record and play up, the rest of the transport disabled.
  EXPECT_TRUE(control<recSlider>(kTimeBarId).IsShown());
  EXPECT_FALSE(control<wxGauge>(kGaugeId).IsShown());
  EXPECT_EQ(control<recSlider>(kTimeBarId).getCurrentState(), kSliderDisabled);
  EXPECT_EQ(control<recLabelButton>(kRecordButtonId).getCurrentState(), kStateUp);
  EXPECT_EQ(control<recLabelButton>(kStopButtonId).getCurrentState(), kStateDisabled);
  EXPECT_EQ(control<recLabelButton>(kRepeatButtonId).getText(), "3");
  EXPECT_EQ(control<recLabelButton>(kFolderButtonId).getText(), wxString::FromUTF8(folder()));
  EXPECT_EQ(control<recLabelButton>(kSettingButtonId).getText(), "setting");
  EXPECT_EQ(control<recStaticText>(kAgcLabelId).getText(), "Mic Auto Adjust");
  EXPECT_EQ(frame->display()->getSlotText(5), "Ready");
  EXPECT_EQ(frame->display()->getSlotText(6), "00:00:00");
  EXPECT_TRUE(hasContent(screenshot(*frame, "recorder-main-window")));
}

// The window through a whole dual recording: once by its buttons (a control application being
// present), once by the channel's commands. Both give the same states, the same replies and two
// recordings of the same kind.
TEST_F(recFrameTest, ARecordingByTheButtonsAndOneByTheChannelGoTheSameWay) {
  host->setInputSignal(*host->deviceByName(kVirtualMicName), test::sine(440, 0.3));
  host->setInputSignal(*host->deviceByName(kVirtualSpeakerName), test::sine(1000, 0.3));
  start();
  recController& controller = frame->controller();
  recCommandChannel& channel = frame->commandChannel();
  takeReplies();

  struct step {
    std::function<void()> act;
    int32_t state;
  };
  const auto buttons = std::vector<step>{{[&] { channel.onCommand("PONG"); clickButton(kRecordButtonId); }, DualRecording},
                                         {[&] { clickButton(kPauseButtonId); }, DualRecordingPaused},
                                         {[&] { clickButton(kRecordButtonId); }, DualRecording},
                                         {[&] { clickButton(kStopButtonId); }, Idle}};
  const auto commands = std::vector<step>{{[&] { channel.onCommand("SET STATUS RECORD"); pump(); }, DualRecording},
                                          {[&] { channel.onCommand("SET STATUS PAUSE"); pump(); }, DualRecordingPaused},
                                          {[&] { channel.onCommand("SET STATUS RESUME"); pump(); }, DualRecording},
                                          {[&] { channel.onCommand("SET STATUS STOP"); pump(); }, Idle}};
  std::vector<Texts> replies;
  for (const auto& road : {buttons, commands}) {
    for (const step& s : road) {
      s.act();
      EXPECT_EQ(controller.state(), s.state);
      if (s.state == DualRecording) {
        EXPECT_EQ(control<recLabelButton>(kRecordButtonId).getCurrentState(), kStateDisabled);
        EXPECT_TRUE(control<wxGauge>(kGaugeId).IsShown());
        EXPECT_FALSE(control<recSlider>(kTimeBarId).IsShown());
      }
      runFor(1.2);
    }
    replies.push_back(takeReplies());
  }
  const Texts expected{"STATUS RECORDING", "STATUS RECORDING_PAUSE", "STATUS RECORDING", "STATUS IDLE"};
  EXPECT_EQ(replies[0], expected);
  EXPECT_EQ(replies[1], expected);
  EXPECT_TRUE(messages.empty()) << messages[0];

  // Two recordings, newest first in the list with the bell on it, of the same length and kind.
  recListCtrl& list = *frame->recordingsList();
  ASSERT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.rowTexts(0).at(0), "20260105_0002.WAV");
  EXPECT_EQ(list.rowTexts(1).at(0), "20260105_0001.WAV");
  EXPECT_TRUE(list.hasBell(0));
  const std::string byButtons = folder() + "/20260105_0001.WAV", byCommands = folder() + "/20260105_0002.WAV";
  auto stream = test::ffprobeStream(byButtons);
  EXPECT_EQ(stream["codec_name"] + " " + stream["channels"] + " " + stream["sample_rate"], "pcm_s16le 2 44100");
  stream.erase("duration");
  auto other = test::ffprobeStream(byCommands);
  other.erase("duration");
  EXPECT_EQ(stream, other);
  EXPECT_NEAR(test::ffprobeSeconds(byButtons), test::ffprobeSeconds(byCommands), 0.1);
  for (const char* name : {"20260105_0001.WAV", "20260105_0002.WAV"}) {
    const test::wavFile wav = test::wavFile::read(folder() + "/" + name);
    EXPECT_EQ(wav.channels(), 2);
    EXPECT_EQ(wav.sampleRate(), 44100u);
    EXPECT_NEAR(wav.frames() / 44100.0, 2.4, 0.1) << name;
    const std::vector<double> right = wav.channel(1);
    const std::vector<double> second(right.begin() + 4410, right.begin() + 4410 + 44100);
    EXPECT_NEAR(test::goertzelPower(second, 440, 44100), 0.3 * 0.3 / 2, 0.01) << name;
    EXPECT_NEAR(test::goertzelPower(second, 1000, 44100), 0.3 * 0.3 / 2, 0.01) << name;
  }
}

TEST_F(recFrameTest, TheDisplayShowsTheRecordingAndIsKeptAsAPicture) {
  start();
  clickButton(kRecordButtonId);
  runFor(2.5);
  recLCD& lcd = *frame->display();
  EXPECT_EQ(lcd.getSlotText(1), "WAV");
  EXPECT_EQ(lcd.getSlotText(2), "44.1K");
  EXPECT_EQ(lcd.getSlotText(3), "N/A");
  EXPECT_EQ(lcd.getSlotText(4), "Stereo");
  EXPECT_EQ(lcd.getSlotText(5), "Recording");
  EXPECT_EQ(lcd.getSlotText(6), "00:00:02");
  EXPECT_TRUE(hasContent(screenshot(*frame, "recorder-main-window-recording")));
  clickButton(kStopButtonId);
}

TEST_F(recFrameTest, InTraditionalChineseTheTextsAndLabelPlacesFollowTheLanguage) {
  start("Traditional Chinese");
  EXPECT_EQ(control<recStaticText>(kAgcLabelId).getText(), wxString::FromUTF8("麥克風自動調整"));
  EXPECT_EQ(control<recStaticText>(kAgcLabelId).GetPosition(), wxPoint(30, 72));
  EXPECT_EQ(control<recStaticText>(kPhonetestLabelId).getText(), wxString::FromUTF8("麥克風測試"));
  EXPECT_EQ(control<recStaticText>(kPhonetestLabelId).GetPosition(), wxPoint(30, 92));
  EXPECT_EQ(control<recLabelButton>(kSettingButtonId).getText(), wxString::FromUTF8("設定"));
  EXPECT_EQ(control<recLabelButton>(kSettingButtonId).getTextPosition(), wxPoint(30, 4));
  wxListItem header;
  header.SetMask(wxLIST_MASK_TEXT);
  frame->recordingsList()->GetColumn(1, header);
  EXPECT_EQ(header.GetText(), wxString::FromUTF8("檔案名稱"));
  EXPECT_TRUE(hasContent(screenshot(*frame, "recorder-main-window-zh")));
}

TEST_F(recFrameTest, TheListHideButtonFoldsTheWindowToItsUpperHalfAndBack) {
  start();
  clickButton(kListHideButtonId);
  EXPECT_TRUE(frame->isHalfSize());
  EXPECT_EQ(frame->GetClientSize(), wxSize(526, 208));
  EXPECT_FALSE(frame->recordingsList()->IsShown());
  EXPECT_TRUE(hasContent(screenshot(*frame, "recorder-main-window-half")));
  clickButton(kListHideButtonId);
  EXPECT_FALSE(frame->isHalfSize());
  EXPECT_EQ(frame->GetClientSize(), wxSize(526, 416));
  EXPECT_TRUE(frame->recordingsList()->IsShown());
}

// The pointer pressed on the display or a label and moved drags the window along; once released,
// moving it moves nothing.
TEST_F(recFrameTest, PressingOnTheDisplayOrALabelAndDraggingMovesTheWindow) {
  start();
  ASSERT_TRUE(kavro::test::shownInItsFrame(*frame));  // placed by the window manager first
  wxUIActionSimulator pointer;
  for (const int id : {int(kDisplayId), int(kAgcLabelId)}) {
    wxWindow& grip = *frame->FindWindow(id);
    const wxPoint before = frame->GetPosition();
    ASSERT_TRUE(kavro::test::movePointerTo(grip, {10, 10})) << id;
    const wxPoint pressed = wxGetMousePosition();
    ASSERT_TRUE(pointer.MouseDown());
    ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return frame->isDragging(); })) << id;
    ASSERT_TRUE(pointer.MouseMove(pressed + wxPoint(40, 25)));
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return frame->GetPosition() == before + wxPoint(40, 25); }))
        << id << " " << frame->GetPosition().x << "," << frame->GetPosition().y;
    ASSERT_TRUE(pointer.MouseUp());
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return !frame->isDragging(); })) << id;
    ASSERT_TRUE(kavro::test::movePointerTo(*frame, frame->ScreenToClient(pressed + wxPoint(90, 90))));
    EXPECT_EQ(frame->GetPosition(), before + wxPoint(40, 25)) << id;
  }
}

// Where the window is on the screen, as the display has it.
wxPoint onScreen(wxWindow& window) {
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(window.GetHandle()), &x, &y);
  return {x, y};
}

// Folded and unfolded with the List hide button, the window still quits on Ctrl+Q typed on the
// keyboard (with no tray it is the only way to quit), and a drag moves it exactly as far as the
// pointer goes, also after a message box was shown (as the first start's tray notice is).
TEST_F(recFrameTest, AfterFoldingTheListCtrlQStillQuitsAndADragFollowsThePointer) {
  start();
  ASSERT_TRUE(kavro::test::shownInItsFrame(*frame));
  {
    auto* box = new wxDialog(frame, wxID_ANY, "Message", wxDefaultPosition, wxSize(300, 100));
    ASSERT_TRUE(kavro::test::shownInItsFrame(*box));
    box->Destroy();
    pump();
  }
  int quits = 0;
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++quits; }, wxID_EXIT);  // taken before the application quits
  wxUIActionSimulator input;
  auto typeCtrlQ = [&] {
    const int before = quits;
    EXPECT_TRUE(input.Char('q', wxMOD_CONTROL));
    return kavro::test::letTheToolkitRunUntil([&] { return quits > before; });
  };
  auto dragBy = [&](wxPoint by) {
    const wxPoint before = onScreen(*frame);
    EXPECT_TRUE(kavro::test::movePointerTo(*frame->display(), {10, 10}));
    const wxPoint pressed = wxGetMousePosition();
    EXPECT_TRUE(input.MouseDown());
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return frame->isDragging(); }));
    EXPECT_TRUE(input.MouseMove(pressed + by));
    kavro::test::letTheToolkitRunUntil([&] { return onScreen(*frame) == before + by; });
    EXPECT_TRUE(input.MouseUp());
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return !frame->isDragging(); }));
    return onScreen(*frame) - before;
  };
  clickButton(kListHideButtonId);
  ASSERT_TRUE(frame->isHalfSize());
  EXPECT_TRUE(typeCtrlQ()) << "folded";
  clickButton(kListHideButtonId);
  ASSERT_FALSE(frame->isHalfSize());
  EXPECT_TRUE(typeCtrlQ()) << "unfolded";
  for (const wxPoint by : {wxPoint(40, 25), wxPoint(-20, 15)}) EXPECT_EQ(dragBy(by), by);
}

TEST_F(recFrameTest, TheCloseAndMinimizeBoxesFollowTheWindowsActivation) {
  start();
  for (const bool active : {false, true}) {
    wxActivateEvent event(wxEVT_ACTIVATE, active);
    frame->GetEventHandler()->ProcessEvent(event);
    for (const int id : {int(kCloseBoxId), int(kMinimizeBoxId)}) {
      EXPECT_EQ(control<recLabelButton>(id).getCurrentState(), active ? kStateUp : kStateDisabled);
      EXPECT_EQ(control<recLabelButton>(id).IsEnabled(), active);
    }
  }
}

TEST_F(recFrameTest, TheCloseBoxHidesAndTheChannelGoesOn) {
  start();
  clickButton(kRecordButtonId);
  answer = recButton::Cancel;
  clickBox(kCloseBoxId);
  EXPECT_EQ(messages, Texts{"Stop recording?"});
  EXPECT_EQ(frame->controller().state(), Recording);
  answer = recButton::OK;
  clickBox(kCloseBoxId);
  EXPECT_EQ(frame->controller().state(), Idle);
  EXPECT_EQ(frame->recordingsList()->GetItemCount(), 1);
  EXPECT_TRUE(frame->IsShown()) << "without a tray the window is minimized, not hidden";
  ASSERT_EQ(started.size(), 1u);  // the applet that hides the application
  EXPECT_EQ(started[0].at(0), "osascript");
  EXPECT_NE(started[0].at(1).find("hide.app/"), std::string::npos);
  sent.clear();
  runFor(2.5);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "PING"), 2);
}

// "FOCUS" brings the window to the front and asks for the user's attention for a few seconds, on
// a toolkit timer that holds the window; a window that goes meanwhile (the program quits) leaves
// no such timer behind to reach it once it is gone.
TEST_F(recFrameTest, AWindowThatGoesWhileAskingForAttentionLeavesNoTimerForItBehind) {
  start();
  wxFrame other(nullptr, wxID_ANY, "other");
  ASSERT_TRUE(kavro::test::shownInItsFrame(other));
  // The user works in another window when "FOCUS" comes. The window manager may hand the recorder's
  // window the focus before it asks for attention (then it need not ask): again until it asks.
  int timer = -2;
  for (int attempt = 0; attempt < 20 && timer < 0; ++attempt) {
    ASSERT_TRUE(kavro::test::click(other));
    ASSERT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return other.IsActive() && !frame->IsActive(); }));
    frame->commandChannel().onCommand("FOCUS");
    timer = frame->m_urgency_hint;
  }
  ASSERT_GT(timer, 0) << "the attention request runs out on a timer";
  delete frame;
  frame = nullptr;
  if (g_main_context_find_source_by_id(nullptr, guint(timer))) {
    ADD_FAILURE() << "the attention timer outlives the window";
    g_source_remove(guint(timer));  // it would reach the deleted window in a later test
  }
}

TEST_F(recFrameTest, ThePlayVolumeMarkMutesTheOutputAndTheRecordMarkOnlyShows) {
  start();
  const auto output = *host->deviceByUID("BuiltInOutput");
  clickButton(kPlayVolumemarkId);
  EXPECT_EQ(control<recToggleButton>(kPlayVolumemarkId).getCurrentState(), kStateDown);
  EXPECT_TRUE(*host->mute(output, false, 1));
  EXPECT_EQ(control<recSlider>(kPlayVolumeBarId).getCurrentState(), kSliderDisabled);
  clickButton(kPlayVolumemarkId);
  EXPECT_FALSE(*host->mute(output, false, 1));
  EXPECT_EQ(control<recSlider>(kPlayVolumeBarId).getCurrentState(), kSliderEnabled);

  clickButton(kRecordVolumemarkId);
  EXPECT_EQ(control<recToggleButton>(kRecordVolumemarkId).getCurrentState(), kStateUp);
}

// The box is shown to a user once, at the first start without a tray; the log says it at every
// start.
TEST_F(recFrameTest, WithoutATrayTheRecorderSaysSoOnceAndKeepsATaskBarEntry) {
  const std::string notice = "This desktop has no tray for the tovaCAP icon. tovaCAP goes on without it.";
  Texts log;  // the lines without the program's name
  const auto previous = foundation::setSystemLogHook([&](const std::string& line) {
    log.push_back(line.substr(line.find(": ") == std::string::npos ? 0 : line.find(": ") + 2));
  });
  start();
  ASSERT_FALSE(frame->taskBarIcon()->isInstalled());  // the test display has no tray
  EXPECT_EQ(trayNotices, Texts{notice});
  EXPECT_EQ(log, Texts{notice});
  EXPECT_FALSE(frame->HasFlag(wxFRAME_NO_TASKBAR));
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(frame->GetHandle())));
  runFor(3);
  EXPECT_TRUE(messages.empty());

  // The next start of the window.
  delete frame;
  frame = new recFrame(core(), "TovaCAP Recorder");
  app->mainFrame = frame;
  pump();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(log, (Texts{notice, notice}));
  EXPECT_FALSE(frame->HasFlag(wxFRAME_NO_TASKBAR));
  foundation::setSystemLogHook(previous);
}

TEST_F(recFrameTest, WithATrayTheIconCarriesTheHelpMenuAndBringsTheWindowBack) {
  holdTheDisplayAlone();  // no other test's window may see this tray
  test::fakeTray tray;
  start();
  recTaskBarIcon& icon = *frame->taskBarIcon();
  ASSERT_TRUE(icon.isInstalled());
  EXPECT_TRUE(trayNotices.empty());
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(frame->GetHandle())));
  std::unique_ptr<wxMenu> menu(icon.makeMenu());
  ASSERT_EQ(menu->GetMenuItemCount(), 4u);  // with a separator before Quit
  EXPECT_EQ(menu->FindItem(wxID_ABOUT)->GetItemLabelText(), "About tovaCAP");
  EXPECT_EQ(menu->FindItem(wxID_HELP)->GetItemLabelText(), "KAVRO on the Web");
  EXPECT_EQ(menu->FindItemByPosition(3)->GetId(), wxID_EXIT);
  EXPECT_EQ(menu->FindItem(wxID_EXIT)->GetItemLabelText(), "Quit tovaCAP");
  // Quit is the window's quit command (the process tests see the recorder quit on it); here the
  // test takes the command before the application would quit.
  int quits = 0;
  frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++quits; }, wxID_EXIT);
  wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
  icon.ProcessEvent(quit);
  EXPECT_EQ(quits, 1);
  wxCommandEvent help(wxEVT_MENU, wxID_HELP);
  icon.ProcessEvent(help);
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.back(), (std::vector<std::string>{"xdg-open", "https://www.kavro.example/en/"}));

  // The close box hides the window; a click on the icon brings it back.
  clickBox(kCloseBoxId);
  EXPECT_FALSE(frame->IsShown());
  wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DOWN, &icon);
  icon.ProcessEvent(click);
  EXPECT_TRUE(frame->IsShown());
}

}  // namespace
}  // namespace recorder
