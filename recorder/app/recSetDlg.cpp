/*
 * Runs the settings dialog, whose layout comes from an XRC description that loadDescription() must
 * register before the dialog is constructed. Create() calls CreateControls(), which loads the
 * layout, looks up and checks the controls, and fills them from a working copy of the
 * application's settings. While the dialog is open, the file type and quality handlers keep the
 * format controls consistent. OK reads the controls back into the copy through
 * TransferDataFromWindow(); Cancel ends the dialog without doing so. The application's own
 * settings are not written here.
 */
#include "recorder/app/recSetDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdlib>

#include "recorder/app/recAppCore.h"
#include "recorder/app/recGlue.h"
#include "recorder/app/recMessageBox.h"
#include "recorder/app/recSkin.h"
#include "recorder/app/recStrings.h"

namespace recorder {

namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

std::string utf8(const wxString& s) {
  const wxScopedCharBuffer b = s.utf8_str();
  return std::string(b.data(), b.length());
}

// The control of that XRC name and kind inside the dialog, or null.
template <typename T>
T* control(wxWindow& dialog, const char* name) {
  // FindWindow() searches the nested children too. A control of another kind gives null just as an
  // absent one does, so CreateControls() rejects both with one test.
  return dynamic_cast<T*>(dialog.FindWindow(wxXmlResource::GetXRCID(name)));
}

// The leading whole number of a choice's text ("44100 Hz" is 44100); nothing when it has none.
std::optional<uint32_t> leadingNumber(const wxString& text) {
  const std::string s = utf8(text);
  char* end = nullptr;
  const unsigned long value = std::strtoul(s.c_str(), &end, 10);
  // strtoul() leaves end at the start when it finds no digits, which tells a text without a number
  // from one that begins with 0.
  if (end == s.c_str()) return std::nullopt;
  return uint32_t(value);
}

// The format each quality preset records: speech (0) and music (1). A WAV takes its channels,
// rate and bits, an M4A or MP3 its channels, rate and bit rate.
struct presetFormat {
  uint32_t channels, sampleRate, bitsPerSample, bitrate;
};
// Indexed by the quality choice, whose items 0 and 1 are the presets; item 2 is custom and has no
// entry, so callers must check the index first.
constexpr presetFormat kPresets[] = {{1, 8000, 16, 128}, {2, 44100, 16, 192}};

// The items of the format choices that show a value.
int channelsItem(uint32_t channels) { return channels == 1 ? 0 : 1; }
// A rate that is not offered shows as item 2, the one for 44100: a stored 32000 matches none of
// the tests and ends there.
int sampleRateItem(uint32_t rate) { return rate == 8000 ? 0 : rate == 22050 ? 1 : rate == 48000 ? 3 : 2; }
// 128 is item 0, and so is a value that is not offered.
int bitrateItem(uint32_t bitrate) { return bitrate == 192 ? 1 : bitrate == 320 ? 2 : 0; }
// 16 is item 1, which also stands in for a value that is not offered.
int bitsPerSampleItem(uint32_t bits) { return bits == 8 ? 0 : bits == 32 ? 2 : 1; }

}  // namespace

void recSetDlg::loadDescription(const std::string& resource) {
  const std::string path = stFindResourceFile(resource, "xrc");
  if (path.empty()) return;
  // Silences the toolkit's own log messages for the rest of this function.
  wxLogNull quiet;
  wxXmlResource::Get()->Load(wx(path));
}

void recSetDlg::unloadDescription(const std::string& resource) {
  // The lookup must give the same path as in loadDescription(), because the resource system
  // identifies a loaded description by its file.
  const std::string path = stFindResourceFile(resource, "xrc");
  if (!path.empty()) wxXmlResource::Get()->Unload(wx(path));
}

// A constructor cannot return a failure, so Create() leaves the outcome in m_loaded.
recSetDlg::recSetDlg(wxWindow* parent, recAppCore& core, wxWindowID id, const wxString& title,
                     const wxPoint& position, const wxSize& size, long style)
    : m_core(core) {
  Create(parent, id, title, position, size, style);
}

