// The settings dialog from its XRC description: how it shows the settings, its presets, the
// custom name check, what OK hands back, the device lock while a control application is
// present, a damaged description, and its whole road through the main window into the
// settings file and the next recording.
#include "recorder/app/recSetDlg.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/foundation/Paths.h"
#include "recorder/app/recLabelButton.h"
#include "recorder/app/recListCtrl.h"
#include "recorder/app/recStaticText.h"
#include "tests/recorder/support/simHost.h"
#include "tests/recorder/support/soundFiles.h"
#include "tests/recorder/support/windowFixture.h"
#include "tests/support/screenshot/Desktop.h"
#include "tests/support/screenshot/Screenshot.h"

namespace recorder {
namespace {

using kavro::test::hasContent;
using kavro::test::screenshot;
using test::Texts;

class recSetDlgTest : public test::windowFixture {
 protected:
  void TearDown() override {
    if (dialog) dialog->Destroy();
    windowFixture::TearDown();
  }
  recSetDlg& open() {
    dialog = new recSetDlg(frame, core(), 10000, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    EXPECT_TRUE(dialog->isLoaded());
    return *dialog;
  }
  template <typename T>
  T& find(const char* name) {
    T* w = dynamic_cast<T*>(dialog->FindWindow(wxXmlResource::GetXRCID(name)));
    if (!w) throw std::runtime_error(name);
    return *w;
  }
  // A selection made by the user: the control changes and tells the dialog.
  void choose(const char* name, int item) {
    wxControlWithItems& c = find<wxControlWithItems>(name);
    c.SetSelection(item);
    wxCommandEvent e(wxEVT_CHOICE, c.GetId());
    e.SetInt(item);
    e.SetEventObject(&c);
    c.GetEventHandler()->ProcessEvent(e);
  }
  void chooseFileType(int item) {
    wxRadioBox& box = find<wxRadioBox>("ID_FILETYPE_STATICBOX");
    box.SetSelection(item);
    wxCommandEvent e(wxEVT_RADIOBOX, box.GetId());
    e.SetInt(item);
    e.SetEventObject(&box);
    box.GetEventHandler()->ProcessEvent(e);
  }
  bool formatControlsShown() {
    bool shown = true;
    for (const char* name : {"ID_NUMCHANNELS_COMBOBOX", "ID_NUMCHANNELS_STATICTEXT", "ID_SAMPLERATE_COMBOBOX",
                             "ID_SAMPLERATE_STATICTEXT", "ID_BITRATE_COMBOBOX", "ID_BITRATE_STATICTEXT",
                             "ID_BITSPERSAMPLE_COMBOBOX", "ID_BITSPERSAMPLE_STATICTEXT"})
      shown = shown && find<wxWindow>(name).IsShown();
    return shown;
  }
  int selection(const char* name) {
    auto* items = dynamic_cast<wxItemContainerImmutable*>(dialog->FindWindow(wxXmlResource::GetXRCID(name)));
    if (!items) throw std::runtime_error(name);
    return items->GetSelection();
  }
  std::string comment() { return find<wxStaticText>("ID_AUDIOQUALITYCOMMENT_STATICTEXT").GetLabel().utf8_string(); }

  recSetDlg* dialog = nullptr;
};

TEST_F(recSetDlgTest, TheControlsShowTheStoredSettings) {
  start();
  recSettings& s = core().settings;
  s.fileType = "MP3";
  s.channels = 1;
  s.sampleRate = 22050;
  s.bitrate = 320;
  s.bitsPerSample = 8;
  s.audioQuality = 2;
  s.useTimestampName = 0;
  s.customFileName = "call";
  s.repeatSeconds = 10;
  open();
  // MP3 is chosen on its hidden item: bit rate usable, bits per sample not.
  EXPECT_EQ(selection("ID_FILETYPE_STATICBOX"), 2);
  EXPECT_FALSE(find<wxRadioBox>("ID_FILETYPE_STATICBOX").IsItemShown(2));
  EXPECT_TRUE(find<wxChoice>("ID_BITRATE_COMBOBOX").IsEnabled());
  EXPECT_FALSE(find<wxChoice>("ID_BITSPERSAMPLE_COMBOBOX").IsEnabled());
  EXPECT_EQ(selection("ID_NUMCHANNELS_COMBOBOX"), 0);
  EXPECT_EQ(selection("ID_SAMPLERATE_COMBOBOX"), 1);
  EXPECT_EQ(selection("ID_BITRATE_COMBOBOX"), 2);
  EXPECT_EQ(selection("ID_BITSPERSAMPLE_COMBOBOX"), 0);
  EXPECT_TRUE(formatControlsShown()) << "custom quality";
  EXPECT_TRUE(find<wxRadioButton>("ID_CUSTOMFILENAME_RADIOBUTTON").GetValue());
  EXPECT_EQ(find<wxTextCtrl>("ID_CUSTOMFILENAME_TEXTCTRL").GetValue(), "call");
  EXPECT_TRUE(find<wxRadioButton>("ID_REPEAT10SECS").GetValue());
  EXPECT_EQ(find<wxChoice>("ID_RECORDDEVICE_COMBOBOX").GetStringSelection(), "Built-in Microphone");
  EXPECT_EQ(find<wxChoice>("ID_PLAYDEVICE_COMBOBOX").GetStringSelection(), "Built-in Output");
  EXPECT_EQ(find<wxNotebook>("ID_NOTEBOOK1").GetPageCount(), 3u) << "the language page is taken out";
  EXPECT_TRUE(hasContent(screenshot(*dialog, "recorder-settings-format")));
  find<wxNotebook>("ID_NOTEBOOK1").SetSelection(1);
  EXPECT_TRUE(hasContent(screenshot(*dialog, "recorder-settings-file")));
  dialog->FocusToAbout();
  EXPECT_EQ(find<wxNotebook>("ID_NOTEBOOK1").GetSelection(), 2);
  EXPECT_TRUE(hasContent(screenshot(*dialog, "recorder-settings-about")));
}

TEST_F(recSetDlgTest, PresetsChooseTheirFormatAndDescribeIt) {
  start();
  struct preset {
    int type, quality;
    std::string comment;
    int channels, rate, bits, bitrate;  // -1: not chosen by the preset
  };
  const preset presets[] = {
      {0, 0, "\nRecording Format:8.0kHZ, mono.\n\nSuitable for general speaking.\n\n", 0, 0, 1, -1},
      {1, 0, "\nRecording Format:8.0kHZ, mono.\n\nSuitable for general speaking.\n\n", 0, 0, -1, 0},
      {2, 0, "\nRecording Format:8.0kHZ, 128kbps, mono.\n\nSuitable for general speaking.\n\n", 0, 0, -1, 0},
      {0, 1, "\nRecording Format:44.1kHZ, stereo.\n\nSuitable for music recording.\n\n", 1, 2, 1, -1},
      {1, 1, "\nRecording Format:44.1kHZ, stereo.\n\nSuitable for music recording.\n\n", 1, 2, -1, 1},
      {2, 1, "\nRecording Format:44.1kHZ, stereo, 192kbps\n\nSuitable for music recording.\n\n", 1, 2, -1, 1},
  };
  open();
  for (const preset& p : presets) {
    // Start from settings the preset must change.
    find<wxChoice>("ID_NUMCHANNELS_COMBOBOX").SetSelection(p.channels == 0 ? 1 : 0);
    find<wxChoice>("ID_SAMPLERATE_COMBOBOX").SetSelection(3);
    find<wxChoice>("ID_BITSPERSAMPLE_COMBOBOX").SetSelection(2);
    find<wxChoice>("ID_BITRATE_COMBOBOX").SetSelection(2);
    find<wxChoice>("ID_AUDIOQUALITY_COMBOBOX").SetSelection(p.quality);
    chooseFileType(p.type);
    EXPECT_EQ(comment(), p.comment) << p.type << " " << p.quality;
    EXPECT_FALSE(formatControlsShown());
    EXPECT_TRUE(find<wxWindow>("ID_AUDIOQUALITYCOMMENT_STATICTEXT").IsShown());
    EXPECT_EQ(selection("ID_NUMCHANNELS_COMBOBOX"), p.channels);
    EXPECT_EQ(selection("ID_SAMPLERATE_COMBOBOX"), p.rate);
    EXPECT_EQ(selection("ID_BITSPERSAMPLE_COMBOBOX"), p.bits == -1 ? 2 : p.bits);
    EXPECT_EQ(selection("ID_BITRATE_COMBOBOX"), p.bitrate == -1 ? 2 : p.bitrate);
  }
  // Custom shows the format controls with what the last preset chose.
  choose("ID_AUDIOQUALITY_COMBOBOX", 2);
  EXPECT_TRUE(formatControlsShown());
  EXPECT_FALSE(find<wxWindow>("ID_AUDIOQUALITYCOMMENT_STATICTEXT").IsShown());
  EXPECT_EQ(selection("ID_NUMCHANNELS_COMBOBOX"), 1);
  EXPECT_EQ(selection("ID_SAMPLERATE_COMBOBOX"), 2);
}

// The quality shown is the one whose format is recorded, whatever quality is stored; taken back
// unchanged, the settings stay exactly as they were.
TEST_F(recSetDlgTest, TheQualityShownIsTheOneWhoseFormatIsRecorded) {
  struct format {
    uint32_t quality;
    std::string type;
    uint32_t channels, rate, bits, bitrate;
    int shown;
  };
  const format formats[] = {
      {0, "WAV", 1, 8000, 16, 320, 0},     // the stored preset
      {0, "WAV", 2, 44100, 16, 128, 1},    // the other preset (a first start's settings)
      {1, "MP3", 1, 8000, 8, 128, 0},      //
      {1, "M4A", 2, 44100, 16, 128, 2},    // no preset's bit rate: custom
      {0, "WAV", 2, 48000, 16, 128, 2},    // no preset's rate
      {2, "WAV", 1, 8000, 16, 128, 2},     // custom stays custom
  };
  start();
  for (const format& f : formats) {
    SCOPED_TRACE(f.type + " " + std::to_string(f.channels) + " " + std::to_string(f.rate));
    recSettings& s = core().settings;
    s.audioQuality = f.quality;
    s.fileType = f.type;
    s.channels = f.channels;
    s.sampleRate = f.rate;
    s.bitsPerSample = f.bits;
    s.bitrate = f.bitrate;
    open();
    EXPECT_EQ(selection("ID_AUDIOQUALITY_COMBOBOX"), f.shown);
    EXPECT_EQ(formatControlsShown(), f.shown == 2);
    dialog->TransferDataFromWindow();
    EXPECT_EQ(dialog->settings, s);
    dialog->Destroy();
    dialog = nullptr;
  }
}

TEST_F(recSetDlgTest, InTraditionalChineseThePresetsAndNotesSpeakIt) {
  start("Traditional Chinese");
  core().controlCenterAlive = true;
  open();
  choose("ID_AUDIOQUALITY_COMBOBOX", 1);
  chooseFileType(2);
  EXPECT_EQ(comment(), "\n錄音格式:44.1kHZ, 雙聲道, 192kbps\n\n適合錄音樂\n\n");
  EXPECT_EQ(find<wxStaticText>("ID_DEVICEFOLLOW_STATICTEXT").GetLabel().utf8_string(),
            "            若需變更裝置設定，請至 \"KAVRO Control Center\"。");
  EXPECT_TRUE(hasContent(screenshot(*dialog, "recorder-settings-format-zh")));
  find<wxNotebook>("ID_NOTEBOOK1").SetSelection(1);
  EXPECT_TRUE(hasContent(screenshot(*dialog, "recorder-settings-file-zh")));
  dialog->FocusToAbout();
  EXPECT_TRUE(hasContent(screenshot(*dialog, "recorder-settings-about-zh")));
}

// Under a window manager, in both languages: choosing the custom quality after a preset shows
// every format row whole on its page, and the device note that a control application's arrival
// sets while the dialog is open is not cut off.
TEST_F(recSetDlgTest, RowsAndNotesShownLaterAreWholeOnTheScreen) {
  const std::pair<const char*, const char*> languages[] = {{"English", "en"}, {"Traditional Chinese", "zh"}};
  for (const auto& [language, suffix] : languages) {
    SCOPED_TRACE(language);
    start(language);
    core().settings.audioQuality = 0;
    open();
    app->settingsDialog = dialog;
    ASSERT_TRUE(kavro::test::shownInItsFrame(*dialog));
    choose("ID_AUDIOQUALITY_COMBOBOX", 2);
    for (const char* name : {"ID_NUMCHANNELS_COMBOBOX", "ID_NUMCHANNELS_STATICTEXT", "ID_SAMPLERATE_COMBOBOX",
                             "ID_SAMPLERATE_STATICTEXT", "ID_BITRATE_COMBOBOX", "ID_BITRATE_STATICTEXT",
                             "ID_BITSPERSAMPLE_COMBOBOX", "ID_BITSPERSAMPLE_STATICTEXT"}) {
      wxWindow& row = find<wxWindow>(name);
      EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return kavro::test::shownWhole(row); }))
          << name << " " << row.GetScreenRect().GetBottom();
    }
    EXPECT_TRUE(hasContent(screenshot(*dialog, std::string("recorder-settings-custom-quality-") + suffix)));

