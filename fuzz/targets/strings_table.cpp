// The ".strings" tables of the bundles' localizations (UTF-8 or UTF-16 text), as a bundle reads
// them for its localized texts.
#include "fuzz/support/FuzzTarget.h"
#include "platform/foundation/StringsFile.h"

KAVRO_FUZZ_TARGET(strings_table) {
  std::string error;
  (void)foundation::StringsFile::parse(std::string(reinterpret_cast<const char*>(data), size), &error);
  return 0;
}
