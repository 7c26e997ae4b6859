#include "setup/common/DeviceNAWindowDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/foundation/Bundle.h"

namespace setup {

wxString toWx(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

namespace {
wxString localized(const char* key) { return toWx(foundation::Bundle::main().localizedString(key, "", "")); }
}  // namespace

DeviceNAWindowDialog::DeviceNAWindowDialog()
    : wxDialog(nullptr, wxID_ANY, localized("DEVICE_NA_TITLE"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxStaticText(this, wxID_ANY, localized("DEVICE_NA_TEXT"));
  text->Wrap(FromDIP(360));
  column->Add(text, 1, wxALL | wxEXPAND, FromDIP(20));
  auto* ok = new wxButton(this, wxID_OK, localized("OK"));
  ok->SetDefault();
  column->Add(ok, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(20));
  SetSizerAndFit(column);
  Centre();

  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (onOK) onOK();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    if (onClose) onClose();
    if (IsModal()) EndModal(wxID_CANCEL);
    Hide();
  });
}

void DeviceNAWindowDialog::activateIgnoringOtherApps() { Raise(); }

void DeviceNAWindowDialog::runModal() { ShowModal(); }

void DeviceNAWindowDialog::stopModal() {
  if (IsModal()) EndModal(wxID_OK);
}

void DeviceNAWindowDialog::close() { Hide(); }

}  // namespace setup