    find<wxNotebook>("ID_NOTEBOOK1").SetSelection(1);
    frame->commandChannel().onCommand("PONG");
    wxStaticText& note = find<wxStaticText>("ID_DEVICEFOLLOW_STATICTEXT");
    EXPECT_FALSE(note.GetLabel().empty());
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return kavro::test::shownWhole(note); }))
        << note.GetSize().x << " of " << note.GetBestSize().x;
    EXPECT_TRUE(hasContent(screenshot(*dialog, std::string("recorder-settings-device-note-") + suffix)));
    app->settingsDialog = nullptr;
    dialog->Destroy();
    dialog = nullptr;
    delete frame;
    frame = nullptr;
    TearDown();
    SetUp();
  }
}

// The Setting button, clicked with the pointer: the pointer goes over the dialog and the dialog
// is closed; the button no longer looks hovered when the pointer is no longer over it.
TEST_F(recSetDlgTest, TheSettingButtonDropsItsHoverLookWhenTheDialogHasTakenThePointer) {
  start();
  ASSERT_TRUE(kavro::test::shownInItsFrame(*frame));
  auto& button = control<recLabelButton>(kSettingButtonId);
  ASSERT_TRUE(kavro::test::movePointerOver(button));
  EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return button.getCurrentState() == kLabelMouseOver; }));
  bool closed = false;
  whenSettingsDialogOpens([&](wxDialog& opened) {
    EXPECT_TRUE(kavro::test::shownInItsFrame(opened));
    // A corner of the dialog that is not over the button.
    const wxRect away = button.GetScreenRect();
    const wxSize size = opened.GetClientSize();
    for (const wxPoint corner : {wxPoint(5, 5), wxPoint(size.x - 5, 5), wxPoint(5, size.y - 5)})
      if (!away.Contains(opened.ClientToScreen(corner))) {
        EXPECT_TRUE(kavro::test::movePointerTo(opened, corner));
        break;
      }
    opened.EndModal(wxXmlResource::GetXRCID("ID_CANCEL_BUTTON"));
    closed = true;
  });
  ASSERT_TRUE(kavro::test::clickOn(button, [&] { return closed; }));
  EXPECT_FALSE(button.GetScreenRect().Contains(wxGetMousePosition()));
  EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return button.getCurrentState() == kLabelUp; }))
      << button.getCurrentState();
}

