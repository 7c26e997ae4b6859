// Limits a property list must keep before it is parsed. The parser library, its tree's release and
// our conversion walk nested arrays and dictionaries recursively, so a file nested deep enough
// overflows the stack; and a binary property list may refer to one container many times, so a
// file of a hundred bytes can stand for a tree of billions of values. Both are checked on the raw
// bytes first, without recursion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Arrays and dictionaries inside one another, the outermost counting 1. Our own files nest a few
// levels; XML elements count, so a leaf inside 510 containers (and <plist>) is still accepted.
constexpr size_t kPropertyListMaxNesting = 512;
// Values of a binary property list once every reference is written out as its own copy.
constexpr size_t kPropertyListMaxValues = 100'000;
// Bytes of a property-list file: far more than the values above take in XML, so a larger file is
// no property list of ours, and its bytes are not read into memory.
constexpr size_t kPropertyListMaxBytes = 16 << 20;

// The reason the bytes are refused, or nullopt when they keep the limits (which says nothing
// about whether they parse). `binary`: the bytes are a binary property list ("bplist00").
std::optional<std::string> propertyListLimitsExceeded(std::string_view bytes, bool binary);

}  // namespace foundation
