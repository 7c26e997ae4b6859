#include "controlcenter/core/KROPhoneLuma.h"

#include "platform/foundation/ProcessReset.h"

namespace kro {

void KROPhoneLuma::initialize() {
  static foundation::OncePerProcess once;
  once.call([] { registerDefaultConfiguration(kModelKey, defaultConfiguration(0.6)); });
}

}  // namespace kro