TEST_F(recSetDlgTest, TheCustomNameIsCheckedAsItIsTyped) {
  start();
  open();
  wxTextCtrl& field = find<wxTextCtrl>("ID_CUSTOMFILENAME_TEXTCTRL");
  wxRadioButton& date = find<wxRadioButton>("ID_TIMESTAMP_RADIOBUTTON");
  wxRadioButton& custom = find<wxRadioButton>("ID_CUSTOMFILENAME_RADIOBUTTON");

  field.SetValue("a");
  EXPECT_TRUE(custom.GetValue());
  EXPECT_FALSE(date.GetValue());
  field.SetValue("a/b");  // a warning for this change, the text kept
  field.SetValue("a/bc");  // and for the next
  EXPECT_EQ(messages, (Texts{"!@#$%\\/ not supported", "!@#$%\\/ not supported"}));
  EXPECT_EQ(field.GetValue(), "a/bc");
  dialog->TransferDataFromWindow();
  EXPECT_EQ(dialog->settings.customFileName, "a/bc");
  EXPECT_EQ(dialog->settings.useTimestampName, 0u);

  messages.clear();
  field.SetValue("..");
  EXPECT_EQ(field.GetValue(), "");
  EXPECT_TRUE(date.GetValue());
  field.SetValue("x");
  field.SetValue("");  // deleting the whole name
  EXPECT_TRUE(date.GetValue());
  EXPECT_FALSE(custom.GetValue());
  EXPECT_TRUE(messages.empty());
}

