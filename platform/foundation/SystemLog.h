// The system log call of the programs that keep a diagnostic log: one line per call on
// standard error, "<program>[<pid>]: <message>". Line breaks and other control characters of
// the message are written escaped (\n, \x1b), so text that came from outside cannot forge
// further lines. Tests capture the lines with setSystemLogHook instead.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace foundation {

void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void systemLogV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// While a hook is set, lines go to it (without the line end) instead of standard error.
// Returns the previous hook; an empty function restores standard error.
using SystemLogHook = std::function<void(const std::string& line)>;
SystemLogHook setSystemLogHook(SystemLogHook hook);

}  // namespace foundation
