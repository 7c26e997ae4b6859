// A horizontal slider drawn from a thumb and a track picture, with a second pair for its
// disabled look. Values run from 0 to the maximum; pressing or dragging on it moves the thumb
// and posts its parent a line-up scroll event carrying the new value.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

namespace recorder {

enum recSliderState : int { kSliderEnabled = 0, kSliderDisabled = 1 };

class recSlider : public wxWindow {
 public:
  // The window is as wide as the wider and as high as the higher of the thumb and the track.
  recSlider(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, const wxString& thumb,
            const wxString& track, int maximum, int initialValue, const wxString& disabledThumb,
            const wxString& disabledTrack);

  int getCurrentValue() const { return m_value; }
  // Limits the value to 0 ... maximum and moves the thumb to it.
  virtual void setCurrentValue(int value);
  // The slider takes input exactly when it is enabled.
  void setCurrentState(int state);
  int getCurrentState() const { return m_state; }
  // The value of a thumb centred at x. An empty range (maximum 0) has only the value 0.
  int posToValue(int x) const;
  int getThumbPosition() const { return m_thumbPosition; }

  // The owner may change the maximum at any time; the thumb follows at the next setCurrentValue.
  int maximum = 0;

 protected:
  virtual void onPaint(wxPaintEvent& event);
  virtual void onEraseBG(wxEraseEvent& event);
  virtual void onMouseLeftDown(wxMouseEvent& event);
  virtual void onMouseLeftUp(wxMouseEvent& event);
  virtual void onMouseEvents(wxMouseEvent& event);

 private:
  // Places the thumb under the pointer (kept on the track) and reports the value.
  void moveThumbTo(int x);

  int m_state = kSliderEnabled;
  int m_thumbPosition = 0;
  bool m_dragging = false;
  wxBitmap m_thumb, m_track, m_disabledThumb, m_disabledTrack;
  int m_value = 0;
};

}  // namespace recorder
