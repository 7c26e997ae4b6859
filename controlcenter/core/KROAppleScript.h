// Runs a script text and returns its result descriptor, or nothing when it failed to compile or
// run. Blocks the calling thread while the script runs.
#pragma once

#include <optional>
#include <string>

#include "controlcenter/core/KROObject.h"
#include "platform/scripting/Scripting.h"

namespace kro {

class KROAppleScript : public KROObject {
 public:
  static std::optional<scripting::Descriptor> sendAppleScript(const std::string& source);
};

}  // namespace kro
