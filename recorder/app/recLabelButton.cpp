/*
 * Draws a button from state pictures and turns mouse events into button clicks. The mouse handlers
 * move m_state between up, mouse over and down through setState(), which repaints, and onPaint()
 * picks the picture by that state. The disabled state is entered and left through
 * setCurrentState(), which also switches the window's input. Clicks go out through postClick(),
 * which queues them instead of calling the handler at once.
 */
#include "recorder/app/recLabelButton.h"

#include <wx/dcbuffer.h>
#include <wx/utils.h>

#include "recorder/app/recSkin.h"

namespace recorder {

recLabelButton::recLabelButton(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               const wxString& up, const wxString& mouseOver, const wxString& down,
                               const wxString& disabled, const wxString& label) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, size, 0, "panel");
  m_up = recLoadBitmap(up);
  m_mouseOver = recLoadBitmap(mouseOver);
  m_down = recLoadBitmap(down);
  m_disabled = recLoadBitmap(disabled);
  if (!label.empty()) m_label = recLoadBitmap(label);
  SetSize(m_up.IsOk() ? m_up.GetSize() : wxSize(0, 0));

  Bind(wxEVT_ENTER_WINDOW, &recLabelButton::onMouseEntering, this);
  Bind(wxEVT_LEAVE_WINDOW, &recLabelButton::onMouseLeaving, this);
  Bind(wxEVT_MOTION, &recLabelButton::onMouseMoving, this);
  Bind(wxEVT_LEFT_DOWN, &recLabelButton::onMouseLeftDown, this);
  Bind(wxEVT_LEFT_UP, &recLabelButton::onMouseLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &recLabelButton::onMouseDClick, this);
  Bind(wxEVT_PAINT, &recLabelButton::onPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &recLabelButton::onEraseBG, this);
  Refresh();
}

void recLabelButton::setState(int state) {
  m_state = state;
  Refresh();
}

void recLabelButton::setCurrentState(int state) {
  // Input and look change together here; setState() alone would leave a disabled picture on a
  // window that still takes clicks.
  Enable(state != kLabelDisabled);
  setState(state);
}

void recLabelButton::setText(const wxString& text, const wxPoint& position, const wxColour& disabledColour) {
  m_text = text;
  m_textPosition = position;
  m_disabledTextColour = disabledColour;
  Refresh();
}

void recLabelButton::followPointer() {
  // Both the rectangle and the pointer position are in screen coordinates, so they can be compared
  // directly.
  if (m_state == kLabelMouseOver && !GetScreenRect().Contains(wxGetMousePosition())) setState(kLabelUp);
}

void recLabelButton::setUpImg(const wxString& path) {
  m_up = recLoadBitmap(path);
  Refresh();
}
void recLabelButton::setMouseOverImg(const wxString& path) {
  m_mouseOver = recLoadBitmap(path);
  Refresh();
}
void recLabelButton::setDownImg(const wxString& path) {
  m_down = recLoadBitmap(path);
  Refresh();
}
void recLabelButton::setDisabledImg(const wxString& path) {
  m_disabled = recLoadBitmap(path);
  Refresh();
}

// Posting lets the mouse handler finish before the click is handled, so a click that opens a modal
// window does not run inside it.
void recLabelButton::postClick(wxWindow* target) {
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  click.SetEventObject(this);
  wxPostEvent(target, click);
}

void recLabelButton::onMouseEntering(wxMouseEvent& event) {
  // A pointer that enters with the left button held began its press elsewhere, so the button keeps
  // its up look.
  if (m_state == kLabelUp && !event.LeftIsDown()) setState(kLabelMouseOver);
}

void recLabelButton::onMouseMoving(wxMouseEvent& event) {
  // Repeats the test of onMouseEntering() for a pointer that is already inside: after a drag into
  // the button ends there, no new enter event comes, and the next motion brings the hover look.
  if (m_state == kLabelUp && !event.LeftIsDown()) setState(kLabelMouseOver);
}

void recLabelButton::onMouseLeaving(wxMouseEvent& event) {
  if (m_state == kLabelDisabled) return;
  // Dragging out with the button held drops the down state, so the press no longer shows.
  if (event.LeftIsDown() || m_state == kLabelMouseOver) setState(kLabelUp);
}

void recLabelButton::onMouseLeftDown(wxMouseEvent&) {
  if (m_state == kLabelMouseOver) setState(kLabelDown);
}

void recLabelButton::onMouseLeftUp(wxMouseEvent&) {
  if (m_state == kLabelDisabled) return;
  if (m_state == kLabelDown) {
    setState(kLabelMouseOver);
    postClick(GetParent());
  } else {
    // Sent to the button itself: as a command event it travels up to the parent.
    postClick(this);
  }
}

void recLabelButton::onMouseDClick(wxMouseEvent&) {
  // The second press of a double click arrives here in place of a left-down event, so the click is
  // posted without passing through the down state.
  if (m_state != kLabelDisabled) postClick(GetParent());
}

void recLabelButton::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  recDrawBackdrop(*this, dc);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxBitmap* pictures[] = {&m_up, &m_mouseOver, &m_down, &m_disabled};
  // The state is the index into pictures, in the order of the enum; a value outside 0 to 3 falls
  // back to the up picture, which keeps the index in range.
  const wxBitmap& picture = *pictures[m_state >= kLabelUp && m_state <= kLabelDisabled ? m_state : kLabelUp];
  if (picture.IsOk()) dc.DrawBitmap(picture, 0, 0, true);
  // Centres the label vertically: a button 40 pixels high with a label of 20 draws it at y = (40 -
  // 20) / 2 = 10.
  if (m_label.IsOk()) dc.DrawBitmap(m_label, 5, (GetClientSize().y - m_label.GetHeight()) / 2, true);
  if (!m_text.empty()) {
    dc.SetFont(recFont(12));
    dc.SetTextForeground(m_state == kLabelDisabled ? m_disabledTextColour : *wxBLACK);
    dc.DrawText(m_text, m_textPosition);
  }
}

void recLabelButton::onEraseBG(wxEraseEvent&) {}

}  // namespace recorder
