// The main window, as far as start-up needs it: built with its title, bound to the devices and
// given its start-up controls. Its layout, skin and handlers come with the window work.
#pragma once

#include <wx/frame.h>

namespace recorder {

class recAppCore;

class recFrame : public wxFrame {
 public:
  recFrame(recAppCore& core, const wxString& title);

  // Binds the units and players to their devices (the virtual ones only when withVirtual).
  void onDeviceChanged(bool withVirtual);
  // Start-up state of the controls.
  void initControls();

 private:
  recAppCore& m_core;
};

}  // namespace recorder
