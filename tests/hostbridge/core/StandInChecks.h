// Checks every test of the host bridge makes against the host framework
// stand-in: no host object left alive after a test, and (once the whole run
// is over) no lookup with a wrong procedure type.
#pragma once

#include <gtest/gtest.h>

#include "hostframework/Control.h"

// Base fixture: a test that leaves a host object alive fails.
class StandInTest : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(standin::liveObjectsTotal(), 0) << "host objects left alive: " << standin::liveObjectsReport();
  }
};

// Text of the mismatches recorded by the stand-in, for failure messages.
std::string mismatchReport();
