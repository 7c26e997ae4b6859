// Window behaviour shared by the programs' windows.
#pragma once

#include <functional>

class wxWindow;

namespace ui {

// A close the user asks for (the close box) hides the window, or does `instead` when given; a
// close that cannot be refused (the program ending) goes ahead.
void hideWhenClosed(wxWindow& window, std::function<void()> instead = {});

}  // namespace ui
