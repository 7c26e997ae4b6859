#include "platform/foundation/LoginSession.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace foundation {

namespace {

constexpr const char* kSessionVariables[] = {"KAVRO_SESSION", "DBUS_SESSION_BUS_ADDRESS"};

// The first of the variables set and not empty, by `lookUp`.
template <class LookUp>
std::string sessionFrom(LookUp lookUp) {
  for (const char* name : kSessionVariables)
    if (const std::string_view value = lookUp(name); !value.empty()) return std::string(value);
  return {};
}

}  // namespace

std::string loginSession() {
  return sessionFrom([](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  });
}

std::string loginSessionOf(std::string_view environment) {
  return sessionFrom([environment](const char* name) {
    const std::string_view wanted(name);
    for (size_t at = 0; at < environment.size();) {
      size_t end = environment.find('\0', at);
      if (end == std::string_view::npos) end = environment.size();
      const std::string_view entry = environment.substr(at, end - at);
      if (entry.size() > wanted.size() && entry.starts_with(wanted) && entry[wanted.size()] == '=')
        return entry.substr(wanted.size() + 1);
      at = end + 1;
    }
    return std::string_view();
  });
}

std::string loginSessionTag() {
  // FNV-1a: stable across builds and processes, unlike the library's hash.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : loginSession()) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
  return tag;
}

}  // namespace foundation
