// Where the recorder's tests keep their files: in the test's own temporary home.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace recorder::test {

inline std::filesystem::path home() { return kavro::test::TestEnvironment::home(); }

// The file of that name in the test's home.
inline std::filesystem::path file(const std::string& name) { return home() / name; }
inline std::string tempPath(const std::string& name) { return file(name).string(); }

}  // namespace recorder::test
