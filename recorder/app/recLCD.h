// The display panel: a picture of a device display with the product logo and six white texts:
// file format, sample rate, bit rate, channel mode, the status word and the elapsed time. Mouse
// events go on to the parent, so that the window can be dragged by its display.
#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/window.h>

#include <array>

namespace recorder {

class recLCD : public wxWindow {
 public:
  static constexpr int kSlotCount = 6;

  // The panel takes the size of the screen picture (`size` is not used).
  recLCD(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, const wxString& screen,
         const wxString& logo);

  // Slots 1 to 5 take the texts; slot 6 the time of `seconds` as hh:mm:ss, unless it is -1 (then
  // slot 6 keeps its text).
  void setText(const wxString& type, const wxString& rate, const wxString& bitrate, const wxString& channels,
               const wxString& status, int seconds);
  // Slot 1 to 6.
  const wxString& getSlotText(int slot) const { return m_slots.at(size_t(slot - 1)).text; }
  // "%02d:%02d:%02d"; the hours grow beyond two digits.
  static wxString timeText(int seconds);

 protected:
  virtual void onMouseEvents(wxMouseEvent& event);
  virtual void onPaint(wxPaintEvent& event);
  virtual void onEraseBG(wxEraseEvent& event);

 private:
  struct slot {
    wxString text;
    int x = 0, y = 0;
    wxFont font;
    wxColour colour;
  };
  wxBitmap m_screen;
  wxBitmap m_logo;
  std::array<slot, kSlotCount> m_slots;
};

}  // namespace recorder
