#include "controlcenter/core/KROPhoneTarn.h"

#include <mutex>

namespace kro {

void KROPhoneTarn::initialize() {
  static std::once_flag once;
  std::call_once(once, [] { registerDefaultConfiguration(kModelKey, defaultConfiguration(1.0)); });
}

}  // namespace kro
