// An X display of the test's own, with what a test needs to act on the windows of the programs
// it starts as a user and a window manager would: find a program's window, see whether it shows,
// close it with its close box, type Ctrl+Q into it on the keyboard and click in it (XTest), offer
// a tray.
//
// ctest runs many test processes at once on one display; a test that types on the keyboard or
// owns the tray needs a display of its own. It is made the display of this process and of the
// programs it starts afterwards (DISPLAY), until it goes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace kavro::test {

class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool running() const { return m_display != nullptr; }

  // The top-level window titled `title` of the process `pid`; 0 when it has none (yet).
  unsigned long windowOf(pid_t pid, const std::string& title) const;
  // Whether the window shows on the screen (mapped, not minimized).
  bool shows(unsigned long window) const;
  // Waits (at most `seconds` of the machine's spare time, see SpareTime.h: a loaded machine
  // stretches it) until the process's window titled `title` exists and
  // shows (or, with `shown` false, no longer shows); the window, or 0 on time-out.
  unsigned long waitForWindow(pid_t pid, const std::string& title, bool shown = true, double seconds = 20) const;

  // The user clicks the window's close box: the window manager asks the window to close.
  void clickCloseBox(unsigned long window) const;
  // The user types Ctrl+Q with the window focused, on the keyboard.
  void typeCtrlQ(unsigned long window) const;
  // The user clicks the left button at the point (x, y) of the window, with the pointer (XTest).
  void clickAt(unsigned long window, int x, int y) const;
  // The desktop has a tray (the owner of the screen's tray selection), until the display goes.
  void offerTray();

 private:
  pid_t m_server = -1;
  Display* m_display = nullptr;
  std::optional<std::string> m_displayBefore;
  unsigned long m_tray = 0;
};

// Whether a display server for PrivateDisplay is installed.
bool canStartPrivateDisplay();

}  // namespace kavro::test
