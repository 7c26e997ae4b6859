// Entry of every test program. Each test case runs in a process of its own (ctest starts one per
// case), so the process gets a fresh temporary home: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// KAVRO_ROOT point into it, and it is removed at exit unless KAVRO_KEEP_TEST_HOME is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kavro::test::TestEnvironment environment;
  return RUN_ALL_TESTS();
}
