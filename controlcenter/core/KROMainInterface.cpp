/*
 * Connects the controllers to their views on construction and wakes them in a separate, later
 * step. The main window's controller also receives a pointer to the key tab's controller, which is
 * a member of the same object, so that pointer needs this object to stay alive.
 */
#include "controlcenter/core/KROMainInterface.h"

namespace kro {

KROMainInterface::KROMainInterface(const KROMainInterfaceViews& views) {
  controlPanel.connect(views.mainWindow, &kite1KeySetting);
  audioControlPanel.connect(views.audioTab);
  kite1KeySetting.connect(views.kite1KeyTab);
  kite1OtherSetting.connect(views.kite1RingTab);
  kite2OtherSetting.connect(views.kite2Tab);
  preferencePanel.connect(views.generalPane);
  recordingPreferencePanel.connect(views.recordingPane);
  userListPanelController.connect(views.userListPanel);
}

void KROMainInterface::awakeFromNib() {
  audioControlPanel.awakeFromNib();
  kite1KeySetting.awakeFromNib();
  kite1OtherSetting.awakeFromNib();
  kite2OtherSetting.awakeFromNib();
  preferencePanel.awakeFromNib();
  recordingPreferencePanel.awakeFromNib();
  userListPanelController.awakeFromNib();
  controlPanel.awakeFromNib();
}

}  // namespace kro
