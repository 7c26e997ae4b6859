// Window behaviour shared by the programs' windows.
#pragma once

#include <wx/string.h>

#include <functional>

class wxTopLevelWindow;
class wxWindow;

namespace ui {

// A close the user asks for (the close box) hides the window, or does `instead` when given; a
// close that cannot be refused (the program ending) goes ahead.
void hideWhenClosed(wxWindow& window, std::function<void()> instead = {});

// Calls `entered` when the pointer comes over the control and `left` when it leaves it, as the
// display reports it. The toolkit's own enter and leave events reach only controls that own a
// window on the display: a choice shows an inner button that receives them in its place.
void followPointerCrossing(wxWindow& control, std::function<void()> entered, std::function<void()> left);

// Calls `then` once from the toolkit's loop after the top-level window has first been drawn on the
// screen (shown, mapped, painted), so that work that holds the main thread up starts only once the
// user sees the window; after `atMost` milliseconds at the latest (a window the desktop keeps
// hidden is never drawn).
void afterFirstDrawn(wxWindow& window, std::function<void()> then, int atMost = 1000);

// Ctrl+Q in the window (or any of its controls) is the menu command wxID_EXIT, which goes to the
// window's handler of it and, when the window has none, to the application's: the program quits
// there, in its own order.
void quitOnCtrlQ(wxWindow& window);

// Tells the user something once, in a box beside `parent` that holds nothing up: its OK button
// closes it, and it goes with its parent.
void showNotice(wxWindow& parent, const wxString& title, const wxString& text);

// Brings the window back to the user, as a reopen of the program does: shown, no longer
// minimized, raised above the others.
void bringToFront(wxTopLevelWindow& window);

}  // namespace ui
