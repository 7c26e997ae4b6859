// The control center with its windows: the toolkit's application, which shows the main interface
// and drives the main run loop until the loop is stopped (a quit request).
#pragma once

#include <functional>

namespace kro::ui {

// Runs the toolkit's event loop with the main interface until the main run loop is stopped.
// `whenShown` runs once the main window is on the screen (the handsets are found then, so that the
// window does not wait for them). False, at once, when the toolkit cannot start (no display): the
// caller then runs the main run loop itself, without windows.
bool runWithWindows(int argc, char** argv, std::function<void()> whenShown = {});

class MainInterfaceWindows;
// Shows the main window; `whenShown` runs from the toolkit's loop once the window was drawn.
void showMainWindowFirst(MainInterfaceWindows& windows, std::function<void()> whenShown);

// Whether there is a display the windows can go to.
bool hasDisplay();

// The program was started again (the reopen): the main window's controller hears of it, and the
// main window comes back to the user. Nothing without windows. On the main thread.
void reopen();

}  // namespace kro::ui
