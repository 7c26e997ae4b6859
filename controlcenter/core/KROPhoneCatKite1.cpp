#include "controlcenter/core/KROPhoneCatKite1.h"

#include "platform/foundation/ProcessReset.h"

namespace kro {

void KROPhoneCatKite1::initialize() {
  static foundation::OncePerProcess once;
  once.call([] {
    completeCustomizedInfo(kModelKey, 0.5,
                           {{"RingStyle", 1},
                            {"CustomKey1FunctionIndex", 0},
                            {"CustomKey2FunctionIndex", 1},
                            {"CustomKey3FunctionIndex", 2}});
  });
}

}  // namespace kro
