#include <gtest/gtest.h>

#include "phy/CShapeManager.h"
#include "phy/GenPairTable.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/TShapePrimitives.h"
#include "phy/col/TConvexSAT.h"
#include "phy/phyAPI.h"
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
  // A box's features are the shared description rescaled to it.
  const phy::TShapeBox box(GVec3<float>(1, 2, 3));
  phy::res_trimesh::TBoxSAT* features = box.GetBoxFeatures();
  ASSERT_EQ(features, phy::GetShapeManagerObject()->GetBoxSAT());
  for (u32 i = 0; i < features->mVertexCount; ++i) {
    const GVec3<float>& p = features->mVertices[i].mPosition;
    EXPECT_EQ(GVec3<float>(p.x * p.x, p.y * p.y, p.z * p.z), GVec3<float>(1, 4, 9)) << i;
  }

  ASSERT_EQ(qot::UnloadModules("phy res"), 0);
  EXPECT_FALSE(phy::IsInitialized());
  EXPECT_EQ(phy::GetResManager(), nullptr);
  EXPECT_EQ(phy::GetStaticGlobalData(), nullptr);
  EXPECT_FALSE(phyAPI::GetShapeManager().IsValid());
  EXPECT_EQ(box.GetBoxFeatures(), nullptr);
}

}  // namespace
}  // namespace qoz
