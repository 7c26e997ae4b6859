// Windows as a desktop treats them: the tests run on a display managed by a window manager
// (tools/with-display.sh), which frames and places the windows, and they move the display's one
// real pointer (XTest) rather than handing events to the controls.
#pragma once

#include <wx/choice.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/window.h>

#include <functional>

namespace kavro::test {

// Lets the toolkit run once: what is pending, or what comes within 10 ms (the frame clock lays
// windows out on its ticks).
void letTheToolkitRun();

// Lets the toolkit run (what is pending, or what comes within 10 ms) until `done` holds, for
// 1000 rounds at most; whether it came to hold.
bool letTheToolkitRunUntil(const std::function<bool()>& done);

// Shows the window and waits until the window manager manages it and the toolkit knows its frame
// (its size counts the decorations, if any); false without a window manager.
bool shownInItsFrame(wxWindow& window);

// Whether the control is shown whole: at least its best size, and inside the client area of each
// window it lies in up to its top-level window (a control squeezed, or pushed off its page or out
// of the window, is cut off on the screen).
bool shownWhole(wxWindow& control);

// Moves the pointer to the point of the window (in its client coordinates) and waits until the
// display has it there; the toolkit has then delivered what the move caused.
bool movePointerTo(wxWindow& window, wxPoint at);
// The same to the middle of the window.
bool movePointerOver(wxWindow& window);
// Moves the pointer over the window's middle and clicks the left button there; the toolkit has
// then handled what the display sent for the click (false when the pointer could not go there).
bool click(wxWindow& window);
// The same at a point of the window (in its client coordinates).
bool clickAt(wxWindow& window, wxPoint at);
// Moves the pointer over the window's middle and clicks the left button there; waits until
// `clicked` holds (what the click causes).
bool clickOn(wxWindow& window, const std::function<bool()>& clicked);

// Gives the window's top-level window the keyboard focus and types the key (a wxKeyCode, or a
// character in lower case) with the modifiers (wxMOD_CONTROL, ...) held, on the keyboard; true once
// the toolkit has handled what the display sent.
bool typeKey(wxWindow& window, int key, int modifiers = 0);

// Clicks the tab of the notebook's page; true once the page is shown.
bool showPage(wxNotebook& notebook, size_t page);
// Opens the choice's pop-up menu with a click and clicks its item (counted from 0); true once the
// menu has closed and the choice shows the item (the toolkit has then sent its event).
bool choose(wxChoice& choice, int item);
// Opens the menu of the window's menu bar (counted from 0) with a click and clicks its item
// (separators count); true once the menu has closed.
bool chooseFromMenu(wxMenuBar& bar, int menu, int item);
// Clicks the slider's track where the value lies: the knob jumps there. True once the slider is
// there, within what one pixel of the track stands for (exactly, when the range is no longer
// than the track).
bool slideTo(wxSlider& slider, int value);

}  // namespace kavro::test
