// The setup utilities install and remove applications: they act on a folder named by
// $KAVRO_ROOT only, never on the running system, and refuse to start without one.
#pragma once

#include <optional>
#include <string>

namespace setup {

// Why the utility must not run: KAVRO_ROOT unset or empty, or naming "/" (however written);
// nullopt when it may.
std::optional<std::string> rootRefusal();

}  // namespace setup
