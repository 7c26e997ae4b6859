#include "controlcenter/core/KROTimeUtility.h"

#include <chrono>

#include "platform/foundation/Clock.h"

namespace kro {

double KROTimeUtility::getTimeStamp() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(foundation::Clock::wallNow().time_since_epoch()).count();
  return double(micros / 1000000) + double(micros % 1000000) / 1000000.0;
}

}  // namespace kro