bool recSetDlg::Create(wxWindow* parent, wxWindowID, const wxString&, const wxPoint&, const wxSize&, long) {
  SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY);
  m_loaded = CreateControls(parent);
  // A failed load leaves early: the sizing below expects a complete dialog.
  if (!m_loaded) return false;
  if (GetSizer()) GetSizer()->SetSizeHints(this);
  Centre(wxBOTH);
  Fit();
  return true;
}

std::string recSetDlg::text(const std::string& key) const { return recLocalizedString(key, settings.language); }

bool recSetDlg::CreateControls(wxWindow* parent) {
  {
    wxLogNull quiet;  // a failed load is the caller's to report, once, in the user's language
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "ID_RECSETDLG")) return false;
  }
  // Everything the dialog edits is this copy, so leaving by Cancel has nothing to undo.
  settings = m_core.settings;

  m_notebook = control<wxNotebook>(*this, "ID_NOTEBOOK1");
  m_fileType = control<wxRadioBox>(*this, "ID_FILETYPE_STATICBOX");
  m_channels = control<wxChoice>(*this, "ID_NUMCHANNELS_COMBOBOX");
  m_channelsLabel = control<wxStaticText>(*this, "ID_NUMCHANNELS_STATICTEXT");
  m_sampleRate = control<wxChoice>(*this, "ID_SAMPLERATE_COMBOBOX");
  m_sampleRateLabel = control<wxStaticText>(*this, "ID_SAMPLERATE_STATICTEXT");
  m_bitrate = control<wxChoice>(*this, "ID_BITRATE_COMBOBOX");
  m_bitrateLabel = control<wxStaticText>(*this, "ID_BITRATE_STATICTEXT");
  m_bitsPerSample = control<wxChoice>(*this, "ID_BITSPERSAMPLE_COMBOBOX");
  m_bitsPerSampleLabel = control<wxStaticText>(*this, "ID_BITSPERSAMPLE_STATICTEXT");
  m_quality = control<wxChoice>(*this, "ID_AUDIOQUALITY_COMBOBOX");
  m_qualityComment = control<wxStaticText>(*this, "ID_AUDIOQUALITYCOMMENT_STATICTEXT");
  m_timestampName = control<wxRadioButton>(*this, "ID_TIMESTAMP_RADIOBUTTON");
  m_customName = control<wxRadioButton>(*this, "ID_CUSTOMFILENAME_RADIOBUTTON");
  m_customNameField = control<wxTextCtrl>(*this, "ID_CUSTOMFILENAME_TEXTCTRL");
  m_repeat3 = control<wxRadioButton>(*this, "ID_REPEAT3SECS");
  m_repeat6 = control<wxRadioButton>(*this, "ID_REPEAT6SECS");
  m_repeat10 = control<wxRadioButton>(*this, "ID_REPEAT10SECS");
  m_recordDevice = control<wxChoice>(*this, "ID_RECORDDEVICE_COMBOBOX");
  m_playDevice = control<wxChoice>(*this, "ID_PLAYDEVICE_COMBOBOX");
  m_deviceNote = control<wxStaticText>(*this, "ID_DEVICEFOLLOW_STATICTEXT");
  m_language = control<wxChoice>(*this, "ID_LANGUAGE_COMBOBOX");
  m_aboutBitmap = control<wxStaticBitmap>(*this, "ID_ABOUT_STATICBITMAP");
  m_aboutPanel = FindWindow(wxXmlResource::GetXRCID("ID_ABOUT_PANEL"));
  auto* ok = control<wxButton>(*this, "ID_OK_BUTTON");
  auto* cancel = control<wxButton>(*this, "ID_CANCEL_BUTTON");
  // A description that lacks any of them is damaged: the dialog is not used.
  const bool complete = m_notebook && m_notebook->GetPageCount() == 4 && m_fileType && m_fileType->GetCount() == 3 &&
                        m_channels && m_channels->GetCount() == 2 && m_channelsLabel && m_sampleRate &&
                        m_sampleRate->GetCount() == 4 && m_sampleRateLabel && m_bitrate && m_bitrate->GetCount() == 3 &&
                        m_bitrateLabel && m_bitsPerSample && m_bitsPerSample->GetCount() == 3 && m_bitsPerSampleLabel &&
                        m_quality && m_quality->GetCount() == 3 && m_qualityComment && m_timestampName &&
                        m_customName && m_customNameField && m_repeat3 && m_repeat6 && m_repeat10 && m_recordDevice &&
                        m_playDevice && m_deviceNote && m_language && m_language->GetCount() == 2 && m_aboutBitmap &&
                        m_aboutPanel && ok && cancel;
  // Leaves before a control is used, so the code below and the handlers can use the pointers
  // without testing them. The item counts matter as well, because selections are set and read by
  // fixed index.
  if (!complete) return false;

  // File type and format.
  const int type = settings.fileType == "MP3" ? 2 : settings.fileType == "M4A" ? 1 : 0;
  // The items are WAV, M4A and MP3 in that order; a stored type that is neither M4A nor MP3 shows
  // as WAV.
  m_fileType->SetSelection(type);
  m_channels->SetSelection(channelsItem(settings.channels));
  m_sampleRate->SetSelection(sampleRateItem(settings.sampleRate));
  m_bitrate->SetSelection(bitrateItem(settings.bitrate));
  m_bitsPerSample->SetSelection(bitsPerSampleItem(settings.bitsPerSample));
  enableFormatControls(type);

  // The quality shown is the one whose format is the one recorded: the stored preset where its
  // items match the stored format, else the other preset that matches, else custom (which shows
  // the format as it is). OK then hands back the format as it was unless the user changed it.
  const int stored = settings.audioQuality <= 2 ? int(settings.audioQuality) : 0;
  // For example, a stored preset 0 with a WAV of 2 channels, 44100 and 16 bits fails preset 0 on
  // the channels but matches 1 - 0 = 1, so 1 is shown. The same format at 48000 matches neither
  // and is shown as custom.
  int shown = kCustomQuality;
  if (stored == kCustomQuality || presetMatches(stored, type, settings))
    shown = stored;
  else if (presetMatches(1 - stored, type, settings))
    shown = 1 - stored;
  m_quality->SetSelection(shown);
  // Kept so that TransferDataFromWindow() can tell a choice made by the user from the one worked
  // out here.
  m_qualityShownAtStart = shown;
  // Setting a selection from code sends no choice event, so the controls that depend on it are
  // brought up to date by hand.
  updateAudioQualitySettings();

  // Naming and repeat.
  m_customNameField->ChangeValue(wx(settings.customFileName));
  m_timestampName->SetValue(settings.useTimestampName != 0);
  m_customName->SetValue(settings.useTimestampName == 0);
  (settings.repeatSeconds == 6 ? m_repeat6 : settings.repeatSeconds == 10 ? m_repeat10 : m_repeat3)->SetValue(true);

  // Devices: the dialog starts from the application's choice.
  onDeviceChanged();
  // Must follow onDeviceChanged(), because the note it shows depends on the recording device
  // selected there.
  switchDeviceSettings();

  m_language->SetSelection(settings.language == "Traditional Chinese" ? 1 : 0);

  // About page: the picture and the maker's web site.
  const wxBitmap about = recLoadBitmap(wx(stFindResourceFile("KAVRO", "png")));
  if (about.IsOk()) m_aboutBitmap->SetBitmap(about);
  const wxString address = wx(text("WebAddress"));
  // The panel is the link's parent and destroys it, so the pointer need not be kept.
  new wxHyperlinkCtrl(m_aboutPanel, wxID_ANY, address, address, wxPoint(20, 100));

  if (wxWindow* removed = m_notebook->GetPage(2)) {
    // RemovePage() takes the page out of the notebook without destroying its window, so pointers
    // to controls on it stay valid. The page after it moves from index 3 to 2, which is the index
    // FocusToAbout() uses.
    m_notebook->RemovePage(2);
    // The removed window is still a child of the notebook, so it has to be hidden explicitly.
    removed->Hide();
  }
  // The MP3 item is hidden, not removed: the indexes stay the same, and a stored MP3 type can
  // still be selected.
  m_fileType->Show(2, false);

  // The handlers are bound after the controls are filled, so none of them can run on a half-filled
  // dialog.
  Bind(wxEVT_RADIOBOX, &recSetDlg::onFileTypeSelected, this, m_fileType->GetId());
  Bind(wxEVT_TEXT, &recSetDlg::onCustomFilenameChanged, this, m_customNameField->GetId());
  Bind(wxEVT_BUTTON, &recSetDlg::onOkButtonClicked, this, ok->GetId());
  Bind(wxEVT_BUTTON, &recSetDlg::onCancelButtonClicked, this, cancel->GetId());
  // Esc is Cancel, as on any desktop dialog.
  SetEscapeId(cancel->GetId());
  Bind(wxEVT_CHOICE, &recSetDlg::onAudioQualitySelected, this, m_quality->GetId());
  return true;
}

