// Effect visuals in node descriptions: made by their kind under an object, read again in place when
// their description changes, and written with the object where their kind has a writer.
#include "DescFixture.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorldLightingPhase.h"
#include "gfx/desc/NodeDesc.h"
#include "gfx/visuals/CVisualBoneTail.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualTrace.h"

namespace qoz::test {
namespace {

TEST_F(GfxTest, EffectVisualsReadUnderObjectsAgainInPlaceAndWriteBack) {
  gfxScnGrp group = mScene.CreateGroup(HS("nodes"));
  auto tree = [](const char* maxTraces) {
    return std::string("{ .Childs { .Gun { .Type Object .Visuals {"
                       " .tracer { .type visTRACE .trace { .max_traces ") +
           maxTraces +
           " .life_time 500 } }"
           " .flare { .type visLENSFLARE .atlas_reference [ 8 8 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 8 8 ] } ]"
           " .flares [ { .pos 0 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index 0 } ] } } } } }";
  };
  TextDoc first(tree("4"));
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(gfx::LoadNodeChildren(first.Root(), *group.Get(), resLock(), qotTaskQueue()));
  gfx::CScnObj* gun = gfx::CScnFrame::AsObject(gfx::CScnFrame::FindByName(group.Get(), HS("Gun"), 1));
  ASSERT_NE(gun, nullptr);
  ASSERT_EQ(gun->GetVisualCount(), 2u);
  ASSERT_EQ(gun->GetVisualAt(0)->GetType(), HS("visTRACE"));
  ASSERT_EQ(gun->GetVisualAt(1)->GetType(), HS("visLENSFLARE"));
  gfx::CVisual* tracer = gun->GetVisualAt(0).get();
  EXPECT_EQ(static_cast<gfx::CVisualTrace*>(tracer)->GetTracer()->GetMaxTraces(), 4u);

  TextDoc second(tree("6"));
  ASSERT_TRUE(gfx::LoadNodeChildren(second.Root(), *group.Get(), first.Root(), qotTaskQueue()));
  ASSERT_EQ(gun->GetVisualCount(), 2u);
  EXPECT_EQ(gun->GetVisualAt(0).get(), tracer) << "read again in place";
  EXPECT_EQ(static_cast<gfx::CVisualTrace*>(tracer)->GetTracer()->GetMaxTraces(), 6u);
  EXPECT_EQ(static_cast<gfx::CVisualLensFlare&>(*gun->GetVisualAt(1)).GetFlareCount(), 1u);

  WrittenDoc written;
  res::CEditResRef dict = written.Dict();
  ASSERT_TRUE(gfx::SaveObjectDesc(*gun, dict));
  const resLock visuals = written.Flatten().DictFind(HS("Visuals"));
  EXPECT_FLOAT_EQ(visuals.DictFind(HS("tracer")).DictFind(HS("trace")).DictFind(HS("life_time")).AsFloat(0), 500.0f);
  EXPECT_EQ(visuals.DictFind(HS("flare")).DictFind(HS("flares")).GetSize(), 1u);

  // A tail has no writer: the object is not written.
  gun->AddVisual(HS("tail"), gfx::CManager::Get()->CreateVisual(resRef(), HS("visTail")).get(), 0xFFFFFFFFu);
  WrittenDoc again;
  res::CEditResRef out = again.Dict();
  EXPECT_FALSE(gfx::SaveObjectDesc(*gun, out));
}

TEST_F(GfxTest, EveryLensFlareOfAGroupIsPointedAtTheLight) {
  gfxScnGrp group = mScene.CreateGroup(HS("sky"));
  // A flare on an object, another on a child of a second object, and a tracer beside the first.
  const char* flare =
      "{ .type visLENSFLARE .atlas_reference [ 8 8 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 8 8 ] } ]"
      " .flares [ { .pos 0 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index 0 } ] }";
  TextDoc doc(std::string("{ .Childs { .Sun { .Type Object .Visuals { .tracer { .type visTRACE } .glow ") + flare +
              " } } .Mast { .Type Object .Childs { .Tip { .Type Object .Visuals { .glow " + flare + " } } } } } }");
  ASSERT_TRUE(doc.ok);
  ASSERT_TRUE(gfx::LoadNodeChildren(doc.Root(), *group.Get(), resLock(), qotTaskQueue()));
  auto flareOf = [&](const char* name) {
    gfx::CScnObj* o = gfx::CScnFrame::AsObject(gfx::CScnFrame::FindByName(group.Get(), HS(name), 1));
    return o ? static_cast<gfx::CVisualLensFlare*>(o->GetVisualAt(o->GetVisualCount() - 1).get()) : nullptr;
  };
  gfx::CVisualLensFlare* sun = flareOf("Sun");
  gfx::CVisualLensFlare* tip = flareOf("Tip");
  ASSERT_TRUE(sun && tip);
  ASSERT_EQ(sun->GetType(), HS("visLENSFLARE"));
  ASSERT_EQ(tip->GetType(), HS("visLENSFLARE"));
  EXPECT_EQ(sun->GetLightMode(), 0);

  gfx::SetLensFlareLight(GVec3<float>(40, -20, 90), 2, group.Get());
  for (gfx::CVisualLensFlare* f : {sun, tip}) {
    EXPECT_EQ(f->GetLightMode(), 2);
    EXPECT_EQ(f->GetLightPosition().x, 40.0f);
    EXPECT_EQ(f->GetLightPosition().y, -20.0f);
    EXPECT_EQ(f->GetLightPosition().z, 90.0f);
  }
  gfx::SetLensFlareLight(GVec3<float>(0, 0, 0), 1, nullptr);
  EXPECT_EQ(tip->GetLightMode(), 2) << "no group, nothing changes";
}

TEST_F(GfxTest, EffectVisualsReadAgainInPlaceReplaceTheirFlaresAndBones) {
  gfxScnGrp group = mScene.CreateGroup(HS("nodes"));
  auto tree = [](const char* time, const char* bone) {
    return std::string("{ .Childs { .Blade { .Type Object .Visuals {"
                       " .flare { .type visLENSFLARE .fadeInTime ") +
           time +
           " .atlas_reference [ 8 8 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 8 8 ] } ]"
           " .flares [ { .pos 0 .size_x 1 .size_y 1 .color [ 1 1 1 1 ] .texture_index 0 } ] }"
           " .trail { .type visBoneTail .tailDuration " +
           time + " .tailBones [ " + bone + " ] } } } } }";
  };
  TextDoc first(tree("1", "tip"));
  ASSERT_TRUE(gfx::LoadNodeChildren(first.Root(), *group.Get(), resLock(), qotTaskQueue()));
  gfx::CScnObj* blade = gfx::CScnFrame::AsObject(gfx::CScnFrame::FindByName(group.Get(), HS("Blade"), 1));
  ASSERT_NE(blade, nullptr);
  ASSERT_EQ(blade->GetVisualCount(), 2u);
  ASSERT_TRUE(blade->AddBone(HS("tip"), blade, GMat3x4<float>::Identity()));
  ASSERT_TRUE(blade->AddBone(HS("hilt"), blade, GMat3x4<float>::Identity()));
  gfx::CVisual* flareVisual = blade->GetVisualAt(0).get();
  gfx::CVisual* trailVisual = blade->GetVisualAt(1).get();
  auto& trail = static_cast<gfx::CVisualBoneTail&>(*trailVisual);
  trail.Update(0.01f);
  ASSERT_TRUE(trail.GetTrail(0).mBone);

  // The changed descriptions are read into the same visuals: their lists are replaced, not added to,
  // and the new bone is looked up.
  TextDoc second(tree("2", "hilt"));
  ASSERT_TRUE(gfx::LoadNodeChildren(second.Root(), *group.Get(), first.Root(), qotTaskQueue()));
  ASSERT_EQ(blade->GetVisualCount(), 2u);
  ASSERT_EQ(blade->GetVisualAt(0).get(), flareVisual);
  ASSERT_EQ(blade->GetVisualAt(1).get(), trailVisual);
  const auto& flare = static_cast<const gfx::CVisualLensFlare&>(*flareVisual);
  EXPECT_FLOAT_EQ(flare.GetFadeInTime(), 2.0f);
  EXPECT_EQ(flare.GetSectionCount(), 1u);
  EXPECT_EQ(flare.GetFlareCount(), 1u);
  ASSERT_EQ(trail.GetTrailCount(), 1u);
  EXPECT_EQ(trail.GetTrail(0).mBoneName, HS("hilt"));
  trail.Update(0.01f);
  ASSERT_EQ(trail.GetTrailCount(), 1u);
  EXPECT_EQ(trail.GetTrail(0).GetCount(), 1u) << "the new bone is followed";
}

}  // namespace
}  // namespace qoz::test
