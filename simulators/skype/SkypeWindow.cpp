// The Skype client's main window as scripts see it.
#include "simulators/skype/SkypeSimulator.h"

namespace skypesim {

std::optional<scripting::Descriptor> SkypeSimulator::performScriptAction(const scripting::SkypeAction& action) {
  using Kind = scripting::SkypeAction::Kind;
  if (!m_running) return std::nullopt;  // the application is not there to answer
  switch (action.kind) {
    case Kind::Reopen:
    case Kind::Activate:
    case Kind::ShowWindow:
      m_windowVisible = true;
      return scripting::Descriptor();
    case Kind::CloseWindows:
      m_windowVisible = false;
      return scripting::Descriptor();
    case Kind::IsFrontWindowVisible:
    case Kind::IsFrontMost:
      return scripting::Descriptor::boolean(m_windowVisible);
    case Kind::Quit:
    case Kind::KeyCode:
    case Kind::Keystroke:
      return scripting::Descriptor();  // nothing of them is simulated
  }
  return std::nullopt;
}

}  // namespace skypesim