void recSetDlg::enableFormatControls(int fileType) {
  m_channels->Enable();
  m_sampleRate->Enable();
  // Bit rate applies to type 2 (MP3) and bits per sample to type 0 (WAV); type 1 (M4A) leaves both
  // disabled, while channels and sample rate are open for the three types.
  m_bitrate->Enable(fileType == 2);
  m_bitsPerSample->Enable(fileType == 0);
}

void recSetDlg::showFormatControls(bool shown) {
  for (wxWindow* w : std::initializer_list<wxWindow*>{m_channels, m_channelsLabel, m_sampleRate, m_sampleRateLabel,
                                                       m_bitsPerSample, m_bitsPerSampleLabel, m_bitrate, m_bitrateLabel})
    w->Show(shown);
  // The comment takes the place of the format controls: a preset describes its format in words,
  // custom shows the choices themselves.
  m_qualityComment->Show(!shown);
  // One control is enough to name the page, since relayout() climbs from it to the notebook page.
  relayout(*m_channels);
}

void recSetDlg::relayout(wxWindow& changed) {
  // The notebook keeps a page's layout while the page keeps its size: lay the page out itself.
  wxWindow* page = changed.GetParent();
  while (page && page->GetParent() != m_notebook) page = page->GetParent();
  // Best sizes are cached, so without this the sizer would compute with the size of the old label
  // or of the controls shown before.
  changed.InvalidateBestSize();  // and so every window it lies in
  if (wxSizer* sizer = GetSizer()) {
    // The dialog grows when its content needs more room, never shrinks under the user.
    const wxSize needed = sizer->ComputeFittingWindowSize(this);
    // The minimum follows the content even when the dialog is already large enough, so the user
    // cannot make it too small afterwards.
    SetMinSize(needed);
    const wxSize now = GetSize();
    // Each direction grows on its own: with a size of 400 by 300 and a need of 380 by 340, the
    // dialog becomes 400 by 340.
    if (needed.x > now.x || needed.y > now.y) SetSize(wxSize(std::max(needed.x, now.x), std::max(needed.y, now.y)));
  }
  Layout();
  // page is null when the changed window does not lie in the notebook; the dialog's own layout is
  // then all that is done.
  if (page) page->Layout();
}

