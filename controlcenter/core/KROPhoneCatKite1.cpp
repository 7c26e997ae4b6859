#include "controlcenter/core/KROPhoneCatKite1.h"

#include <mutex>

namespace kro {

void KROPhoneCatKite1::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    completeCustomizedInfo(kModelKey, 0.5,
                           {{"RingStyle", 1},
                            {"CustomKey1FunctionIndex", 0},
                            {"CustomKey2FunctionIndex", 1},
                            {"CustomKey3FunctionIndex", 2}});
  });
}

}  // namespace kro
