// Window behaviour shared by the programs' windows.
#pragma once

#include <functional>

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

}  // namespace ui
