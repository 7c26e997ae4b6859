#include "console/MainWindow.h"

#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "console/SkypeController.h"
#include "platform/mtcoreaudio/MTCoreAudioDevice.h"
#include "platform/ui/Windows.h"

namespace kite2 {

namespace {
constexpr int kIconSize = 32;
constexpr int kSliderSteps = 600;  // the slider's 0 to 1 in steps fine enough for its six marks

wxString fromUTF8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

void fill(wxChoice* choice, const std::vector<std::string>& titles, int selected) {
  wxArrayString items;
  for (const auto& t : titles) items.Add(fromUTF8(t));
  if (choice->GetStrings() != items) choice->Set(items);
  choice->SetSelection(selected >= 0 && size_t(selected) < titles.size() ? selected : wxNOT_FOUND);
}

}  // namespace

MainWindow::MainWindow() : wxFrame(nullptr, wxID_ANY, "kite.2") {
  auto* panel = new wxPanel(this);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  m_imgStatus = new wxStaticBitmap(panel, wxID_ANY, wxBitmap(kIconSize, kIconSize));
  m_textStatus = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  line->Add(m_imgStatus, 0, wxALL | wxALIGN_CENTER_VERTICAL, 8);
  line->Add(m_textStatus, 1, wxALL | wxALIGN_CENTER_VERTICAL, 8);
  column->Add(line, 0, wxEXPAND);

  // The audio page.
  auto* grid = new wxFlexGridSizer(3, wxSize(8, 6));
  grid->AddGrowableCol(1);
  auto label = [&](const char* text) { grid->Add(new wxStaticText(panel, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL); };
  auto slider = [&](const char* name) {
    auto* s = new wxSlider(panel, wxID_ANY, 0, 0, kSliderSteps, wxDefaultPosition, wxSize(180, -1));
    s->SetName(name);
    grid->Add(s, 1, wxEXPAND);
    return s;
  };
  auto mute = [&](const char* name) {
    auto* box = new wxCheckBox(panel, wxID_ANY, "Mute");
    box->SetName(name);
    grid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
    return box;
  };
  auto choice = [&](const char* name) {
    auto* c = new wxChoice(panel, wxID_ANY);
    c->SetName(name);
    grid->Add(c, 1, wxEXPAND);
    grid->AddSpacer(0);
    return c;
  };
  label("Speaker");
  m_speakerVolume = slider("speakerVolume");
  m_speakerMute = mute("speakerMute");
  label("Microphone");
  m_microphoneVolume = slider("microphoneVolume");
  m_microphoneMute = mute("microphoneMute");
  label("Call sound from");
  m_routingIn = choice("routingIn");
  label("Call sound to");
  m_routingOut = choice("routingOut");
  label("System input");
  m_defaultIn = choice("defaultIn");
  label("System output");
  m_defaultOut = choice("defaultOut");
  column->Add(grid, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(column);
  column->SetSizeHints(this);

  const auto withController = [this](auto act) {
    return [this, act](wxCommandEvent& event) {
      if (auto controller = m_controller.lock()) act(*controller, event);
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

  Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
    if (event.IsIconized())
      if (auto controller = m_controller.lock()) controller->windowWillMiniaturize();
    event.Skip();
  });
  // kite.2 stays when its window closes: the window is only hidden.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    if (auto controller = m_controller.lock()) controller->windowWillClose();
    Hide();
    event.Veto();
  });
  ui::quitOnCtrlQ(*this);
}

void MainWindow::setStatusText(const std::string& text) {
  m_textStatus->SetLabel(wxString::FromUTF8(text.data(), text.size()));
  Layout();
}

void MainWindow::setStatusIcon(const std::filesystem::path& image) {
  wxImage picture;
  if (!picture.LoadFile(wxString::FromUTF8(image.string()))) return;  // the previous icon stays
  m_imgStatus->SetBitmap(wxBitmap(picture.Rescale(kIconSize, kIconSize)));
}

void MainWindow::makeKeyAndOrderFront() {
  Show();
  Raise();
}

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

std::string MainWindow::statusText() const {
  const wxString label = m_textStatus->GetLabel();
  const wxScopedCharBuffer utf8 = label.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

}  // namespace kite2
