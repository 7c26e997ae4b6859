#include "platform/ui/Windows.h"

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

}  // namespace ui
