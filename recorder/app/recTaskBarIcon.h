// The recorder's icon in the desktop's tray: its picture and tool tip, a click that brings the
// window back, and the window's Help menu (About, the maker's web site) and Quit on the icon's
// menu, since the skinned window has no menu bar. A desktop without a tray gets no icon; the recorder
// goes on without it.
#pragma once

#include <wx/taskbar.h>

#include <functional>

class wxMenu;

namespace recorder {

class recTaskBarIcon : public wxTaskBarIcon {
 public:
  // Installs the icon when the desktop has a tray; isInstalled tells whether it was.
  recTaskBarIcon(wxWindow* window, const wxString& iconPath, const wxString& toolTip);
  ~recTaskBarIcon() override;

  bool isInstalled() const { return m_installed; }
  // The texts of the menu's items (wxID_ABOUT, wxID_HELP, wxID_EXIT); their commands go to the
  // window.
  void setMenuTexts(const wxString& about, const wxString& help, const wxString& quit);
  // What a click on the icon does (the window comes back).
  void setOnClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }
  // The menu the icon offers; the caller owns it.
  wxMenu* makeMenu() const;

 protected:
  wxMenu* CreatePopupMenu() override { return makeMenu(); }

 private:
  void onMenu(wxCommandEvent& event);

  wxWindow* m_window;
  bool m_installed = false;
  wxString m_aboutText, m_helpText, m_quitText;
  std::function<void()> m_onClick;
};

}  // namespace recorder
