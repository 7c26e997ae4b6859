/*
 * Builds the About window once, in the constructor, and afterwards changes only its firmware line.
 * Fixed texts come from the "MainMenu" string table, the name and icon from the bundle's info
 * dictionary. The two version labels are kept as members: updateFwVersion() rewrites one of them,
 * and the two text getters read back what the labels show, so no separate copy of the versions is
 * held.
 */
#include "console/VersionWindow.h"

#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "platform/ui/Text.h"
#include "platform/ui/Windows.h"

namespace kite2 {

namespace {
constexpr int kIconSize = 64;

std::string localized(const foundation::Bundle& bundle, const std::string& key) {
  return bundle.localizedString(key, "DefaultValue1", "MainMenu");
}
}  // namespace

// The title is looked up through the parameter, since the wxFrame base is constructed before
// m_bundle exists.
VersionWindow::VersionWindow(const foundation::Bundle& bundle)
    : wxFrame(nullptr, wxID_ANY, ui::toWx(localized(bundle, "MENU_ABOUT")), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)),
      m_bundle(bundle) {
  auto* panel = new wxPanel(this);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The application's icon and name.
  wxBitmap icon(kIconSize, kIconSize);
  const foundation::Value& iconName = bundle.objectForInfoDictionaryKey("CFBundleIconFile");
  if (iconName.isString())
    if (const auto path = bundle.pathForResource(iconName.stringValue(), "")) {
      wxImage picture;
      if (picture.LoadFile(ui::toWx(path->string()))) icon = wxBitmap(picture.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
    }
  row->Add(new wxStaticBitmap(panel, wxID_ANY, icon), 0, wxALL, 16);
  auto* column = new wxBoxSizer(wxVERTICAL);
  const foundation::Value& name = bundle.objectForInfoDictionaryKey("CFBundleName");
  auto* textAppName = new wxStaticText(panel, wxID_ANY, ui::toWx(name.isString() ? name.stringValue() : std::string()));
  wxFont bold = textAppName->GetFont();
  // The name is set relative to the platform's default label size, so it stays larger whatever
  // that size is.
  bold.SetPointSize(bold.GetPointSize() + 4);
  bold.MakeBold();
  textAppName->SetFont(bold);
  column->Add(textAppName, 0, wxBOTTOM, 8);
  m_labelSwVersion = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  m_labelFwVersion = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  column->Add(m_labelSwVersion, 0, wxBOTTOM, 4);
  column->Add(m_labelFwVersion, 0);
  row->Add(column, 1, wxTOP | wxRIGHT | wxBOTTOM, 16);
  panel->SetSizer(row);
  auto* frame = new wxBoxSizer(wxVERTICAL);
  frame->Add(panel, 1, wxEXPAND);
  SetSizer(frame);
  // Set before updateFwVersion(), whose Fit() then measures both finished labels.
  m_labelSwVersion->SetLabel(ui::toWx(localized(bundle, "ABOUT_SOFTWARE_VERSION") + " " + kSoftwareVersion));
  updateFwVersion(kUnknownFirmware);
  ui::hideWhenClosed(*this);
}

void VersionWindow::showWindow() {
  Show();
  Raise();
}

void VersionWindow::updateFwVersion(const std::string& version) {
  m_labelFwVersion->SetLabel(ui::toWx(localized(m_bundle, "ABOUT_FIRMWARE_VERSION") + " " + version));
  // The frame has no resize border, so it has to grow or shrink here when the new text has another
  // width.
  Fit();
  Layout();
}

std::string VersionWindow::softwareVersionText() const { return ui::fromWx(m_labelSwVersion->GetLabel()); }

std::string VersionWindow::firmwareVersionText() const { return ui::fromWx(m_labelFwVersion->GetLabel()); }

}  // namespace kite2
