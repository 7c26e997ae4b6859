#include "controlcenter/core/KROPhoneLuma.h"

#include <mutex>

namespace kro {

void KROPhoneLuma::initialize() {
  static std::once_flag once;
  std::call_once(once, [] { registerDefaultConfiguration(kModelKey, defaultConfiguration(0.6)); });
}

}  // namespace kro
