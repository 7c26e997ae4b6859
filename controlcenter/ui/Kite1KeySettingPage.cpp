/*
 * Builds the key tab and links its three function menus, pictures and volume slider to the
 * controller. A user's choice calls the controller without a value, and the getters then give the
 * widget's state. Pictures are loaded by name from the bundle each time they are set.
 */
#include "controlcenter/ui/Kite1KeySettingPage.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cmath>

#include "controlcenter/ui/KROPopUpButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Text.h"

namespace kro::ui {

using ::ui::localized;
using ::ui::toWx;

// A missing resource and a file that does not load both end in an empty bitmap, so callers need no
// error path. The PNG handler must be registered before this runs; the application's OnInit does
// so before it makes the windows.
wxBitmap bundleImage(const std::string& name) {
  const auto path = foundation::Bundle::main().pathForResource(name, "png", "Images");
  wxImage image;
  if (!path || !image.LoadFile(toWx(path->string()), wxBITMAP_TYPE_PNG)) return wxBitmap();
  return wxBitmap(image);
}

Kite1KeySettingPage::Kite1KeySettingPage(wxWindow* tabView) : wxPanel(tabView) {
  const int gap = FromDIP(8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_KeyHintImage = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
  row->Add(m_KeyHintImage, 0, wxALL, gap);

  auto* keys = new wxFlexGridSizer(3, gap, gap);
  keys->AddGrowableCol(2);
  const char* labels[3] = {"UI_F1", "UI_F2", "UI_F3"};
  using Action = void (KROKite1KeySetting::*)();
  const Action choose[3] = {&KROKite1KeySetting::setCustomKey1Function, &KROKite1KeySetting::setCustomKey2Function,
                            &KROKite1KeySetting::setCustomKey3Function};
  // Index 0 to 2 stands for F1 to F3 in the labels, actions, icons and menus alike, and it is the
  // list number the methods below take.
  for (size_t i = 0; i < 3; ++i) {
    keys->Add(new wxStaticText(this, wxID_ANY, localized(labels[i])), 0, wxALIGN_CENTER_VERTICAL);
    m_icons[i] = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    keys->Add(m_icons[i], 0, wxALIGN_CENTER_VERTICAL);
    m_lists[i] = new KROPopUpButton(this);
    keys->Add(m_lists[i], 1, wxEXPAND);
    m_lists[i]->Bind(wxEVT_CHOICE, [this, action = choose[i]](wxCommandEvent&) {
      if (m_controller) (m_controller->*action)();
    });
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(keys, 0, wxEXPAND | wxTOP, gap);
  column->Add(new wxStaticText(this, wxID_ANY, localized("UI_KEY_TONE_VOLUME")), 0, wxTOP, 2 * gap);
  m_KeyVolume = new wxSlider(this, wxID_ANY, 0, 0, 100);
  column->Add(m_KeyVolume, 0, wxEXPAND);
  m_KeyVolume->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
    if (m_controller) m_controller->setKeyVolume();
  });
  row->Add(column, 1, wxEXPAND | wxRIGHT, gap);
  SetSizer(row);
}

// The new pictures can differ in size from the old ones, so the page is laid out again.
void Kite1KeySettingPage::setKeyImages(const std::array<std::string, 3>& names) {
  for (size_t i = 0; i < 3; ++i) m_icons[i]->SetBitmap(bundleImage(names[i]));
  Layout();
}

void Kite1KeySettingPage::setKeyHintImage(const std::string& name) {
  // Kept even when no picture of that name loads: keyHintImage tells what was asked for, not what
  // was found.
  m_keyHintName = name;
  m_KeyHintImage->SetBitmap(bundleImage(name));
  Layout();
}

// The list number must be 0, 1 or 2; it is used as an array index as it stands.
void Kite1KeySettingPage::setFunctionItems(int list, const std::vector<std::string>& titles) {
  m_lists[size_t(list)]->Set(toWx(titles));
}

void Kite1KeySettingPage::selectFunction(int list, int32_t index) { m_lists[size_t(list)]->SetSelection(index); }

int32_t Kite1KeySettingPage::selectedFunction(int list) const { return m_lists[size_t(list)]->GetSelection(); }

// Replaces both handlers of the menu; an empty function switches that report off.
void Kite1KeySettingPage::setMouseHandlers(int list, std::function<void()> entered, std::function<void()> exited) {
  m_lists[size_t(list)]->setMouseEnteredHandler(std::move(entered));
  m_lists[size_t(list)]->setMouseExitedHandler(std::move(exited));
}

// Rounds because the product can fall just short of the whole number: 0.29 * 100.0 comes out
// slightly below 29, and plain truncation would set 28.
void Kite1KeySettingPage::setKeyVolume(double value) { m_KeyVolume->SetValue(int(std::lround(value * 100.0))); }

// The result moves in steps of 0.01, so a finer volume given to setKeyVolume does not come back
// exactly.
double Kite1KeySettingPage::keyVolume() const { return m_KeyVolume->GetValue() / 100.0; }

}  // namespace kro::ui
