// The states of a check box, as its view reports them.
#pragma once

#include <cstdint>

namespace kro {

enum KROCheckBoxState : int32_t { kCheckBoxMixed = -1, kCheckBoxOff = 0, kCheckBoxOn = 1 };

}  // namespace kro