void recSetDlg::onFileTypeSelected(wxCommandEvent&) {
  const int type = m_fileType->GetSelection();
  // A radio box without a selection gives -1, which is turned away here with any other index
  // outside the three types.
  if (type < 0 || type > 2) return;
  enableFormatControls(type);
  // The preset's comment, and whether it sets bits or bit rate, depend on the file type, so a new
  // type has to go through the preset again.
  updateAudioQualitySettings();
}

// Tells whether a format is the one a preset would record for the file type. Custom, or another
// index outside kPresets, never matches.
bool recSetDlg::presetMatches(int preset, int fileType, const recSettings& format) {
  if (preset != 0 && preset != 1) return false;
  const presetFormat& p = kPresets[preset];
  if (format.channels != p.channels || format.sampleRate != p.sampleRate) return false;
  // Only the field that the type uses is compared: a WAV with 1 channel, 8000 and 16 bits matches
  // preset 0 whatever its stored bit rate.
  return fileType == 0 ? format.bitsPerSample == p.bitsPerSample : format.bitrate == p.bitrate;
}

void recSetDlg::updateAudioQualitySettings() {
  const int preset = m_quality->GetSelection();
  // Custom leaves the selections alone, so the user starts from the stored format or from that of
  // the preset chosen last.
  if (preset == 2) {
    showFormatControls(true);
    return;
  }
  // No selection (-1) ends here, before it could index kPresets.
  if (preset != 0 && preset != 1) return;
  const bool speech = preset == 0;
  const int type = m_fileType->GetSelection();
  wxString comment = m_qualityComment->GetLabel();
  if (type >= 0 && type <= 2)
    comment = wx(text(std::string(speech ? "SpeechLine" : "MusicLine") + (type == 2 ? "MP3" : "")));
  comment += wx(text(speech ? "SpeechSuffix" : "MusicSuffix"));
  m_qualityComment->SetLabel(comment);
  // The hidden controls are set too, because TransferDataFromWindow() reads the format from them
  // and not from the preset. Speech, for instance, selects items 0 for channels and 0 for sample
  // rate, read back as 1 and 8000.
  const presetFormat& format = kPresets[preset];
  m_channels->SetSelection(channelsItem(format.channels));
  m_sampleRate->SetSelection(sampleRateItem(format.sampleRate));
  if (type == 0)
    m_bitsPerSample->SetSelection(bitsPerSampleItem(format.bitsPerSample));
  else if (type == 1 || type == 2)
    m_bitrate->SetSelection(bitrateItem(format.bitrate));
  showFormatControls(false);
}

