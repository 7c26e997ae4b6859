#include "setup/aftersetup/MainWindowDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/foundation/Bundle.h"
#include "setup/common/DeviceNAWindowDialog.h"
#include "setup/common/SetupApp.h"

namespace aftersetup {

namespace {
wxString localized(const char* key) { return setup::toWx(foundation::Bundle::main().localizedString(key, "", "")); }
void call(const std::function<void()>& action) {
  if (action) action();
}
}  // namespace

MainWindowDialog::MainWindowDialog()
    : wxDialog(nullptr, wxID_ANY, localized("MAIN_TITLE"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  const int margin = FromDIP(20);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* comment2 = new wxStaticText(this, wxID_ANY, localized("Comment2"));
  comment2->SetFont(comment2->GetFont().Bold());
  column->Add(comment2, 0, wxLEFT | wxRIGHT | wxTOP, margin);
  m_comment1 = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(400, 60)));
  column->Add(m_comment1, 1, wxALL | wxEXPAND, margin);
  m_button1 = new wxCheckBox(this, wxID_ANY, wxString());
  m_button1->SetValue(true);
  column->Add(m_button1, 0, wxLEFT | wxRIGHT | wxEXPAND, margin);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* later = new wxButton(this, wxID_ANY, localized("LATER"));       // m_button2
  auto* restart = new wxButton(this, wxID_ANY, localized("RESTART_NOW"));  // m_button3
  restart->SetDefault();
  buttons->AddStretchSpacer();
  buttons->Add(later, 0, wxRIGHT, FromDIP(10));
  buttons->Add(restart);
  column->Add(buttons, 0, wxALL | wxEXPAND, margin);
  SetSizerAndFit(column);
  Centre();

  m_button1->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { call(onAutoLaunchChanged); });
  later->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { call(onLaterClicked); });
  restart->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { call(onRestartNowClicked); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    call(onClose);
    if (IsModal()) EndModal(wxID_CANCEL);
    Hide();
  });
}

void MainWindowDialog::setComment1(const std::string& text) {
  m_comment1->SetLabel(setup::toWx(text));
  m_comment1->Wrap(m_comment1->GetSize().GetWidth());
}

void MainWindowDialog::setButton1Title(const std::string& title) { m_button1->SetLabel(setup::toWx(title)); }

int MainWindowDialog::button1State() const { return m_button1->GetValue() ? 1 : 0; }

void MainWindowDialog::activateIgnoringOtherApps() { Raise(); }

void MainWindowDialog::runModal() { ShowModal(); }

void MainWindowDialog::stopModal() {
  if (IsModal()) EndModal(wxID_OK);
}

void MainWindowDialog::close() { Hide(); }

void MainWindowDialog::terminate(int status) { setup::exitWith(status); }

}  // namespace aftersetup
