// The control center's main interface as its interface file lays it out: the main window's
// controller with the tabs' and panes' controllers, the preference sheet's panes and the contact
// list panel, each connected to its view. The program's views draw on the toolkit; tests give
// recording views. The objects live as long as the interface.
#pragma once

#include "controlcenter/core/AudioControlPanel.h"
#include "controlcenter/core/ControlPanel.h"
#include "controlcenter/core/KROKite1KeySetting.h"
#include "controlcenter/core/KROKite1OtherSetting.h"
#include "controlcenter/core/KROKite2OtherSetting.h"
#include "controlcenter/core/KROUI_PreferencePanel.h"
#include "controlcenter/core/KROUI_RecordingPreferencePanel.h"
#include "controlcenter/core/KROUserListPanelController.h"

namespace kro {

struct KROMainInterfaceViews {
  ControlPanelView* mainWindow = nullptr;
  AudioControlPanelView* audioTab = nullptr;
  KROKite1KeySettingView* kite1KeyTab = nullptr;
  KRORingStyleSettingView* kite1RingTab = nullptr;
  KROKite2OtherSettingView* kite2Tab = nullptr;
  KROUI_PreferencePanelView* generalPane = nullptr;
  KROUI_RecordingPreferencePanelView* recordingPane = nullptr;
  UserListPanelView* userListPanel = nullptr;
};

class KROMainInterface {
 public:
  // Connects every controller to its view; the views can then be given their controllers.
  explicit KROMainInterface(const KROMainInterfaceViews& views);
  // Wakes the controllers: the tabs, panes and panel first, the main window last, so its first
  // notices about the selected handset reach them.
  void awakeFromNib();

  ControlPanel controlPanel;
  AudioControlPanel audioControlPanel;
  KROKite1KeySetting kite1KeySetting;
  KROKite1OtherSetting kite1OtherSetting;
  KROKite2OtherSetting kite2OtherSetting;
  KROUI_PreferencePanel preferencePanel;
  KROUI_RecordingPreferencePanel recordingPreferencePanel;
  KROUserListPanelController userListPanelController;
};

}  // namespace kro