void recSetDlg::onAudioQualitySelected(wxCommandEvent&) { updateAudioQualitySettings(); }

void recSetDlg::onCustomFilenameChanged(wxCommandEvent&) {
  // Typing a name implies that it is wanted, so custom naming is switched on without a click on
  // its radio button.
  m_customName->SetValue(true);
  m_timestampName->SetValue(false);
  std::string copy = utf8(m_customNameField->GetValue());
  for (const char c : {'/', '\\', '@', '!', '#', '$', '%'}) {
    if (copy.find(c) == std::string::npos) continue;
    std::erase(copy, c);
    recMessageBox(text("FileNameNotSupported"), text("Caption"));
    break;
  }
  std::erase(copy, '\\');
  if (copy == "." || copy == "..") {
    copy.clear();
    // ChangeValue() sends no text event, so this handler does not call itself again.
    m_customNameField->ChangeValue(wxString());
  }
  if (copy.empty()) {
    // An empty name cannot name a file, so naming goes back to the timestamp.
    m_timestampName->SetValue(true);
    m_customName->SetValue(false);
  }
}

// Reads the controls into the working copy, and returns true in every case; a control without a
// usable value keeps the old setting or takes a default, as each step below decides.
bool recSetDlg::TransferDataFromWindow() {
  switch (m_fileType->GetSelection()) {
    case 0: settings.fileType = "WAV"; break;
    case 1: settings.fileType = "M4A"; break;
    case 2: settings.fileType = "MP3"; break;
    // Without a selection the stored file type stays.
    default: break;
  }
  settings.channels = m_channels->GetSelection() != 0 ? 2 : 1;
  const int bits = m_bitsPerSample->GetSelection();
  // Item 1 and a missing selection both give 16.
  settings.bitsPerSample = bits == 0 ? 8 : bits == 2 ? 32 : 16;
  // The stored quality stays as it was unless the user chose another one than the dialog showed.
  const int quality = m_quality->GetSelection();
  // With 0 stored and 1 shown because the format matched it, pressing OK without touching the
  // choice keeps 0; choosing custom stores 2.
  if (quality != m_qualityShownAtStart) settings.audioQuality = quality >= 0 && quality <= 2 ? uint32_t(quality) : 0;
  // A choice without a number in its text leaves the value as it was.
  if (const auto rate = leadingNumber(m_sampleRate->GetStringSelection())) settings.sampleRate = *rate;
  if (const auto rate = leadingNumber(m_bitrate->GetStringSelection())) settings.bitrate = *rate;
  settings.useTimestampName = m_timestampName->GetValue() ? 1 : 0;
  settings.customFileName = utf8(m_customNameField->GetValue());
  if (m_repeat3->GetValue())
    settings.repeatSeconds = 3;
  else if (m_repeat6->GetValue())
    settings.repeatSeconds = 6;
  else if (m_repeat10->GetValue())
    settings.repeatSeconds = 10;

  // Devices by nickname; a device that went away meanwhile leaves the stored id.
  const std::string recordName = utf8(m_recordDevice->GetStringSelection());
  // Nothing selected gives an empty text, which clears the stored id. A name that is no longer
  // found in the device list changes nothing.
  if (recordName.empty())
    settings.recordDeviceUID.clear();
  else if (const auto d = m_core.deviceList ? m_core.deviceList->getInputDeviceByNickName(recordName) : nullptr)
    settings.recordDeviceUID = d->uid;
  // The same rules as for the recording device, looked up among the outputs.
  const std::string playName = utf8(m_playDevice->GetStringSelection());
  if (playName.empty())
    settings.playDeviceUID.clear();
  else if (const auto d = m_core.deviceList ? m_core.deviceList->getOutputDeviceByNickName(playName) : nullptr)
    settings.playDeviceUID = d->uid;

  // Language and skin are not read from controls: the language comes from the first of the user's
  // preferred languages, the skin is a constant.
  settings.language = getUserLanguage() == "zh-Hant" ? "Traditional Chinese" : "English";
  settings.skin = "White";
  return true;
}

