/*
 * Forwards pointer crossings of the menu to two replaceable handlers. They are looked up at each
 * crossing, so they can be set, changed or emptied at any time after construction.
 */
#include "controlcenter/ui/KROPopUpButton.h"

#include "platform/ui/Windows.h"

namespace kro::ui {

KROPopUpButton::KROPopUpButton(wxWindow* parent, wxWindowID id) : wxChoice(parent, id) {
  // The whole of the button is its tracking area.
  ::ui::followPointerCrossing(
      *this,
      [this] {
        if (m_MouseEnteredHandler) m_MouseEnteredHandler();
      },
      [this] {
        if (m_MouseExitedHandler) m_MouseExitedHandler();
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
