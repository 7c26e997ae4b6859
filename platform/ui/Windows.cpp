#include "platform/ui/Windows.h"

#include <wx/accel.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace ui {

void hideWhenClosed(wxWindow& window, std::function<void()> instead) {
  window.Bind(wxEVT_CLOSE_WINDOW, [&window, instead = std::move(instead)](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    if (instead)
      instead();
    else
      window.Hide();
  });
}

void quitOnCtrlQ(wxWindow& window) {
  wxAcceleratorEntry quit(wxACCEL_CTRL, 'Q', wxID_EXIT);
  window.SetAcceleratorTable(wxAcceleratorTable(1, &quit));
}

void bringToFront(wxTopLevelWindow& window) {
  window.Show();
  if (window.IsIconized()) window.Iconize(false);
  window.Raise();
}

}  // namespace ui
