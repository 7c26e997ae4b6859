/*
 * Paints a display picture, a logo and a row of text slots, and passes mouse events on through
 * recForwardMouseEvent(). The constructor fixes each slot's position, font and colour; setText()
 * later changes the texts alone and asks for a repaint if one of them differs. onPaint() redraws
 * everything from the stored slots, so no drawing happens outside a paint event.
 */
#include "recorder/app/recLCD.h"

#include <wx/dcbuffer.h>

#include "recorder/app/recSkin.h"

namespace recorder {

recLCD::recLCD(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, const wxString& screen,
               const wxString& logo) {
  // The buffered paint DC used in onPaint() requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, size, 0, "panel");
  m_screen = recLoadBitmap(screen);
  if (!logo.empty()) m_logo = recLoadBitmap(logo);
  struct place {
    int x, y, points;
  };
  constexpr place places[kSlotCount] = {{20, 30, 18}, {90, 30, 18}, {170, 30, 18}, {265, 30, 18}, {20, 70, 18},
                                        {140, 70, 22}};
  // The order of the places is the order in which setText() fills the slots, so the two must
  // change together.
  for (int i = 0; i < kSlotCount; ++i)
    m_slots[size_t(i)] = slot{wxString(), places[i].x, places[i].y, recFont(places[i].points), *wxWHITE};
  SetSize(m_screen.IsOk() ? m_screen.GetSize() : wxSize(0, 0));

  Bind(wxEVT_PAINT, &recLCD::onPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &recLCD::onEraseBG, this);
  for (const wxEventType type : recMouseEventTypes()) Bind(wxEventTypeTag<wxMouseEvent>(type), &recLCD::onMouseEvents, this);
}

wxString recLCD::timeText(int seconds) {
  // For example, 3725 seconds give 3725 / 3600 = 1, 125 / 60 = 2 and 3725 % 60 = 5, shown as
  // 01:02:05.
  return wxString::Format("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

void recLCD::setText(const wxString& type, const wxString& rate, const wxString& bitrate, const wxString& channels,
                     const wxString& status, int seconds) {
  bool changed = false;
  auto put = [&](slot& s, const wxString& text) {
    if (s.text == text) return;
    s.text = text;
    changed = true;
  };
  put(m_slots[0], type);
  put(m_slots[1], rate);
  put(m_slots[2], bitrate);
  put(m_slots[3], channels);
  put(m_slots[4], status);
  if (seconds != -1) put(m_slots[5], timeText(seconds));
  // Only what changed is drawn, and nothing while the window is hidden or minimized: it is drawn
  // as it is when it shows again.
  if (changed && recIsSeen(*this)) Refresh();
}

void recLCD::onMouseEvents(wxMouseEvent& event) { recForwardMouseEvent(*this, event); }

void recLCD::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  // The backdrop comes first because the bitmaps are drawn with their transparency and let it show
  // through.
  recDrawBackdrop(*this, dc);
  if (m_screen.IsOk()) dc.DrawBitmap(m_screen, 0, 0, true);
  if (m_logo.IsOk()) dc.DrawBitmap(m_logo, 270, 10, true);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  for (const slot& s : m_slots) {
    dc.SetFont(s.font);
    dc.SetTextForeground(s.colour);
    dc.DrawText(s.text, s.x, s.y);
  }
}

// Left empty so that the background is not erased before onPaint() covers it, which would flicker.
void recLCD::onEraseBG(wxEraseEvent&) {}

}  // namespace recorder