void recSetDlg::onOkButtonClicked(wxCommandEvent&) {
  // The transfer must come before EndModal(), so that settings is complete when the caller of the
  // modal dialog continues. Its result is not tested because it is always true.
  TransferDataFromWindow();
  // The modal result is the button's XRC id and not wxID_OK, so the caller has to compare with the
  // same id.
  EndModal(wxXmlResource::GetXRCID("ID_OK_BUTTON"));
}

void recSetDlg::onCancelButtonClicked(wxCommandEvent&) { EndModal(wxXmlResource::GetXRCID("ID_CANCEL_BUTTON")); }

// Index 2 is counted after CreateControls() has removed a page, so it means the page that was
// fourth in the description.
void recSetDlg::FocusToAbout() { m_notebook->SetSelection(2); }

// The device choices are open only while m_core.controlCenterAlive is false; otherwise they are
// locked and a note says why. In both cases the note's size changes, hence the relayout.
void recSetDlg::switchDeviceSettings() {
  if (!m_core.controlCenterAlive) {
    m_recordDevice->Enable();
    m_playDevice->Enable();
    m_deviceNote->SetLabel(wxString());
    relayout(*m_deviceNote);
    return;
  }
  m_recordDevice->Disable();
  m_playDevice->Disable();
  // The note is chosen by the selected device's nickname, so the device lists must be filled
  // before this runs.
  const bool console = utf8(m_recordDevice->GetStringSelection()).find("kite.2") != std::string::npos;
  m_deviceNote->SetLabel(wx(text(console ? "DeviceNoteConsole" : "DeviceNoteControlCenter")));
  relayout(*m_deviceNote);
}

// Rebuilds both device choices and selects by id, not by name. The ids come from the application's
// settings and not from the working copy, so a choice not yet confirmed is dropped when the lists
// are rebuilt.
void recSetDlg::onDeviceChanged() {
  m_recordDevice->Clear();
  m_playDevice->Clear();
  std::vector<audioDeviceList::deviceRef> inputs, outputs;
  // Without a device list both choices stay empty.
  if (m_core.deviceList) {
    m_core.deviceList->getInputDeviceList(inputs);
    m_core.deviceList->getOutputDeviceList(outputs);
  }
  for (const auto& d : inputs) {
    const int at = m_recordDevice->Append(wx(d->inputNickName));
    // Append() returns the new item's index, which is selected when its id is the stored one; if
    // no listed device has that id, nothing is selected here.
    if (d->uid == m_core.settings.recordDeviceUID) m_recordDevice->SetSelection(at);
  }
  for (const auto& d : outputs) {
    const int at = m_playDevice->Append(wx(d->outputNickName));
    if (d->uid == m_core.settings.playDeviceUID) m_playDevice->SetSelection(at);
  }
}

}  // namespace recorder
