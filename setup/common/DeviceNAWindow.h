// The device-not-available window that both setup notes show while no handset is attached, and
// the wait around it.
#pragma once

#include <cstdint>

namespace setup {

class DeviceNAWindow {
 public:
  virtual ~DeviceNAWindow() = default;

  // Brings the program forward, ignoring the other programs.
  virtual void activateIgnoringOtherApps() = 0;
  // Runs the window modally: returns once stopModal() was called or the window was closed.
  virtual void runModal() = 0;
  virtual void stopModal() = 0;
  virtual void close() = 0;
};

// Counts the families; while none is attached, brings the program forward, runs the window
// modally and counts again when the run ends. Returns early when `ended` turns true during a run
// (the window was closed, which ends the program).
void waitForHandset(DeviceNAWindow& window, int32_t* kvhCount, int32_t* kite2Count, const bool& ended);

}  // namespace setup
