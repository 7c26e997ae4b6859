/*
 * Draws a text over the skin's backdrop and hands its mouse events on through
 * recForwardMouseEvent. setText only stores text, font and colour and asks for a repaint; onPaint
 * later reads all three.
 */
#include "recorder/app/recStaticText.h"

#include <wx/dcbuffer.h>

#include "recorder/app/recSkin.h"

namespace recorder {

recStaticText::recStaticText(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : m_font(*wxNORMAL_FONT) {
  // Must come before Create, and wxAutoBufferedPaintDC in onPaint relies on this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, size, 0, "panel");
  Bind(wxEVT_PAINT, &recStaticText::onPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &recStaticText::onEraseBG, this);
  for (const wxEventType type : recMouseEventTypes()) Bind(wxEventTypeTag<wxMouseEvent>(type), &recStaticText::onMouseEvents, this);
}

void recStaticText::setText(const wxString& text, const wxFont& font, const wxColour& colour) {
  m_text = text;
  m_font = font;
  m_colour = colour;
  Refresh();
}

void recStaticText::onMouseEvents(wxMouseEvent& event) { recForwardMouseEvent(*this, event); }

void recStaticText::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  recDrawBackdrop(*this, dc);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(m_font);
  dc.SetTextForeground(m_colour);
  dc.DrawText(m_text, 0, 0);
}

// Handling the event without Skip stops the default erase, which would flicker before onPaint
// draws.
void recStaticText::onEraseBG(wxEraseEvent&) {}

}  // namespace recorder