TEST_F(recSetDlgTest, OkHandsBackTheControlsValues) {
  host->addDevice(test::simDevice("USB Headset", "usbHeadset", 1, 2));
  start();
  core().settings.savedMicVolume = 0.25;
  core().settings.skin = "Black";
  open();
  choose("ID_AUDIOQUALITY_COMBOBOX", 2);
  chooseFileType(1);
  find<wxChoice>("ID_NUMCHANNELS_COMBOBOX").SetSelection(0);
  find<wxChoice>("ID_SAMPLERATE_COMBOBOX").SetSelection(3);
  find<wxRadioButton>("ID_REPEAT6SECS").SetValue(true);
  find<wxChoice>("ID_RECORDDEVICE_COMBOBOX").SetStringSelection("USB Headset");
  find<wxChoice>("ID_PLAYDEVICE_COMBOBOX").SetStringSelection("USB Headset");
  setenv("LANGUAGE", "zh_TW", 1);  // the language follows the system's, not the dialog
  dialog->TransferDataFromWindow();
  unsetenv("LANGUAGE");
  const recSettings& s = dialog->settings;
  EXPECT_EQ(s.fileType, "M4A");
  EXPECT_EQ(s.channels, 1u);
  EXPECT_EQ(s.sampleRate, 48000u);
  EXPECT_EQ(s.audioQuality, 2u);
  EXPECT_EQ(s.repeatSeconds, 6u);
  EXPECT_EQ(s.recordDeviceUID, "usbHeadset");
  EXPECT_EQ(s.playDeviceUID, "usbHeadset");
  EXPECT_EQ(s.language, "Traditional Chinese");
  EXPECT_EQ(s.skin, "White");
  EXPECT_EQ(s.savedMicVolume, 0.25);
  EXPECT_EQ(core().settings.fileType, "WAV") << "the application's settings are not touched";

  // A device that went away meanwhile leaves the stored id.
  host->removeDevice(*host->deviceByUID("usbHeadset"));
  runFor(0.1);
  dialog->settings.recordDeviceUID = "kept";
  dialog->TransferDataFromWindow();
  EXPECT_EQ(dialog->settings.recordDeviceUID, "kept");
}

