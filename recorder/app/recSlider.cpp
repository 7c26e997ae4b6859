/*
 * Draws a horizontal slider from pictures and turns mouse positions into values. Setting a value
 * computes the thumb's centre in pixels; pressing or dragging goes the other way, through
 * moveThumbTo and posToValue, and posts a scroll event to the parent. Both directions share the
 * same step, pixels per value, so they must be changed together.
 */
#include "recorder/app/recSlider.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>

#include "recorder/app/recSkin.h"

namespace recorder {

namespace {

int widthOf(const wxBitmap& b) { return b.IsOk() ? b.GetWidth() : 0; }
int heightOf(const wxBitmap& b) { return b.IsOk() ? b.GetHeight() : 0; }

}  // namespace

recSlider::recSlider(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                     const wxString& thumb, const wxString& track, int maximum, int initialValue,
                     const wxString& disabledThumb, const wxString& disabledTrack)
    : maximum(maximum) {
  // wxAutoBufferedPaintDC in onPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, size, 0, "panel");
  m_thumb = recLoadBitmap(thumb);
  m_track = recLoadBitmap(track);
  m_disabledThumb = recLoadBitmap(disabledThumb);
  m_disabledTrack = recLoadBitmap(disabledTrack);
  // The enabled pictures decide the final size, replacing the one passed in; a missing picture
  // counts as 0.
  const wxSize own(std::max(widthOf(m_thumb), widthOf(m_track)), std::max(heightOf(m_thumb), heightOf(m_track)));
  SetSize(own);
  SetClientSize(own);

  Bind(wxEVT_PAINT, &recSlider::onPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &recSlider::onEraseBG, this);
  Bind(wxEVT_LEFT_DOWN, &recSlider::onMouseLeftDown, this);
  Bind(wxEVT_LEFT_UP, &recSlider::onMouseLeftUp, this);
  Bind(wxEVT_MOTION, &recSlider::onMouseEvents, this);
  Bind(wxEVT_LEAVE_WINDOW, &recSlider::onMouseEvents, this);
  // Comes last because the thumb's position depends on the loaded thumb and the final client
  // width.
  setCurrentValue(initialValue);
}

void recSlider::setCurrentValue(int value) {
  // The inner max keeps clamp's upper bound from falling below 0, which would be undefined.
  m_value = std::clamp(value, 0, std::max(maximum, 0));
  const int thumbWidth = widthOf(m_thumb);
  // An empty range leaves the thumb at the start of the track.
  const float step = maximum > 0 ? float(GetClientSize().x - thumbWidth) / float(maximum) : 0.0f;
  // With a client width of 220, a thumb of 20 and a maximum of 100, the step is 2 and value 50
  // puts the centre at 110. No scroll event is posted from here.
  const int position = int(step * float(m_value) + float(thumbWidth / 2));
  if (position == m_thumbPosition) return;  // drawn as it is
  m_thumbPosition = position;
  Refresh();
}

void recSlider::setCurrentState(int state) {
  if (state == m_state) return;
  Enable(state != kSliderDisabled);
  m_state = state;
  Refresh();
}

int recSlider::posToValue(int x) const {
  const int thumbWidth = widthOf(m_thumb);
  const float step = maximum > 0 ? float(GetClientSize().x - thumbWidth) / float(maximum) : 0.0f;
  if (step <= 0.0f) return 0;  // no range, or no room for the thumb to move
  // Inverse of the sum in setCurrentValue: x = 110 with step 2 and a 20-pixel thumb gives 50, and
  // x = 111 rounds 50.5 up to 51.
  return int(std::lround(float(x - thumbWidth / 2) / step));
}

void recSlider::moveThumbTo(int x) {
  const int half = widthOf(m_thumb) / 2;
  const int trackWidth = widthOf(m_track);
  if (x < half) x = half;
  // Keeps the whole thumb on the track: a 220-pixel track and a 20-pixel thumb allow centres from
  // 10 to 210.
  if (x + half > trackWidth) x = trackWidth - half;
  m_thumbPosition = x;
  Refresh();
  m_value = posToValue(m_thumbPosition);
  // The same event type is sent whichever way the thumb moves, so the receiver must read the
  // position. It is queued and handled later.
  wxScrollEvent event(wxEVT_SCROLL_LINEUP, GetId(), m_value, wxHORIZONTAL);
  event.SetEventObject(this);
  wxPostEvent(GetParent(), event);
}

void recSlider::onMouseLeftDown(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  m_dragging = true;
  moveThumbTo(event.GetX());
}

void recSlider::onMouseLeftUp(wxMouseEvent&) { m_dragging = false; }

void recSlider::onMouseEvents(wxMouseEvent& event) {
  if (event.Leaving()) {
    // The mouse is not captured here, so a release outside would go unnoticed; leaving therefore
    // ends the drag.
    m_dragging = false;
  } else if (event.Dragging() && m_dragging && IsEnabled()) {
    moveThumbTo(event.GetX());
  }
}

void recSlider::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  recDrawBackdrop(*this, dc);
  const bool enabled = m_state == kSliderEnabled;
  const wxBitmap& track = enabled ? m_track : m_disabledTrack;
  const wxBitmap& thumb = enabled ? m_thumb : m_disabledThumb;
  if (track.IsOk()) dc.DrawBitmap(track, 0, GetClientSize().y / 2 - track.GetHeight() / 2, true);
  // m_thumbPosition is the centre, so half the width is taken off to get the left edge.
  if (thumb.IsOk()) dc.DrawBitmap(thumb, m_thumbPosition - thumb.GetWidth() / 2, 0, true);
}

// Left empty so that nothing is erased before onPaint draws, which would flicker.
void recSlider::onEraseBG(wxEraseEvent&) {}

}  // namespace recorder
