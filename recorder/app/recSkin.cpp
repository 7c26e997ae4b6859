/*
 * Helpers for controls that sit on a painted window: loading pictures, sizing fonts, copying the
 * parent's picture beneath a control, and passing mouse events up. Backdrop and forwarding both
 * rely on the child's position to convert between child and parent coordinates.
 */
#include "recorder/app/recSkin.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/toplevel.h>

namespace recorder {

wxBitmap recLoadBitmap(const wxString& path) {
  if (path.empty() || !wxFileName::FileExists(path)) return wxBitmap();
  wxLogNull quiet;  // a damaged picture is left out, not reported
  wxBitmap bitmap;
  if (!bitmap.LoadFile(path, wxBITMAP_TYPE_ANY)) return wxBitmap();
  return bitmap;
}

wxFont recFont(int points) {
  return wxFont(wxFontInfo(wxSize(0, points)).Family(wxFONTFAMILY_DEFAULT));
}

void recDrawBackdrop(wxWindow& window, wxDC& dc) {
  const auto* host = dynamic_cast<const recSkinHost*>(window.GetParent());
  if (!host) return;
  const wxBitmap& skin = host->skinBackground();
  if (!skin.IsOk()) return;
  // GetSubBitmap needs a rectangle inside the bitmap. A control at (20, 30) sized 100x40 over an
  // 80x200 skin gets (20, 30) sized 60x40, drawn at its own (0, 0).
  const wxRect area = wxRect(window.GetPosition(), window.GetClientSize()).Intersect(wxRect(skin.GetSize()));
  if (area.IsEmpty()) return;
  dc.DrawBitmap(skin.GetSubBitmap(area), area.GetPosition() - window.GetPosition(), false);
}

const std::vector<wxEventType>& recMouseEventTypes() {
  static const std::vector<wxEventType> types{
      wxEVT_LEFT_DOWN,   wxEVT_LEFT_UP,   wxEVT_LEFT_DCLICK,   wxEVT_MIDDLE_DOWN,  wxEVT_MIDDLE_UP,
      wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,    wxEVT_RIGHT_DCLICK, wxEVT_MOTION,
      wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL};
  return types;
}

void recForwardMouseEvent(wxWindow& child, const wxMouseEvent& event) {
  wxWindow* parent = child.GetParent();
  if (!parent) return;
  wxMouseEvent copy(event);
  const wxPoint offset = child.GetPosition();
  // With the child at (10, 20), a press at (3, 4) reaches the parent as (13, 24).
  copy.m_x += offset.x;
  copy.m_y += offset.y;
  copy.SetEventObject(parent);
  wxPostEvent(parent, copy);
}

bool recIsSeen(const wxWindow& control) {
  if (!control.IsShownOnScreen()) return false;
  const auto* top = dynamic_cast<const wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<wxWindow*>(&control)));
  // A control without a top-level window cannot be minimized, so being shown is enough.
  return !top || !top->IsIconized();
}

}  // namespace recorder