TEST_F(recSetDlgTest, AControlApplicationLocksTheDeviceChoicesWithANote) {
  host->addDevice(test::simDevice("kite.2 USB Phone", "kite2", 1, 2));
  start();
  core().settings.recordDeviceUID = "kite2";
  core().controlCenterAlive = true;
  open();
  EXPECT_FALSE(find<wxChoice>("ID_RECORDDEVICE_COMBOBOX").IsEnabled());
  EXPECT_FALSE(find<wxChoice>("ID_PLAYDEVICE_COMBOBOX").IsEnabled());
  EXPECT_EQ(find<wxStaticText>("ID_DEVICEFOLLOW_STATICTEXT").GetLabel(),
            "   Please change your device settings under \"kite.2 Console\".");
  core().controlCenterAlive = false;
  dialog->switchDeviceSettings();
  EXPECT_TRUE(find<wxChoice>("ID_RECORDDEVICE_COMBOBOX").IsEnabled());
  EXPECT_EQ(find<wxStaticText>("ID_DEVICEFOLLOW_STATICTEXT").GetLabel(), "");
}

// While the dialog is open the window's one-second check unlocks the device choices and a
// "PONG" locks them again; the device the user picked stays picked through both.
TEST_F(recSetDlgTest, TheChannelLocksAndUnlocksTheOpenDialogWithoutUndoingTheUsersPick) {
  host->addDevice(test::simDevice("USB Headset", "usbHeadset", 1, 2));
  start();
  open();
  app->settingsDialog = dialog;
  wxChoice& record = find<wxChoice>("ID_RECORDDEVICE_COMBOBOX");
  record.SetStringSelection("USB Headset");
  frame->commandChannel().onCommand("PONG");
  EXPECT_FALSE(record.IsEnabled());
  runFor(1);
  EXPECT_TRUE(record.IsEnabled());
  EXPECT_EQ(record.GetStringSelection(), "USB Headset");
  app->settingsDialog = nullptr;
}

