#include "controlcenter/core/KROAppleScript.h"

namespace kro {

std::optional<scripting::Descriptor> KROAppleScript::sendAppleScript(const std::string& source) {
  return scripting::run(source);
}

}  // namespace kro
