#include "controlcenter/core/KROPhoneCatKite2.h"

#include <mutex>

namespace kro {

void KROPhoneCatKite2::initialize() {
  static std::once_flag once;
  std::call_once(once, [] { completeCustomizedInfo(kModelKey, 0.5, {{"RingStyle", 1}}); });
}

}  // namespace kro
