// A transparent text label over the skin. It passes every mouse event on to its parent, so that
// the window can be dragged by its labels.
#pragma once

#include <wx/font.h>
#include <wx/window.h>

namespace recorder {

class recStaticText : public wxWindow {
 public:
  recStaticText(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

  void setText(const wxString& text, const wxFont& font, const wxColour& colour);
  const wxString& getText() const { return m_text; }

 protected:
  virtual void onMouseEvents(wxMouseEvent& event);
  virtual void onPaint(wxPaintEvent& event);
  virtual void onEraseBG(wxEraseEvent& event);

 private:
  wxString m_text;
  wxFont m_font;
  wxColour m_colour = *wxBLACK;
};

}  // namespace recorder
