/*
 * Keeps one state that picks the picture to draw, and changes it through setCurrentState, which
 * repaints. Pointer movement swaps up and mouse over; a press followed by a release flips the
 * switch and sends the parent a check-box event.
 */
#include "recorder/app/recToggleButton.h"

#include <wx/dcbuffer.h>

#include "recorder/app/recSkin.h"

namespace recorder {

recToggleButton::recToggleButton(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                 const wxString& up, const wxString& mouseOver, const wxString& down) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, size, 0, "panel");
  m_up = recLoadBitmap(up);
  m_mouseOver = recLoadBitmap(mouseOver);
  m_down = recLoadBitmap(down);
  // Without an up picture the window shrinks to nothing, whatever the other two pictures are.
  SetSize(m_up.IsOk() ? m_up.GetSize() : wxSize(0, 0));

  Bind(wxEVT_LEFT_DOWN, &recToggleButton::onMouseLeftDown, this);
  Bind(wxEVT_LEFT_UP, &recToggleButton::onMouseLeftUp, this);
  Bind(wxEVT_ENTER_WINDOW, &recToggleButton::onMouseEntering, this);
  Bind(wxEVT_LEAVE_WINDOW, &recToggleButton::onMouseLeaving, this);
  Bind(wxEVT_MOTION, &recToggleButton::onMouseMoving, this);
  Bind(wxEVT_PAINT, &recToggleButton::onPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &recToggleButton::onEraseBG, this);
}

void recToggleButton::setCurrentState(int state) {
  if (state == m_state) return;  // drawn as it is
  m_state = state;
  Refresh();
}

void recToggleButton::onMouseLeftDown(wxMouseEvent&) {
  // Remembers that the press began here while enabled; onMouseLeftUp ignores a release without it.
  if (IsEnabled()) m_pressed = true;
}

void recToggleButton::onMouseLeftUp(wxMouseEvent&) {
  if (!m_pressed || !IsEnabled()) return;
  // Anything but down turns on: 0 (up) and 1 (mouse over) both become 2, and 2 becomes 0.
  setCurrentState(m_state == kToggleDown ? kToggleUp : kToggleDown);
  wxCommandEvent event(wxEVT_CHECKBOX, GetId());
  event.SetEventObject(this);
  // This points at the member, not at a copy. If a handler calls setCurrentState, the pointed
  // value changes with it, while the event's int keeps the value from the release.
  event.SetClientData(&m_state);
  event.SetInt(m_state);
  GetParent()->GetEventHandler()->ProcessEvent(event);
  m_pressed = false;
}

void recToggleButton::onMouseEntering(wxMouseEvent& event) {
  if (m_state == kToggleUp && !event.LeftIsDown()) setCurrentState(kToggleMouseOver);
}

void recToggleButton::onMouseMoving(wxMouseEvent& event) {
  // Needed besides the enter event: after a click turns the switch off the pointer is still
  // inside, so the next movement is what brings back the mouse-over picture.
  if (m_state == kToggleUp && !event.LeftIsDown()) setCurrentState(kToggleMouseOver);
}

void recToggleButton::onMouseLeaving(wxMouseEvent& event) {
  if (event.LeftIsDown() || m_state == kToggleMouseOver) setCurrentState(kToggleUp);
}

void recToggleButton::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  recDrawBackdrop(*this, dc);
  const wxBitmap* pictures[] = {&m_up, &m_mouseOver, &m_down};
  // A state outside 0 to 2 would index past the array, so it draws the up picture instead; 3, for
  // example, does.
  const wxBitmap& picture = *pictures[m_state >= kToggleUp && m_state <= kToggleDown ? m_state : kToggleUp];
  if (picture.IsOk()) dc.DrawBitmap(picture, 0, 0, true);
}

void recToggleButton::onEraseBG(wxEraseEvent&) {}

}  // namespace recorder
