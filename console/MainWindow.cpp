#include "console/MainWindow.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "console/ContactsPanel.h"
#include "console/SkypeController.h"
#include "console/VersionWindow.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"
#include "platform/ui/Text.h"
#include "platform/ui/Windows.h"

namespace kite2 {

namespace {
constexpr int kIconSize = 32;
constexpr const char* kStringTable = "MainMenu";
constexpr int kSliderSteps = 600;  // the slider's 0 to 1 in steps fine enough for its six marks

void fill(wxChoice* choice, const std::vector<std::string>& titles, int selected) {
  const wxArrayString items = ui::toWx(titles);
  if (choice->GetStrings() != items) choice->Set(items);
  choice->SetSelection(selected >= 0 && size_t(selected) < titles.size() ? selected : wxNOT_FOUND);
}
}  // namespace

wxString MainWindow::text(const std::string& key) const {
  return ui::toWx(m_bundle.localizedString(key, "DefaultValue1", kStringTable));
}

MainWindow::MainWindow(const foundation::Bundle& bundle)
    : wxFrame(nullptr, wxID_ANY, "kite.2", wxDefaultPosition, wxSize(620, 380)), m_bundle(bundle) {
  auto* panel = new wxPanel(this);
  auto* column = new wxBoxSizer(wxVERTICAL);

  // The preference pages.
  m_tabView = new wxNotebook(panel, wxID_ANY);
  auto* audio = new wxPanel(m_tabView);
  auto* grid = new wxFlexGridSizer(3, wxSize(8, 6));
  grid->AddGrowableCol(1);
  auto label = [&](const char* key) { grid->Add(new wxStaticText(audio, wxID_ANY, text(key)), 0, wxALIGN_CENTER_VERTICAL); };
  auto slider = [&](const char* name) {
    auto* s = new wxSlider(audio, wxID_ANY, 0, 0, kSliderSteps, wxDefaultPosition, wxSize(180, -1));
    s->SetName(name);
    grid->Add(s, 1, wxEXPAND);
    return s;
  };
  auto mute = [&](const char* name) {
    auto* box = new wxCheckBox(audio, wxID_ANY, text("AUDIO_MUTE"));
    box->SetName(name);
    grid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
    return box;
  };
  auto choice = [&](const char* name) {
    auto* c = new wxChoice(audio, wxID_ANY);
    c->SetName(name);
    grid->Add(c, 1, wxEXPAND);
    grid->AddSpacer(0);
    return c;
  };
  label("AUDIO_SPEAKER");
  m_speakerVolume = slider("speakerVolume");
  m_speakerMute = mute("speakerMute");
  label("AUDIO_MICROPHONE");
  m_microphoneVolume = slider("microphoneVolume");
  m_microphoneMute = mute("microphoneMute");
  label("AUDIO_CALL_FROM");
  m_routingIn = choice("routingIn");
  label("AUDIO_CALL_TO");
  m_routingOut = choice("routingOut");
  label("AUDIO_SYSTEM_INPUT");
  m_defaultIn = choice("defaultIn");
  label("AUDIO_SYSTEM_OUTPUT");
  m_defaultOut = choice("defaultOut");
  auto* audioColumn = new wxBoxSizer(wxVERTICAL);
  audioColumn->Add(grid, 1, wxEXPAND | wxALL, 8);
  audio->SetSizer(audioColumn);
  m_tabView->AddPage(audio, text("PAGE_AUDIO"));
  const auto withController = [this](auto act) {
    return [this, act](wxCommandEvent& event) {
      if (auto kite2 = controller()) act(*kite2, event);
    };
  };
  constexpr int kIn = mtcoreaudio::kMTCoreAudioDeviceRecordDirection;
  constexpr int kOut = mtcoreaudio::kMTCoreAudioDevicePlaybackDirection;
  m_speakerVolume->Bind(wxEVT_SLIDER, withController([](SkypeController& c, wxCommandEvent& e) {
    c.setAdjustVolume(kOut, float(e.GetInt()) / kSliderSteps);
  }));
  m_microphoneVolume->Bind(wxEVT_SLIDER, withController([](SkypeController& c, wxCommandEvent& e) {
    c.setAdjustVolume(kIn, float(e.GetInt()) / kSliderSteps);
  }));
  m_speakerMute->Bind(wxEVT_CHECKBOX, withController([](SkypeController& c, wxCommandEvent& e) {
    c.onChangeAudioMuteSetting(kOut, e.IsChecked());
  }));
  m_microphoneMute->Bind(wxEVT_CHECKBOX, withController([](SkypeController& c, wxCommandEvent& e) {
    c.onChangeAudioMuteSetting(kIn, e.IsChecked());
  }));
  m_routingIn->Bind(wxEVT_CHOICE, withController([](SkypeController& c, wxCommandEvent& e) {
    c.onChangeSkypeAudioInDevice(e.GetSelection());
  }));
  m_routingOut->Bind(wxEVT_CHOICE, withController([](SkypeController& c, wxCommandEvent& e) {
    c.onChangeSkypeAudioOutDevice(e.GetSelection());
  }));
  m_defaultIn->Bind(wxEVT_CHOICE, withController([](SkypeController& c, wxCommandEvent& e) {
    c.onChangeDefaultAudioInDevice(e.GetSelection());
  }));
  m_defaultOut->Bind(wxEVT_CHOICE, withController([](SkypeController& c, wxCommandEvent& e) {
    c.onChangeDefaultAudioOutDevice(e.GetSelection());
  }));

  auto* keys = new wxPanel(m_tabView);
  auto* keysRow = new wxBoxSizer(wxHORIZONTAL);
  m_imgView = new wxStaticBitmap(keys, wxID_ANY, wxBitmap(240, 120));
  keysRow->Add(m_imgView, 0, wxALL | wxALIGN_TOP, 12);
  auto* keyGrid = new wxFlexGridSizer(2, 8, 8);
  for (int key = 0; key < 3; ++key) {
    keyGrid->Add(new wxStaticText(keys, wxID_ANY, wxString::Format("F%d", key + 1)), 0, wxALIGN_CENTER_VERTICAL);
    m_keyPopUpBtn[size_t(key)] = new wxChoice(keys, wxID_ANY);
    keyGrid->Add(m_keyPopUpBtn[size_t(key)], 1, wxEXPAND);
    wxChoice* choice = m_keyPopUpBtn[size_t(key)];
    choice->Bind(wxEVT_CHOICE, [this, key, choice](wxCommandEvent&) {
      const auto kite2 = controller();
      if (!kite2) return;
      const int index = choice->GetSelection();
      if (key == 0) kite2->onChangeKeyF1Action(index);
      else if (key == 1) kite2->onChangeKeyF2Action(index);
      else kite2->onChangeKeyF3Action(index);
    });
    // Hovering over a key's choice highlights the key in the picture (the whole choice, its inner
    // button included, as the display reports the pointer's crossings).
    ui::followPointerCrossing(
        *choice, [key] { foundation::NotificationCenter::defaultCenter().post("myMouseEntered", std::any(key)); },
        [key] { foundation::NotificationCenter::defaultCenter().post("myMouseExited", std::any(key)); });
  }
  keyGrid->Add(new wxStaticText(keys, wxID_ANY, text("PAGE_KEY_TONE")), 0, wxALIGN_CENTER_VERTICAL);
  m_keyToneSlider = new wxSlider(keys, wxID_ANY, 1, 0, 2, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  m_keyToneSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    if (const auto kite2 = controller()) kite2->onKeyToneVolume(m_keyToneSlider->GetValue() * 0.5);
  });
  keyGrid->Add(m_keyToneSlider, 1, wxEXPAND);
  keyGrid->AddGrowableCol(1);
  keysRow->Add(keyGrid, 1, wxALL, 12);
  keys->SetSizer(keysRow);
  m_tabView->AddPage(keys, text("PAGE_FUNCTION_KEYS"));

