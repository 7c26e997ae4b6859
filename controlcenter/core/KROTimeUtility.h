// Wall-clock time stamps.
#pragma once

#include "controlcenter/core/KROObject.h"

namespace kro {

class KROTimeUtility : public KROObject {
 public:
  // Seconds since the epoch, with microseconds.
  static double getTimeStamp();
};

}  // namespace kro
