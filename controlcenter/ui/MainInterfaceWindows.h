// The control center's interface on the toolkit, as its interface file lays it out: the main
// window with its tabs (audio, recording, the keypad family's key and ring tabs, the screen
// family's tab), the preference sheet and the contact list panel, each connected to its
// controller of KROMainInterface, which are then woken.
#pragma once

#include <memory>

#include "controlcenter/core/KROMainInterface.h"

namespace kro::ui {

class AudioTabPage;
class Kite1KeySettingPage;
class MainWindowFrame;
class PreferenceSheet;
class RecordingTabPage;
class RingStyleSettingPage;
class UserListPanel;

class MainInterfaceWindows {
 public:
  MainInterfaceWindows();
  // The controllers go first, then the windows.
  ~MainInterfaceWindows();
  MainInterfaceWindows(const MainInterfaceWindows&) = delete;
  MainInterfaceWindows& operator=(const MainInterfaceWindows&) = delete;

  KROMainInterface& controllers() { return *m_interface; }

  MainWindowFrame* mainWindow = nullptr;
  AudioTabPage* audioTab = nullptr;
  RecordingTabPage* recordingTab = nullptr;
  Kite1KeySettingPage* kite1KeyTab = nullptr;
  RingStyleSettingPage* kite1RingTab = nullptr;
  RingStyleSettingPage* kite2Tab = nullptr;
  PreferenceSheet* preferenceSheet = nullptr;
  UserListPanel* userListPanel = nullptr;

 private:
  std::unique_ptr<KROMainInterface> m_interface;
};

}  // namespace kro::ui