TEST_F(recSetDlgTest, AMissingOrDamagedDescriptionIsReportedAndNoDialogOpens) {
  // A bundle whose dialog description is cut short, and one without it.
  const auto bundle = home / "tovaCAP.app";
  std::filesystem::copy(KAVRO_RECORDER_BUNDLE, bundle, std::filesystem::copy_options::recursive);
  const auto description = bundle / "Contents" / "Resources" / "recSetDlg_en.xrc";
  std::string text;
  {
    std::ifstream in(description);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const bool missing : {false, true}) {
    if (missing)
      std::filesystem::remove(description);
    else
      std::ofstream(description) << text.substr(0, text.find("ID_NUMCHANNELS_COMBOBOX")) << "\"/></object>";
    useBundle(bundle);
    start();
    clickButton(kSettingButtonId);
    EXPECT_EQ(messages, Texts{"The settings dialog cannot be shown: its description recSetDlg_en.xrc is missing or "
                              "damaged. Please re-install tovaCAP."});
    EXPECT_EQ(app->settingsDialog, nullptr);
    EXPECT_EQ(frame->controller().state(), Idle);
    delete frame;
    frame = nullptr;
    TearDown();
    SetUp();
  }
}

// Setting, a new format, rate and channel count, OK: the settings file holds exactly the new
// values and the next recording is made in them. A new language relabels the window.
TEST_F(recSetDlgTest, OkInTheWindowSavesTheSettingsAndTheNextRecordingFollowsThem) {
  start();
  ASSERT_EQ(core().settings.fileType, "WAV");
  const recSettings before = core().settings;
  setenv("LANGUAGE", "zh_TW", 1);
  whenSettingsDialogOpens([this](wxDialog& opened) {
    auto& d = dynamic_cast<recSetDlg&>(opened);
    dialog = &d;
    choose("ID_AUDIOQUALITY_COMBOBOX", 2);
    chooseFileType(1);
    find<wxChoice>("ID_NUMCHANNELS_COMBOBOX").SetSelection(0);
    find<wxChoice>("ID_SAMPLERATE_COMBOBOX").SetSelection(1);
    wxCommandEvent ok(wxEVT_BUTTON, wxXmlResource::GetXRCID("ID_OK_BUTTON"));
    d.GetEventHandler()->ProcessEvent(ok);
    dialog = nullptr;
  });
  clickButton(kSettingButtonId);
  unsetenv("LANGUAGE");
  EXPECT_EQ(app->settingsDialog, nullptr);

  recSettings expected = before;
  expected.fileType = "M4A";
  expected.channels = 1;
  expected.sampleRate = 22050;
  expected.audioQuality = 2;
  expected.language = "Traditional Chinese";
  EXPECT_EQ(core().settings, expected);
  std::ifstream in(foundation::Paths::configDirectory() / "TovaCAP.rc", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, encodeSettings(expected));

  // The window speaks the new language, its list too.
  EXPECT_EQ(control<recStaticText>(kAgcLabelId).getText(), wxString::FromUTF8("麥克風自動調整"));
  wxListItem header;
  header.SetMask(wxLIST_MASK_TEXT);
  frame->recordingsList()->GetColumn(1, header);
  EXPECT_EQ(header.GetText(), wxString::FromUTF8("檔案名稱"));

  clickButton(kRecordButtonId);
  runFor(1.5);
  clickButton(kStopButtonId);
  const std::string made = folder() + "/20260105_0001.M4A";
  const auto stream = test::ffprobeStream(made);
  EXPECT_EQ(stream.count("codec_name") ? stream.at("codec_name") : "", "aac");
  EXPECT_EQ(stream.count("channels") ? stream.at("channels") : "", "1");
  EXPECT_EQ(stream.count("sample_rate") ? stream.at("sample_rate") : "", "22050");
  EXPECT_NEAR(test::ffprobeSeconds(made), 1.5, 0.1);
  EXPECT_EQ(test::mediainfo(made, "%Format%|%Channel(s)%|%SamplingRate%"), "AAC|1|22050");
}

