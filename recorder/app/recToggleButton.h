// A two-way switch drawn from three pictures (up or off, mouse over, down or on). A press and
// release flips it between off and on (from mouse over it turns on) and hands the parent a
// check-box event whose client data points at the new state, before the release returns.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

namespace recorder {

enum recToggleButtonState : int { kToggleUp = 0, kToggleMouseOver = 1, kToggleDown = 2 };

class recToggleButton : public wxWindow {
 public:
  // The window takes the size of the up picture (`size` is not used).
  recToggleButton(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, const wxString& up,
                  const wxString& mouseOver, const wxString& down);

  virtual int getCurrentState() const { return m_state; }
  // Only the picture changes; the window stays enabled.
  virtual void setCurrentState(int state);

 protected:
  virtual void onMouseLeftDown(wxMouseEvent& event);
  virtual void onMouseLeftUp(wxMouseEvent& event);
  virtual void onMouseEntering(wxMouseEvent& event);
  virtual void onMouseLeaving(wxMouseEvent& event);
  virtual void onMouseMoving(wxMouseEvent& event);
  virtual void onPaint(wxPaintEvent& event);
  virtual void onEraseBG(wxEraseEvent& event);

 private:
  int m_state = kToggleUp;
  wxBitmap m_up, m_mouseOver, m_down;
  bool m_pressed = false;
};

}  // namespace recorder
