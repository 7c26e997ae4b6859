/*
 * Log calls end here unread, though their arguments are still evaluated.
 */
#include "controlcenter/core/KROLog.h"

namespace kro {

void KROLog::file(const char*, const char*, int32_t, const char*, ...) {}

}  // namespace kro
