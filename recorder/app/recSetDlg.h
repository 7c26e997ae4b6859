// The settings dialog, laid out by its XRC description ("recSetDlg_en" or "recSetDlg_cht"). It
// works on its own copy of the settings: file format with speech, music and custom presets,
// file naming, the repeat interval and the recording and playback devices, with an About page.
// OK hands the edited copy back; the caller applies it. While a control application is present
// the device choices are locked and a note says where to change them.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "recorder/app/recSettings.h"

class wxChoice;
class wxNotebook;
class wxRadioBox;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

namespace recorder {

class recAppCore;

class recSetDlg : public wxDialog {
 public:
  // Loads the description and sets every control from the application's settings. A missing or
  // damaged description leaves the dialog unloaded (isLoaded false): it must not be shown.
  recSetDlg(wxWindow* parent, recAppCore& core, wxWindowID id, const wxString& title, const wxPoint& position,
            const wxSize& size, long style);

  bool isLoaded() const { return m_loaded; }

  // The dialog's description, a resource of the bundle ("recSetDlg_en" or "recSetDlg_cht"), made
  // known to the toolkit or forgotten. A description that is missing or cannot be read is left
  // out quietly: opening the dialog then says so.
  static void loadDescription(const std::string& resource);
  static void unloadDescription(const std::string& resource);

  // The edited copy; valid after TransferDataFromWindow (OK).
  recSettings settings;

  bool TransferDataFromWindow() override;
  // Opens the dialog on its About page.
  void FocusToAbout();
  // Locks the device choices (with a note) while a control application is present.
  void switchDeviceSettings();
  // Refills both device choices from the device lists, selecting the application's devices.
  void onDeviceChanged();
  // Applies the selected quality preset to the format controls and the comment.
  void updateAudioQualitySettings();

  // The handlers, also for tests.
  void onFileTypeSelected(wxCommandEvent& event);
  void onCustomFilenameChanged(wxCommandEvent& event);
  void onOkButtonClicked(wxCommandEvent& event);
  void onCancelButtonClicked(wxCommandEvent& event);
  void onAudioQualitySelected(wxCommandEvent& event);

 private:
  bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
              long style);
  // Loads the description and finds every control; false when anything is missing.
  bool CreateControls(wxWindow* parent);
  // The enable rules of a file type: 0 WAV, 1 M4A, 2 MP3.
  void enableFormatControls(int fileType);
  void showFormatControls(bool shown);
  // Lays the changed control's page and the dialog out again after its content changed.
  void relayout(wxWindow& changed);
  std::string text(const std::string& key) const;
  // Whether the preset (0 speech, 1 music) selects the format's items for the file type (0 WAV,
  // 1 M4A, 2 MP3).
  static bool presetMatches(int preset, int fileType, const recSettings& format);

  static constexpr int kCustomQuality = 2;

  recAppCore& m_core;
  bool m_loaded = false;
  int m_qualityShownAtStart = kCustomQuality;
  wxNotebook* m_notebook = nullptr;
  wxRadioBox* m_fileType = nullptr;
  wxChoice* m_channels = nullptr;
  wxStaticText* m_channelsLabel = nullptr;
  wxChoice* m_sampleRate = nullptr;
  wxStaticText* m_sampleRateLabel = nullptr;
  wxChoice* m_bitrate = nullptr;
  wxStaticText* m_bitrateLabel = nullptr;
  wxChoice* m_bitsPerSample = nullptr;
  wxStaticText* m_bitsPerSampleLabel = nullptr;
  wxChoice* m_quality = nullptr;
  wxStaticText* m_qualityComment = nullptr;
  wxRadioButton* m_timestampName = nullptr;
  wxRadioButton* m_customName = nullptr;
  wxTextCtrl* m_customNameField = nullptr;
  wxRadioButton* m_repeat3 = nullptr;
  wxRadioButton* m_repeat6 = nullptr;
  wxRadioButton* m_repeat10 = nullptr;
  wxChoice* m_recordDevice = nullptr;
  wxChoice* m_playDevice = nullptr;
  wxStaticText* m_deviceNote = nullptr;
  wxChoice* m_language = nullptr;
  wxStaticBitmap* m_aboutBitmap = nullptr;
  wxWindow* m_aboutPanel = nullptr;
};

}  // namespace recorder