  auto* ring = new wxPanel(m_tabView);
  auto* ringColumn = new wxBoxSizer(wxVERTICAL);
  auto* ringGrid = new wxFlexGridSizer(2, 8, 8);
  ringGrid->Add(new wxStaticText(ring, wxID_ANY, text("PAGE_RING_STYLE_LABEL")), 0, wxALIGN_CENTER_VERTICAL);
  m_ringStylePopUpBtn = new wxChoice(ring, wxID_ANY);
  m_ringStylePopUpBtn->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    if (const auto kite2 = controller()) kite2->onChangeRingerStyle(m_ringStylePopUpBtn->GetSelection());
  });
  // The style chosen is heard on the handset's buzzer.
  auto* preview = new wxButton(ring, wxID_ANY, text("PAGE_RING_PREVIEW"));
  preview->SetName("ringPreview");
  preview->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (const auto kite2 = controller()) kite2->previewRingerStyle();
  });
  auto* styleRow = new wxBoxSizer(wxHORIZONTAL);
  styleRow->Add(m_ringStylePopUpBtn, 1, wxEXPAND | wxRIGHT, 8);
  styleRow->Add(preview, 0, wxALIGN_CENTER_VERTICAL);
  ringGrid->Add(styleRow, 1, wxEXPAND);
  ringGrid->Add(new wxStaticText(ring, wxID_ANY, text("PAGE_KEY_TONE")), 0, wxALIGN_CENTER_VERTICAL);
  m_keyTonePopUpBtn = new wxChoice(ring, wxID_ANY);
  m_keyTonePopUpBtn->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    if (const auto kite2 = controller()) kite2->onChangekeyTone(m_keyTonePopUpBtn->GetSelection());
  });
  ringGrid->Add(m_keyTonePopUpBtn, 1, wxEXPAND);
  ringGrid->AddGrowableCol(1);
  ringColumn->Add(ringGrid, 0, wxALL | wxEXPAND, 12);
  m_launchAppOptions = new wxCheckBox(ring, wxID_ANY, text("PAGE_LAUNCH_AT_LOGIN"));
  m_launchAppOptions->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    if (const auto kite2 = controller()) kite2->onChangeLaunchAppOptions(m_launchAppOptions->GetValue());
  });
  ringColumn->Add(m_launchAppOptions, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
  m_sendNotice = new wxCheckBox(ring, wxID_ANY, text("PAGE_SEND_NOTICE"));
  m_sendNotice->SetValue(true);
  m_sendNotice->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    if (const auto kite2 = controller()) kite2->onChangeSendNoticeCheckBox(m_sendNotice->GetValue());
  });
  ringColumn->Add(m_sendNotice, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
  ring->SetSizer(ringColumn);
  m_tabView->AddPage(ring, text("PAGE_RING_STYLE"));
  column->Add(m_tabView, 1, wxEXPAND | wxALL, 8);

  // The status line.
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  m_imgStatus = new wxStaticBitmap(panel, wxID_ANY, wxBitmap(kIconSize, kIconSize));
  m_textStatus = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  line->Add(m_imgStatus, 0, wxALL | wxALIGN_CENTER_VERTICAL, 8);
  line->Add(m_textStatus, 1, wxALL | wxALIGN_CENTER_VERTICAL, 8);
  column->Add(line, 0, wxEXPAND);
  panel->SetSizer(column);

  // The menu: the pages, the About window and Quit. Closing the window only hides it, so the menu
  // is where the user learns how kite.2 ends (its shortcut, Ctrl+Q, works in every window).
  auto* menu = new wxMenu;
  menu->Append(kMenuAudio, text("PAGE_AUDIO"));
  menu->Append(kMenuFunctionKeys, text("PAGE_FUNCTION_KEYS"));
  menu->Append(kMenuRingStyle, text("PAGE_RING_STYLE"));
  menu->AppendSeparator();
  menu->Append(kMenuAbout, text("MENU_ABOUT"));
  menu->AppendSeparator();
  menu->Append(wxID_EXIT, text("MENU_QUIT") + "\tCtrl+Q");
  auto* bar = new wxMenuBar;
  bar->Append(menu, "kite.2");
  SetMenuBar(bar);
  auto* whole = new wxBoxSizer(wxVERTICAL);
  whole->Add(panel, 1, wxEXPAND);
  SetSizer(whole);
  keepRoomForContent();
  // The frame's size is known only once the window manager has framed the window: the toolkit then
  // keeps the window's size and takes the frame off the content, which gets its room back here.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Only for the window on the screen (put away, it has no frame to make room for).
    CallAfter([this] {
      if (IsShownOnScreen() && !IsIconized()) keepRoomForContent();
    });
  });
  // The pages and About go to the controller; Quit goes on to the application.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    const auto kite2 = controller();
    switch (event.GetId()) {
      case kMenuAudio: if (kite2) kite2->onSoundDevice(); break;
      case kMenuFunctionKeys: if (kite2) kite2->onFunctionKey(); break;
      case kMenuRingStyle: if (kite2) kite2->onRingingStyle(); break;
      case kMenuAbout: if (kite2) kite2->onAboutVersion(); break;
      default: event.Skip(); break;
    }
  });

  // The panel is a window of its own: it stays when the main window is put away.
  m_contactsPanel = new ContactsPanel(nullptr, m_bundle);

  Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
    if (event.IsIconized())
      if (auto kite2 = controller()) kite2->windowWillMiniaturize();
    event.Skip();
  });
  // kite.2 stays when its window closes: the window is only hidden.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    if (auto kite2 = controller()) kite2->windowWillClose();
    Hide();
    event.Veto();
  });
  ui::quitOnCtrlQ(*this);
}

