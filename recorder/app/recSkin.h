// What the skinned controls share: pictures loaded from files without complaint, the window's
// fonts, and the piece of the window's skin that shows through a control's transparent parts.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/window.h>

#include <vector>

namespace recorder {

// A picture file in any format the toolkit knows; an empty bitmap when the path is empty or the
// file is missing or unreadable (nothing is reported: that picture is simply not drawn).
wxBitmap recLoadBitmap(const wxString& path);

// A font of the default family, normal style and weight. The skin was laid out on a screen of 72
// dots per inch, where a point is a pixel: `points` is taken as the font's height in pixels, so
// that texts keep to their places on the skin whatever the resolution of this screen.
wxFont recFont(int points);

// A window that paints a skin under its children: its picture, in its own client coordinates.
class recSkinHost {
 public:
  virtual ~recSkinHost() = default;
  virtual const wxBitmap& skinBackground() const = 0;
};

// Draws the part of the parent's skin that lies under `window`, so that the control's pictures
// and texts appear over the skin where they are transparent. Nothing when the parent has none.
void recDrawBackdrop(wxWindow& window, wxDC& dc);

// Every kind of mouse event: the three buttons' down, up and double click, motion, entering,
// leaving and the wheel.
const std::vector<wxEventType>& recMouseEventTypes();

// Copies a mouse event of `child` into the coordinates of its parent and posts it there, so that
// pressing on a label or a panel and dragging moves the window like pressing on its background.
void recForwardMouseEvent(wxWindow& child, const wxMouseEvent& event);
// Whether a control can be seen: shown, in a window that is neither hidden nor minimized.
bool recIsSeen(const wxWindow& control);

}  // namespace recorder
