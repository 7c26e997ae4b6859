// The control center's log entry. It deliberately writes nothing: no text of the control center
// is logged (Skype handles and call partners pass through here).
#pragma once

#include <cstdint>

namespace kro {

class KROLog {
 public:
  static void file(const char* file, const char* function, int32_t lineNumber, const char* format, ...);
};

#define KRO_LOG(...) ::kro::KROLog::file(__FILE__, __func__, __LINE__, __VA_ARGS__)

}  // namespace kro
