// The recorder's window toolkit pulls in fontconfig, which loses a few bytes while it parses its
// configuration; the leak checker of the sanitizer build is told to look past them in the
// programs a test starts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/TestEnvironment.h"

namespace recorder::test {

inline void ignoreToolkitLeaksInChildren() {
  const auto file = kavro::test::TestEnvironment::home() / "lsan.supp";
  std::ofstream(file) << "leak:libfontconfig.so\n";
  setenv("LSAN_OPTIONS", ("suppressions=" + file.string()).c_str(), 1);
}

}  // namespace recorder::test