// Esc typed on the keyboard is Cancel: the dialog closes and nothing the user changed in it is
// kept.
TEST_F(recSetDlgTest, EscClosesTheDialogAsCancelDoes) {
  start();
  const recSettings before = core().settings;
  bool closed = false;
  whenSettingsDialogOpens([&](wxDialog& opened) {
    dialog = &dynamic_cast<recSetDlg&>(opened);
    EXPECT_TRUE(kavro::test::shownInItsFrame(opened));
    EXPECT_TRUE(kavro::test::letTheToolkitRunUntil([&] { return opened.IsActive(); }));
    EXPECT_TRUE(kavro::test::showPage(find<wxNotebook>("ID_NOTEBOOK1"), 1));
    EXPECT_TRUE(kavro::test::click(find<wxRadioButton>("ID_REPEAT10SECS")));
    EXPECT_TRUE(wxUIActionSimulator().Char(WXK_ESCAPE));
    closed = kavro::test::letTheToolkitRunUntil([&] { return !opened.IsModal(); });
    if (!closed) opened.EndModal(wxXmlResource::GetXRCID("ID_CANCEL_BUTTON"));
    dialog = nullptr;
  });
  clickButton(kSettingButtonId);
  EXPECT_TRUE(closed) << "Esc left the dialog open";
  EXPECT_EQ(app->settingsDialog, nullptr);
  EXPECT_EQ(core().settings, before);
}

