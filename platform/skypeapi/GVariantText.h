// Small helpers for the texts that travel on the bus.
#pragma once

#include <optional>
#include <string>

typedef struct _GVariant GVariant;

namespace skypeapi {

// The bus carries UTF-8 only: invalid bytes become U+FFFD instead of failing the call.
std::string utf8(const std::string& text);
// The string of a "(s)" reply.
std::optional<std::string> replyText(GVariant* reply);

}  // namespace skypeapi