MainWindow::~MainWindow() {
  if (m_contactsPanel) m_contactsPanel->Destroy();
}

void MainWindow::keepRoomForContent() {
  // The content's size is the window's smallest client size: the menu bar, and the frame a window
  // manager puts around the window once it is shown, are added to the window rather than taken off
  // the pages. The window grows when the content does (the choices are filled after it is built).
  const wxSize least = GetSizer()->GetMinSize();
  SetMinClientSize(least);
  wxSize client = GetClientSize();
  client.IncTo(least);
  if (client != GetClientSize()) SetClientSize(client);
  Layout();
}

void MainWindow::setController(std::weak_ptr<SkypeController> controller) {
  m_controller = controller;
  m_contactsPanel->setController(std::move(controller));
}

void MainWindow::setStatusText(const std::string& text) {
  m_textStatus->SetLabel(ui::toWx(text));
  Layout();
}

void MainWindow::setStatusIcon(const std::filesystem::path& image) {
  wxImage picture;
  if (!picture.LoadFile(ui::toWx(image.string()))) return;  // the previous icon stays
  m_imgStatus->SetBitmap(wxBitmap(picture.Rescale(kIconSize, kIconSize)));
}

void MainWindow::makeKeyAndOrderFront() {
  Show();
  Raise();
}