// With the settings as a first start has them (WAV, stereo, 44.1 kHz, the "speech" quality
// stored), the dialog shows the format that is recorded, and OK after changing only the repeat
// length changes only that: in the application, in the settings file and when the dialog opens
// again. In both languages, with a picture of the dialog before and after.
TEST_F(recSetDlgTest, OkAfterChangingOnlyTheRepeatLengthKeepsTheRecordedFormat) {
  struct language {
    const char *name, *system, *suffix, *format;
  };
  const language languages[] = {
      {"English", "en", "en", "\nRecording Format:44.1kHZ, stereo.\n\nSuitable for music recording.\n\n"},
      {"Traditional Chinese", "zh_TW", "zh", "\n錄音格式:44.1kHZ, 雙聲道\n\n適合錄音樂\n\n"},
  };
  for (const language& l : languages) {
    SCOPED_TRACE(l.name);
    setenv("LANGUAGE", l.system, 1);
    std::filesystem::remove(foundation::Paths::configDirectory() / "TovaCAP.rc");  // a first start
    start(l.name);
    const recSettings before = core().settings;
    ASSERT_EQ(before.audioQuality, 0u);
    ASSERT_EQ(before.channels, 2u);
    ASSERT_EQ(before.sampleRate, 44100u);
    // Opens the dialog with the Setting button, looks at it and lets `act` close it.
    auto withDialog = [&](const std::string& picture, const std::function<void(wxDialog&)>& act) {
      bool done = false;
      whenSettingsDialogOpens([&](wxDialog& opened) {
        dialog = &dynamic_cast<recSetDlg&>(opened);
        EXPECT_TRUE(kavro::test::shownInItsFrame(opened));
        EXPECT_EQ(selection("ID_AUDIOQUALITY_COMBOBOX"), 1);
        EXPECT_EQ(comment(), l.format);
        EXPECT_TRUE(hasContent(screenshot(opened, picture + l.suffix)));
        act(opened);
        if (opened.IsModal()) {
          ADD_FAILURE() << "still open";
          opened.EndModal(wxXmlResource::GetXRCID("ID_CANCEL_BUTTON"));
        }
        dialog = nullptr;
        done = true;
      });
      clickButton(kSettingButtonId);
      EXPECT_TRUE(done);
    };
    withDialog("recorder-settings-defaults-", [&](wxDialog& opened) {
      EXPECT_TRUE(kavro::test::showPage(find<wxNotebook>("ID_NOTEBOOK1"), 1));
      EXPECT_TRUE(kavro::test::click(find<wxRadioButton>("ID_REPEAT6SECS")));
      EXPECT_TRUE(kavro::test::clickOn(find<wxWindow>("ID_OK_BUTTON"), [&] { return !opened.IsModal(); }));
    });
    recSettings expected = before;
    expected.repeatSeconds = 6;
    EXPECT_EQ(core().settings, expected);
    std::ifstream in(foundation::Paths::configDirectory() / "TovaCAP.rc", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, encodeSettings(expected));
    EXPECT_EQ(control<recLabelButton>(kRepeatButtonId).getText(), "6");

    withDialog("recorder-settings-after-ok-", [&](wxDialog& opened) {
      EXPECT_TRUE(kavro::test::showPage(find<wxNotebook>("ID_NOTEBOOK1"), 1));
      EXPECT_TRUE(find<wxRadioButton>("ID_REPEAT6SECS").GetValue());
      EXPECT_TRUE(hasContent(screenshot(opened, std::string("recorder-settings-after-ok-file-") + l.suffix)));
      EXPECT_TRUE(kavro::test::clickOn(find<wxWindow>("ID_CANCEL_BUTTON"), [&] { return !opened.IsModal(); }));
    });
    unsetenv("LANGUAGE");
    delete frame;
    frame = nullptr;
    TearDown();
    SetUp();
  }
}

// The About item of the tray icon's menu opens the same dialog on its About page; the Help item
// opens the maker's web site.
TEST_F(recSetDlgTest, TheMenusAboutItemOpensTheDialogOnItsAboutPage) {
  start();
  int page = -1;
  whenSettingsDialogOpens([&](wxDialog& d) {
    page = dynamic_cast<wxNotebook*>(d.FindWindow(wxXmlResource::GetXRCID("ID_NOTEBOOK1")))->GetSelection();
    d.EndModal(wxXmlResource::GetXRCID("ID_CANCEL_BUTTON"));
  });
  const recSettings before = core().settings;
  wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
  frame->GetEventHandler()->ProcessEvent(about);
  EXPECT_EQ(page, 2);
  EXPECT_EQ(core().settings, before) << "cancel changes nothing";

  wxCommandEvent help(wxEVT_MENU, wxID_HELP);
  frame->GetEventHandler()->ProcessEvent(help);
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.back(), (std::vector<std::string>{"xdg-open", "https://www.kavro.example/en/"}));
}

}  // namespace
}  // namespace recorder
