#include "controlcenter/ui/KROPopUpButton.h"

namespace kro::ui {

KROPopUpButton::KROPopUpButton(wxWindow* parent, wxWindowID id) : wxChoice(parent, id) {
  // The whole of the button is its tracking area.
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
    if (m_MouseEnteredHandler) m_MouseEnteredHandler();
    event.Skip();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    if (m_MouseExitedHandler) m_MouseExitedHandler();
    event.Skip();
  });
}

bool KROPopUpButton::setMouseEnteredHandler(std::function<void()> handler) {
  m_MouseEnteredHandler = std::move(handler);
  return true;
}

bool KROPopUpButton::setMouseExitedHandler(std::function<void()> handler) {
  m_MouseExitedHandler = std::move(handler);
  return true;
}

}  // namespace kro::ui
