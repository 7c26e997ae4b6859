// Window behaviour shared by the programs' windows.
#pragma once

#include <functional>

class wxTopLevelWindow;
class wxWindow;

namespace ui {

// A close the user asks for (the close box) hides the window, or does `instead` when given; a
// close that cannot be refused (the program ending) goes ahead.
void hideWhenClosed(wxWindow& window, std::function<void()> instead = {});

// Ctrl+Q in the window (or any of its controls) is the menu command wxID_EXIT, which goes to the
// window's handler of it and, when the window has none, to the application's: the program quits
// there, in its own order.
void quitOnCtrlQ(wxWindow& window);

// Brings the window back to the user, as a reopen of the program does: shown, no longer
// minimized, raised above the others.
void bringToFront(wxTopLevelWindow& window);

}  // namespace ui
