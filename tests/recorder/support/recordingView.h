// The recorder's controller for tests: the rig of recorderRig.h set up before each test and taken
// down after it.
#pragma once

#include <gtest/gtest.h>

#include "tests/recorder/support/recorderRig.h"

namespace recorder::test {

class recControllerFixture : public testing::Test, public recorderRig {
 protected:
  void SetUp() override { setUp(); }
  void TearDown() override { tearDown(); }
};

}  // namespace recorder::test
