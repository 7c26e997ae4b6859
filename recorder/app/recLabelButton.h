// A button drawn from four state pictures (up, mouse over, down, disabled), with an optional
// label picture at its left edge and a text. A left-button release on the enabled button sends
// its parent a button click with the button's id, whatever state it shows.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

namespace recorder {

enum recLabelButtonState : int { kLabelUp = 0, kLabelMouseOver = 1, kLabelDown = 2, kLabelDisabled = 3 };

class recLabelButton : public wxWindow {
 public:
  // The window takes the size of the up picture (`size` is not used).
  recLabelButton(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, const wxString& up,
                 const wxString& mouseOver, const wxString& down, const wxString& disabled,
                 const wxString& label = wxString());

  virtual int getCurrentState() const { return m_state; }
  // The window takes input exactly when the state is not disabled.
  virtual void setCurrentState(int state);
  // The text, where it is drawn, and its colour while disabled (black otherwise).
  virtual void setText(const wxString& text, const wxPoint& position, const wxColour& disabledColour);

  // Drops the hover look when the pointer is no longer over the button: a modal window that took
  // the pointer keeps the button from hearing it leave.
  void followPointer();

  void setUpImg(const wxString& path);
  void setMouseOverImg(const wxString& path);
  void setDownImg(const wxString& path);
  void setDisabledImg(const wxString& path);

  const wxString& getText() const { return m_text; }
  const wxPoint& getTextPosition() const { return m_textPosition; }
  const wxColour& getDisabledTextColour() const { return m_disabledTextColour; }

 protected:
  virtual void onMouseEntering(wxMouseEvent& event);
  virtual void onMouseLeaving(wxMouseEvent& event);
  virtual void onMouseMoving(wxMouseEvent& event);
  virtual void onMouseLeftDown(wxMouseEvent& event);
  virtual void onMouseLeftUp(wxMouseEvent& event);
  virtual void onMouseDClick(wxMouseEvent& event);
  virtual void onPaint(wxPaintEvent& event);
  virtual void onEraseBG(wxEraseEvent& event);

 private:
  void setState(int state);
  void postClick(wxWindow* target);

  wxBitmap m_up, m_mouseOver, m_down, m_disabled;
  int m_state = kLabelUp;
  wxBitmap m_label;
  wxString m_text;
  wxPoint m_textPosition = wxDefaultPosition;
  wxColour m_disabledTextColour = *wxLIGHT_GREY;
};

}  // namespace recorder
