// A pop-up menu that reports the mouse entering and leaving it to a handler of its owner's.
#pragma once

#include <wx/choice.h>

#include <functional>

namespace kro::ui {

class KROPopUpButton : public wxChoice {
 public:
  KROPopUpButton(wxWindow* parent, wxWindowID id = wxID_ANY);

  // Each stores its handler (none for an empty one); the answer is always true.
  bool setMouseEnteredHandler(std::function<void()> handler);
  bool setMouseExitedHandler(std::function<void()> handler);

 private:
  std::function<void()> m_MouseEnteredHandler;
  std::function<void()> m_MouseExitedHandler;
};

}  // namespace kro::ui
