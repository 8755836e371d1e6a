// Render primitives: transforms records, pass caches re-evaluated by the dirty masks of their blocks
// and the frame distance, shader changes and reloads, index ranges, and the pool registry.
#include "DrawFixture.h"
#include "gal/CProgram.h"
#include "gal/ObjectPools.h"

namespace qoz::test {
namespace {

using gal::CRenderPrimitive;
using gal::TPrimitiveTransforms;
using gal::TTypedRange;

class Primitives : public DrawTest {
 protected:
  // Pass logic runs of one UpdateCaches.
  static u32 Runs(CRenderPrimitive& p) {
    const u32 before = gal::Stats().mFrame.mLogicRuns;
    p.UpdateCaches();
    return gal::Stats().mFrame.mLogicRuns - before;
  }
  void NextFrame() {
    ASSERT_TRUE(Target().BeginFrame(0));
    Target().EndFrame(nullptr);
  }
};

TEST(PrimitiveTransforms, SetHashesTheArraysAndChoosesTheVariation) {
  GMat3x4<float> bones[33];
  const u8 bindings[3] = {0, 1, 2};
  const GMat3x4<float> world = GMat3x4<float>::Identity();
  TPrimitiveTransforms t;
  t.mFlags = 0xA8;  // caller bits 3..7 survive every Set

  TPrimitiveTransforms::Set(t, &world, TTypedRange<GMat3x4<float>>(), TTypedRange<u8>(), 0);
  EXPECT_EQ(t.mFlags, 0xA8 | TPrimitiveTransforms::kObj2World);
  const u32 worldHash = t.mHash;
  TPrimitiveTransforms::Set(t, nullptr, TTypedRange<GMat3x4<float>>(), TTypedRange<u8>(), 0);
  EXPECT_EQ(t.mFlags, 0xA8);
  EXPECT_NE(t.mHash, worldHash);

  struct TCase {
    u32 bones;
    u32 bindings;
    u32 mode;
    const GMat3x4<float>* world;
    u8 variation;
  };
  const TCase cases[] = {
      {32, 0, 0, &world, 3},   // skinned, the shader applies the world matrix
      {32, 0, 1, &world, 2},   // the palette already holds it
      {33, 0, 0, &world, 1},   // too many matrices: not skinned
      {33, 3, 0, nullptr, 3},  // a binding list of 3 counts, not the palette
      {2, 0, 0, nullptr, 3},
  };
  for (const TCase& c : cases) {
    TPrimitiveTransforms r;
    TPrimitiveTransforms::Set(r, c.world, TTypedRange<GMat3x4<float>>(bones, c.bones),
                              c.bindings ? TTypedRange<u8>(bindings, c.bindings) : TTypedRange<u8>(), c.mode);
    EXPECT_EQ(r.GetVariation(), c.variation) << c.bones << " " << c.bindings << " " << c.mode;
    // The same arrays again keep hash and flags.
    const TPrimitiveTransforms before = r;
    TPrimitiveTransforms::Set(r, c.world, TTypedRange<GMat3x4<float>>(bones, c.bones),
                              c.bindings ? TTypedRange<u8>(bindings, c.bindings) : TTypedRange<u8>(), c.mode);
    EXPECT_EQ(r.mHash, before.mHash);
    EXPECT_EQ(r.mFlags, before.mFlags);
  }
}

TEST_F(Primitives, PassesAreReEvaluatedOnlyWhenWhatTheirLogicReadsChanged) {
  gal::CShader::TRef shader = LoadShader("passes");
  gal::CGeometry::TRef quads = Quads(1);
  CRenderPrimitive::TRef p = Primitive(shader.get(), quads.get(), 0, 6);
  const u32 main = u32(Manager().FindPass("Main"));
  const u32 side = u32(Manager().FindPass("Side"));
  const u32 passes = (1u << main) | (1u << side);
  ASSERT_EQ(shader->GetPassMask(), passes);
  const gal::CParams* local = shader->GetParams();
  const u32 mode = u32(shader->FindProperty("Mode")->mSlot);
  const u32 tint = u32(shader->FindProperty("Tint")->mSlot);

  NextFrame();
  EXPECT_EQ(Runs(*p), 2u);
  // "Side" yields -1: no cache and its bit clear.
  EXPECT_EQ(p->GetActivePasses(), 1u << main);
  EXPECT_EQ(p->GetPassCache(side), nullptr);
  const gal::CProgram* textured = p->GetPassCache(main)->mProgram;
  ASSERT_NE(textured, nullptr);
  EXPECT_NE(p->GetUsed(1), 0u);
  EXPECT_EQ(Runs(*p), 0u) << "a second update in the frame";

  // A slot the logic reads: only the pass that reads it runs, and picks the flat variation.
  shader->GetParams()->SetValue<u32>(mode, 1u, false);
  EXPECT_EQ(Runs(*p), 1u);
  EXPECT_NE(p->GetPassCache(main)->mProgram, textured);
  // Next frame the previous frame's change still counts; the one after it does not.
  NextFrame();
  EXPECT_EQ(Runs(*p), 1u);
  NextFrame();
  EXPECT_EQ(Runs(*p), 0u);

  // A slot no logic reads runs nothing, but the program reads it: the instance is refilled.
  ASSERT_EQ(p->PreparePass(main), 1);
  const u32 stamp = p->GetPassCache(main)->mStamp;
  shader->GetParams()->SetValue<GColor<float>>(tint, GColor<float>(0.5f, 0.5f, 0.5f, 1.0f), false);
  EXPECT_EQ(Runs(*p), 0u);
  ASSERT_EQ(p->PreparePass(main), 1);
  EXPECT_NE(p->GetPassCache(main)->mStamp, stamp);

  // Two frames without an update: every pass again.
  NextFrame();
  NextFrame();
  EXPECT_EQ(Runs(*p), 2u);
  (void)local;

  // A new geometry invalidates everything.
  gal::CGeometry::TRef other = Quads(2);
  p->SetGeometry(other.get());
  EXPECT_EQ(p->GetLastUpdate(), 0u);
  EXPECT_EQ(Runs(*p), 2u);
}

TEST_F(Primitives, TheCurrentShaderAgainOnlySwapsTheBlocks) {
  gal::CShader::TRef shader = LoadShader("same");
  gal::CGeometry::TRef quads = Quads(1);
  CRenderPrimitive::TRef p = Primitive(shader.get(), quads.get(), 0, 6);
  NextFrame();
  p->UpdateCaches();
  const u32 main = u32(Manager().FindPass("Main"));
  const CRenderPrimitive::TPassCache* cache = p->GetPassCache(main);
  ASSERT_NE(cache, nullptr);
  gal::CParams::TRef material = gal::CParams::Clone(*shader->GetParams());
  p->SetShader(shader.get(), material.get());
  EXPECT_EQ(p->GetLastUpdate(), 0u);
  EXPECT_EQ(p->GetLocalParams(), material.get());
  EXPECT_EQ(p->GetPassCache(main), cache);
}

TEST_F(Primitives, ANewShaderDropsTheCachesOfPassesItLacksAndOutlivesTheOldPrograms) {
  // Own sources, so the first shader's programs die with it.
  gal::CShader::TRef first = LoadShader("first", kTexturedVS, true, " ");
  gal::CShader::TRef second = LoadShader("second", kTexturedVS, false, "  ");
  gal::CGeometry::TRef quads = Quads(1);
  CRenderPrimitive::TRef p = Primitive(first.get(), quads.get(), 0, 6);
  const u32 main = u32(Manager().FindPass("Main"));
  const u32 extra = u32(Manager().FindPass("Extra"));
  NextFrame();
  p->UpdateCaches();
  ASSERT_EQ(p->GetActivePasses(), (1u << main) | (1u << extra));
  ASSERT_EQ(p->PreparePass(main), 1);
  ASSERT_EQ(p->PreparePass(extra), 1);

  const u32 programs = gal::CProgram::GetLiveCount();
  p->SetShader(second.get(), second->GetParams());
  first.reset();
  EXPECT_LT(gal::CProgram::GetLiveCount(), programs) << "the first shader's programs are gone";
  EXPECT_EQ(p->GetPassCache(extra), nullptr);
  EXPECT_EQ(p->GetActivePasses(), 1u << main);

  p->UpdateCaches();
  EXPECT_EQ(p->GetActivePasses(), 1u << main);
  EXPECT_EQ(p->PreparePass(main), 1);
  EXPECT_EQ(p->PreparePass(extra), 0);
}

TEST_F(Primitives, AReloadedShaderRebuildsTheCaches) {
  gal::CShader::TRef shader = LoadShader("reloaded", kTexturedVS, false, "   ");
  gal::CGeometry::TRef quads = Quads(1);
  CRenderPrimitive::TRef p = Primitive(shader.get(), quads.get(), 0, 6);
  const u32 main = u32(Manager().FindPass("Main"));
  NextFrame();
  p->UpdateCaches();
  ASSERT_EQ(p->PreparePass(main), 1);
  ASSERT_TRUE(shader->Load());
  EXPECT_EQ(p->GetActivePasses(), 0u);
  EXPECT_EQ(p->GetLastUpdate(), 0u);
  p->UpdateCaches();
  EXPECT_EQ(p->PreparePass(main), 1);
}

TEST_F(Primitives, IndexRangesComeFromTheSubsetOrTheExplicitRange) {
  gal::CGeometry::TRef g = gal::CGeometry::Create("subsets", gal::TResourceLoader(), dtl::any(), false);
  g->Setup(0, gal::VertexFormat::kPosition, 0);
  for (u32 s = 0; s < 3; ++s) ASSERT_EQ(g->ResizeSubSet(g->AddSubSet("m", nullptr, 0), 3, 6 + 3 * s), 1);
  CRenderPrimitive::TRef p = CRenderPrimitive::Create();
  p->SetIndexRange(4, 9);
  u32 first = 0, end = 0;
  p->GetIndexRange(first, end);
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(end, 9u);
  p->SetGeometry(g.get());
  p->SetSubset(2);
  p->GetIndexRange(first, end);
  EXPECT_EQ(first, g->GetFirstIndex() + g->GetSubSet(2).mFirstIndex);
  EXPECT_EQ(end, g->GetFirstIndex() + g->GetSubSet(2).mEndIndex);
  EXPECT_EQ(end - first, 12u);
  // A subset the geometry does not have draws nothing.
  p->SetSubset(3);
  p->GetIndexRange(first, end);
  EXPECT_EQ(first, end);
}

TEST_F(Primitives, PrimitivesAndCachesComeFromTheirPools) {
  const u32 primitives = CRenderPrimitive::GetLiveCount();
  const u32 caches = CRenderPrimitive::GetLiveCacheCount();
  {
    gal::CShader::TRef shader = LoadShader("pooled");
    gal::CGeometry::TRef quads = Quads(1);
    CRenderPrimitive::TRef p = Primitive(shader.get(), quads.get(), 0, 6);
    NextFrame();
    p->UpdateCaches();
    EXPECT_EQ(CRenderPrimitive::GetLiveCount(), primitives + 1);
    EXPECT_EQ(CRenderPrimitive::GetLiveCacheCount(), caches + 1);
  }
  EXPECT_EQ(CRenderPrimitive::GetLiveCount(), primitives);
  EXPECT_EQ(CRenderPrimitive::GetLiveCacheCount(), caches);
}

TEST_F(Primitives, TheRegistryFindsReloadsAndWalksPooledResources) {
  EXPECT_EQ(gal::GetObjectPool("RenderPrimitive", 0), gal::GetObjectPool("renderprimitive", 1));
  gal::CTexture::TRef texture = Checker2x2("RegistryTexture");
  EXPECT_EQ(gal::CTexture::Find("RegistryTexture"), texture.get());
  EXPECT_EQ(gal::FindPooledResource("Texture", "RegistryTexture"), texture.get());
  // The primitives' entry has no reload flag: it is never searched for resources.
  EXPECT_EQ(gal::FindPooledResource("RenderPrimitive", "RegistryTexture"), nullptr);
  EXPECT_TRUE(gal::ReloadPooledResources("NoSuchKind"));
  dtl::rawPool unregistered;
  EXPECT_TRUE(gal::ForEachPooledObject(&unregistered, dtl::delegate<bool(void*)>()));

  struct TCount {
    u32 n = 0;
    bool Count(void*) {
      ++n;
      return true;
    }
  } count;
  EXPECT_TRUE(gal::ForEachPooledObject(gal::GetObjectPool("Texture", 1),
                                       dtl::delegate<bool(void*)>(&count, &TCount::Count)));
  EXPECT_EQ(count.n, gal::CTexture::GetLiveCount());
  EXPECT_GE(count.n, 1u);

  // Reloading runs every loader; a loader may create resources of the same kind meanwhile.
  struct TLoader {
    static bool Load(gal::CResource* resource, const dtl::any&) {
      static int made = 0;
      if (made++ < 3) gal::CTexture::Create("made while reloading", gal::TResourceLoader(), dtl::any(), false);
      return resource != nullptr;
    }
  };
  gal::CTexture::TRef loaded =
      gal::CTexture::Create("loaded", gal::TResourceLoader(&TLoader::Load), dtl::any(), true);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(gal::CTexture::ReloadAll());
}

}  // namespace
}  // namespace qoz::test
