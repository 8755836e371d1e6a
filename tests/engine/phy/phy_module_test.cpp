#include <gtest/gtest.h>

#include "phy/CShapeManager.h"
#include "phy/GenPairTable.h"
#include "phy/PhyGlobals.h"
#include "phy/phyAPI.h"
#include "phy/PhyModule.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "res/ResModule.h"

namespace qoz {
namespace {

TEST(PhyModule, LoadsAfterResAndStoresItsManager) {
  qot::IModule* module = phy::GetModule();
  ASSERT_NE(module, nullptr);
  ASSERT_NE(res::GetModule(), nullptr);
  EXPECT_STREQ(module->GetName(), "phy");
  EXPECT_STREQ(module->GetDependencies(), "res");

  // Asking for "phy" alone brings "res" up first.
  ASSERT_EQ(qot::LoadModules("phy"), 0);
  EXPECT_TRUE(qot::AreModulesLoaded("res phy"));
  ASSERT_NE(qot::GetResManager(), nullptr);
  EXPECT_TRUE(phy::IsInitialized());
  EXPECT_EQ(phy::GetResManager(), qot::GetResManager());
  EXPECT_NE(phy::GetStaticGlobalData(), nullptr);
  // The shape manager and its shared box description, and the shape-pair table.
  ASSERT_TRUE(phyAPI::GetShapeManager().IsValid());
  EXPECT_EQ(phyAPI::GetShapeManager().GetTarget(), phy::GetShapeManagerObject());
  EXPECT_TRUE(phy::GetShapeManagerObject()->GetBoxSAT()->IsValid());
  EXPECT_EQ(phy::GetShapeManagerObject()->GetBoxSAT()->mPolygonCount, 6u);
  ASSERT_NE(phy::GenPairEntry(phy::kShapeSphere, phy::kShapeBox), nullptr);
  EXPECT_NE(phy::GenPairEntry(phy::kShapeSphere, phy::kShapeBox)->mContact, nullptr);

  ASSERT_EQ(qot::UnloadModules("phy res"), 0);
  EXPECT_FALSE(phy::IsInitialized());
  EXPECT_EQ(phy::GetResManager(), nullptr);
  EXPECT_EQ(phy::GetStaticGlobalData(), nullptr);
  EXPECT_FALSE(phyAPI::GetShapeManager().IsValid());
}

}  // namespace
}  // namespace qoz
