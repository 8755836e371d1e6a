#pragma once
// A started physics module with one universe of 64 geometries, for the suites that build on a
// universe. TearDown destroys every universe a test left and stops the module; fixtures that hold
// handles of their own drop them first and then call it.
#include <gtest/gtest.h>

#include "phy/CUniverse.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyUniverse.h"

namespace qoz::test {

class PhyUniverseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phy::Init(nullptr));
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 64;
    mUniverse = phyAPI::CreateUniverse(d);
    ASSERT_TRUE(mUniverse.IsValid());
  }
  void TearDown() override {
    while (phyAPI::GetFirstUniverse().IsValid()) phyAPI::GetFirstUniverse().Destroy();
    phy::Shutdown();
  }
  phy::CUniverse& U() { return *mUniverse.GetUniverse(); }

  phyUniverse mUniverse;
};

}  // namespace qoz::test
