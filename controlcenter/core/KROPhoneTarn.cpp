#include "controlcenter/core/KROPhoneTarn.h"

#include "platform/foundation/ProcessReset.h"

namespace kro {

void KROPhoneTarn::initialize() {
  static foundation::OncePerProcess once;
  once.call([] { registerDefaultConfiguration(kModelKey, defaultConfiguration(1.0)); });
}

}  // namespace kro