bool MainWindow::selectTabPage(int page) {
  if (page < 0 || size_t(page) >= m_tabView->GetPageCount()) return false;
  m_tabView->SetSelection(size_t(page));
  return true;
}

void MainWindow::setFunctionKeyChoices(int key, const std::vector<std::string>& labels, int selected) {
  if (key < 0 || key > 2) return;
  wxChoice* choice = m_keyPopUpBtn[size_t(key)];
  choice->Set(ui::toWx(labels));
  if (selected >= 0 && size_t(selected) < labels.size()) choice->SetSelection(selected);
  keepRoomForContent();
}

void MainWindow::setPreviewImage(const std::filesystem::path& image) {
  wxImage picture;
  if (!picture.LoadFile(ui::toWx(image.string()))) return;
  const wxSize size = m_imgView->GetSize();
  if (size.x > 0 && size.y > 0) picture.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
  m_imgView->SetBitmap(wxBitmap(picture));
}

void MainWindow::setKeyToneSlider(double value) { m_keyToneSlider->SetValue(int(value * 2 + 0.5)); }

void MainWindow::setLaunchOption(bool on) { m_launchAppOptions->SetValue(on); }

void MainWindow::setRingStyleChoices(const std::vector<std::string>& labels, int selected) {
  m_ringStylePopUpBtn->Set(ui::toWx(labels));
  if (selected >= 0 && size_t(selected) < labels.size()) m_ringStylePopUpBtn->SetSelection(selected);
  keepRoomForContent();
}

void MainWindow::setKeyToneChoices(const std::vector<std::string>& labels, int selected) {
  m_keyTonePopUpBtn->Set(ui::toWx(labels));
  if (selected >= 0 && size_t(selected) < labels.size()) m_keyTonePopUpBtn->SetSelection(selected);
  keepRoomForContent();
}

std::shared_ptr<VersionController> MainWindow::makeVersionController() {
  auto* window = new VersionWindow(m_bundle);
  // The window goes with the last reference to it (the controller releases it at quit).
  return std::shared_ptr<VersionController>(window, [](VersionController* about) {
    if (wxTheApp) static_cast<VersionWindow*>(about)->Destroy();
  });
}

ContactsPanelView* MainWindow::contactsListPanel() { return m_contactsPanel; }

void MainWindow::showVolumes(float input, float output) {
  m_microphoneVolume->SetValue(int(input * kSliderSteps + 0.5f));
  m_speakerVolume->SetValue(int(output * kSliderSteps + 0.5f));
}

void MainWindow::showAudioDevices(const AudioDeviceMenus& menus) {
  fill(m_routingIn, menus.routingIn, menus.routingInSelected);
  fill(m_routingOut, menus.routingOut, menus.routingOutSelected);
  fill(m_defaultIn, menus.defaultIn, menus.defaultInSelected);
  fill(m_defaultOut, menus.defaultOut, menus.defaultOutSelected);
  m_routingIn->Enable(menus.routingEnabled);
  m_routingOut->Enable(menus.routingEnabled);
  keepRoomForContent();
}

void MainWindow::showMutes(bool input, bool output) {
  m_microphoneMute->SetValue(input);
  m_speakerMute->SetValue(output);
}

void MainWindow::enableVolumeControls(bool enable) {
  for (wxWindow* control : {static_cast<wxWindow*>(m_speakerVolume), static_cast<wxWindow*>(m_microphoneVolume),
                            static_cast<wxWindow*>(m_speakerMute), static_cast<wxWindow*>(m_microphoneMute)})
    control->Enable(enable);
}

std::string MainWindow::statusText() const { return ui::fromWx(m_textStatus->GetLabel()); }

}  // namespace kite2
