/*
 * Puts an icon in the tray and passes its input on: a left press runs the stored callback, a menu
 * command goes to the window's event handler. The bindings are made before the icon is tried, so
 * they exist even when none is installed.
 */
#include "recorder/app/recTaskBarIcon.h"

#include <wx/icon.h>
#include <wx/menu.h>

#include "recorder/app/recSkin.h"

namespace recorder {

recTaskBarIcon::recTaskBarIcon(wxWindow* window, const wxString& iconPath, const wxString& toolTip)
    : m_window(window) {
  Bind(wxEVT_MENU, &recTaskBarIcon::onMenu, this);
  Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
    if (m_onClick) m_onClick();
  });
  const wxBitmap picture = recLoadBitmap(iconPath);
  // Either way out leaves m_installed false, so the destructor does not remove an icon that was
  // never set.
  if (!picture.IsOk() || !wxTaskBarIcon::IsAvailable()) return;
  wxIcon icon;
  icon.CopyFromBitmap(picture);
  m_installed = SetIcon(icon, toolTip);
}

recTaskBarIcon::~recTaskBarIcon() {
  if (m_installed) RemoveIcon();
}

void recTaskBarIcon::setMenuTexts(const wxString& about, const wxString& help, const wxString& quit) {
  m_aboutText = about;
  m_helpText = help;
  m_quitText = quit;
}

// Builds a new menu on every call, because wxTaskBarIcon deletes the one it gets from
// CreatePopupMenu after showing it.
wxMenu* recTaskBarIcon::makeMenu() const {
  auto* menu = new wxMenu;
  menu->Append(wxID_ABOUT, m_aboutText, wxString());
  menu->Append(wxID_HELP, m_helpText, wxString());
  menu->AppendSeparator();
  menu->Append(wxID_EXIT, m_quitText, wxString());
  return menu;
}

void recTaskBarIcon::onMenu(wxCommandEvent& event) {
  // The window's Help menu: its handlers serve the commands.
  if (m_window) m_window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace recorder
