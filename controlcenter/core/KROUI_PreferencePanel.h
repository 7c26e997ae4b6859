// The general pane of the preference sheet: the launch-at-login check box. It shows the login
// item state the system holds each time a sheet begins on any window, changes made outside the
// control center included.
#pragma once

#include <cstdint>

#include "controlcenter/core/KROCheckBoxState.h"
#include "controlcenter/core/KROObject.h"

namespace kro {

class KROUI_PreferencePanelView {
 public:
  virtual ~KROUI_PreferencePanelView() = default;
  virtual void setAutoLaunchState(int32_t state) = 0;  // m_BTAutoLaunch
  virtual int32_t autoLaunchState() const = 0;
};

class KROUI_PreferencePanel : public KROObject {
 public:
  // Observes the sheets about to begin on every window.
  KROUI_PreferencePanel();

  void connect(KROUI_PreferencePanelView* view) { m_View = view; }
  void awakeFromNib() {}

  void windowWillBeginSheet();
  // The check box: on adds the control center's login item, off removes it, mixed does nothing.
  void toggleAutoLaunch();

 private:
  KROUI_PreferencePanelView* m_View = nullptr;
};

}  // namespace kro
