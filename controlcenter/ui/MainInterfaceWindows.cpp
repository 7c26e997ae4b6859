#include "controlcenter/ui/MainInterfaceWindows.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include "controlcenter/ui/AudioTabPage.h"
#include "controlcenter/ui/GeneralPreferencePane.h"
#include "controlcenter/ui/Kite1KeySettingPage.h"
#include "controlcenter/ui/MainWindowFrame.h"
#include "controlcenter/ui/PreferenceSheet.h"
#include "controlcenter/ui/RecordingPreferencePane.h"
#include "controlcenter/ui/RecordingTabPage.h"
#include "controlcenter/ui/RingStyleSettingPage.h"
#include "controlcenter/ui/UserListPanel.h"
#include "platform/ui/Text.h"

namespace kro::ui {

using ::ui::localized;

MainInterfaceWindows::MainInterfaceWindows() {
  mainWindow = new MainWindowFrame;
  wxNotebook* tabs = mainWindow->tabView();
  audioTab = new AudioTabPage(tabs, *mainWindow);
  recordingTab = new RecordingTabPage(tabs);
  kite1KeyTab = new Kite1KeySettingPage(tabs);
  kite1RingTab = new RingStyleSettingPage(tabs, false);
  kite2Tab = new RingStyleSettingPage(tabs, true);
  mainWindow->addPage(audioTab, "audio", localized("UI_TAB_AUDIO"));
  mainWindow->addPage(recordingTab, ControlPanel::kRecordingTab, localized("UI_TAB_RECORDING"));
  mainWindow->addPage(kite1KeyTab, ControlPanel::kKite1KeySettingTab, localized("UI_TAB_KITE1_KEYS"));
  mainWindow->addPage(kite1RingTab, "kite_1_other_setting", localized("UI_TAB_KITE1_RING"));
  mainWindow->addPage(kite2Tab, "kite_2_other_setting", localized("UI_TAB_KITE2_TONES"));
  preferenceSheet = new PreferenceSheet(mainWindow);
  mainWindow->setPreferenceSheet(preferenceSheet);
  userListPanel = new UserListPanel(mainWindow);

  m_interface = std::make_unique<KROMainInterface>(KROMainInterfaceViews{
      mainWindow, audioTab, kite1KeyTab, kite1RingTab, kite2Tab, preferenceSheet->generalPane(),
      preferenceSheet->recordingPane(), userListPanel});
  KROMainInterface& c = *m_interface;
  mainWindow->setController(&c.controlPanel);
  audioTab->setController(&c.audioControlPanel);
  recordingTab->setController(&c.recordingPreferencePanel);
  kite1KeyTab->setController(&c.kite1KeySetting);
  kite1RingTab->setController(&c.kite1OtherSetting);
  kite2Tab->setController(&c.kite2OtherSetting, &c.kite2OtherSetting);
  preferenceSheet->setController(&c.controlPanel);
  preferenceSheet->generalPane()->setController(&c.preferencePanel);
  preferenceSheet->recordingPane()->setController(&c.recordingPreferencePanel);
  userListPanel->setController(&c.userListPanelController);
  c.awakeFromNib();
  // The window's content is its smallest size as well: when a window manager frames the window
  // after it is shown, the toolkit then grows the window by the frame instead of taking the
  // frame's decorations off the content.
  mainWindow->GetSizer()->SetSizeHints(mainWindow);
}

MainInterfaceWindows::~MainInterfaceWindows() {
  m_interface.reset();
  // Its children (the sheet and the panel) go with the main window.
  mainWindow->Destroy();
}

}  // namespace kro::ui
