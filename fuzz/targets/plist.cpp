// Property lists, XML or binary, as every reader of the suite takes them in (preference files, the
// host description, bundles' Info.plist, login items): parsed into values, and what was read
// written back as XML and read again, as a read-modify-write of a preference file does. What is
// read never nests deeper than the reader's limit.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListLimits.h"

namespace {

size_t nesting(const foundation::Value& value) {
  size_t inner = 0;
  if (value.isArray())
    for (const auto& item : value.arrayValue()) inner = std::max(inner, nesting(item));
  else if (value.isDictionary())
    for (const auto& [key, item] : value.dictionaryValue()) inner = std::max(inner, nesting(item));
  else
    return 0;
  return inner + 1;
}

}  // namespace

KAVRO_FUZZ_TARGET(plist) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto value = foundation::PropertyList::parse(bytes, &error);
  if (!value) return 0;
  if (nesting(*value) > foundation::kPropertyListMaxNesting) {
    std::fprintf(stderr, "a property list nested %zu levels deep was read\n", nesting(*value));
    std::abort();
  }
  (void)value->description();
  const std::string xml = foundation::PropertyList::toXML(*value);
  if (!xml.empty()) (void)foundation::PropertyList::parse(xml, &error);
  return 0;
}
