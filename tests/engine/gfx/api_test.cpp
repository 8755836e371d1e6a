// The graphics API root: flags and their names, the shared name table, presets, renderers, filters,
// hints and the colour track, over a real "gal" render API.
#include <string>

#include "GfxFixture.h"
#include "anm/CAPI.h"
#include "anm/CPropRegistry.h"
#include "anm/FrameOps.h"
#include "qot/ptable/CPropTable.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/Stats.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/Flags.h"
#include "gfx/api/Names.h"
#include "qot/modules/Services.h"
#include "qot/strings/CHStrMgr.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

TEST(GfxFlags, NamesValuesAndIndices) {
  struct {
    const char* name;
    u32 value;
    u32 index;
  } table[] = {{"Visible", 0x001, 0},    {"Cullable", 0x008, 1},         {"ShadowCast", 0x002, 2},
               {"ShadowRecv", 0x004, 3}, {"Align2Camera", 0x010, 4},    {"AlignBone2Camera", 0x020, 5},
               {"Align2CameraLockZ", 0x040, 6}, {"Enabled", 0x080, 7}, {"Enable", 0x080, 7},
               {"Static", 0x100, 8},     {"DynamicLOD", 0x200, 9},      {"ForceVisOrder", 0x400, 10}};
  for (u32 i = 0; i < 12; ++i) {
    EXPECT_EQ(gfx::GetFlagName(i), HS(table[i].name)) << i;
    EXPECT_EQ(gfx::FlagFromName(HS(table[i].name)), table[i].value) << table[i].name;
    EXPECT_EQ(gfx::FlagIndex(table[i].value), table[i].index) << table[i].name;
  }
  EXPECT_EQ(gfx::FlagFromName(HS("visible")), 0x001u);  // names ignore case
  EXPECT_EQ(gfx::FlagFromName(HS("Hidden")), 12u);
  EXPECT_EQ(gfx::FlagIndex(12), 10u);
  EXPECT_EQ(gfx::FlagIndex(0x800), 10u);
  EXPECT_TRUE(gfx::HasFlags(0x81, 0x80));
  EXPECT_FALSE(gfx::HasFlags(0x81, 0x02));
  EXPECT_TRUE(gfx::HasFlagIndex(0x80000000u, 31));
  for (u32 bit : {32u, 33u, 1000u}) EXPECT_FALSE(gfx::HasFlagIndex(0xFFFFFFFFu, bit)) << bit;
}

TEST(GfxNames, SharedTableHasItsNamesInOrder) {
  qot::CHStrMgr::Init();
  ASSERT_EQ(gfx::names::kSharedNameCount, 274u);
  const char* first[] = {"Position", "BonePos", "Rotation", "BoneRot", "Scale"};
  for (u32 i = 0; i < 5; ++i) EXPECT_STREQ(gfx::names::GetSharedName(i).GetText(), first[i]);
  EXPECT_STREQ(gfx::names::GetSharedName(22).GetText(), "SpatialMgr");
  EXPECT_EQ(gfx::names::GetSharedName(28), HS("fov"));  // one item with "Fov", whichever spelling came first
  EXPECT_STREQ(gfx::names::GetSharedName(273).GetText(), "Vertices");
  EXPECT_TRUE(gfx::names::GetSharedName(274).IsEmpty());
  // Identity comparisons: a key read from a file is the table's constant.
  EXPECT_EQ(HS("ASPECTRATIO"), gfx::names::kAspectratio.Get());
  EXPECT_EQ(gfx::names::kChilds.Get(), HS("Childs"));
}

class GfxApi : public GfxTest {};

TEST_F(GfxApi, CreateRegistersPresetsRenderersFiltersAndHints) {
  EXPECT_EQ(gfx::CAPI::GetCurrentPresetName(), HS("Default"));
  for (const char* p : {"Default", "Scaled", "Deferred", "Debug", "Bake"}) EXPECT_TRUE(gfx::CAPI::HasPreset(HS(p))) << p;
  EXPECT_FALSE(gfx::CAPI::HasPreset(HS("Bloom")));
  EXPECT_TRUE(gfx::CAPI::GetPreset(HS("Bloom")).IsEmpty());
  // "Debug" and "Bake" carry the name "Default" and their own diffuse passes.
  gfx::CRenderPreset* debug = gfx::CAPI::GetPreset(HS("Debug")).Get();
  gfx::CRenderPreset* base = gfx::CAPI::GetPreset(HS("Default")).Get();
  ASSERT_TRUE(debug && base);
  EXPECT_EQ(debug->mName, HS("Default"));
  gal::CRenderManager* manager = qot::GetRenderAPI()->GetRenderManager();
  EXPECT_EQ(debug->mParams.mDiffuseOpaque, manager->FindPass(HS("DebugOpaque")));
  EXPECT_EQ(base->mParams.mDiffuseOpaque, manager->FindPass(HS("DiffuseOpaque")));
  EXPECT_EQ(base->mParams.mPlanarShadow, manager->FindPass(HS("PlannarShadow")));
  EXPECT_EQ(base->mParams.mShadowMapSize, 1024u);
  EXPECT_FLOAT_EQ(base->mParams.mShadowDepthBias, -1.0f / 512.0f);
  EXPECT_EQ(base->mParams.mShadowDepthFormat, 7u);
  const u32 mask = (1u << manager->FindPass(HS("DiffuseOpaque"))) | (1u << manager->FindPass(HS("DiffuseBlend"))) |
                   (1u << manager->FindPass(HS("DiffuseTest")));
  EXPECT_EQ(gal::Stats().mDiffusePassMask, mask);

  for (const char* r : {"Default", "Deferred", "Scaled"}) EXPECT_TRUE(gfx::CAPI::GetRenderer(HS(r))) << r;
  EXPECT_FALSE(gfx::CAPI::GetRenderer(HS("Forward")));
  auto* scaled = static_cast<gfx::CScaledRenderer*>(gfx::CAPI::GetRenderer(HS("Scaled")).get());
  EXPECT_EQ(scaled->GetInner(), gfx::CAPI::GetRenderer(HS("Default")).get());
  EXPECT_EQ(scaled->GetRenderScale(), 1.0f);

  ASSERT_TRUE(gfx::CFilterFactory::Exists());
  for (const char* f : {"Add", "BrightPass", "FilterChain", "Blur", "Copy", "Luminance", "DOF", "RGBSeparation", "Pad"})
    EXPECT_TRUE(gfx::CFilterFactory::Get()->Has(HS(f))) << f;
  EXPECT_EQ(gfx::CFilterFactory::Get()->GetCount(), 9u);

  gfxRenderHints* render = gfxRenderHints::Get();
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->mOcclusionCulling, 1);
  EXPECT_EQ(render->mFrustumCulling, 1);
  EXPECT_EQ(render->mOccluderFusion, 1);
  EXPECT_EQ(gfx::CAPI::GetCullingSettings(), render);
  EXPECT_EQ(render->mContributionCulling, 0);
  EXPECT_FLOAT_EQ(render->mContributionFactor, 0.035f);
  EXPECT_FLOAT_EQ(render->mContributionMinDistance, 25.0f);
  EXPECT_EQ(gfxDebugHints::Get()->mColor2, GColor<float>(0, 1, 1, 1));
  EXPECT_TRUE(gfxDebugHints::Get()->mNameFilter1.IsEmpty());
  EXPECT_EQ(gfxToolsHints::Get()->mEditorMode, 0);
  EXPECT_EQ(gfxToolsHints::Get()->mSize1, 32u);

  // The colour track: registered once, whatever how often the API was made.
  anm::CPropRegistry* registry = anm::GetAPI()->GetPropRegistry();
  const CPropType* color = CPropTypeBuilder<GColor<float>>::Value();
  EXPECT_LT(registry->FindType(color), registry->GetTypeCount());
  const auto* track = registry->GetTypeNames().find(HS("Color"));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->value, color);
}

TEST_F(GfxApi, ColourTrackBlendsChannelByChannelThroughTheRegisteredOperations) {
  anm::CPropRegistry* registry = anm::GetAPI()->GetPropRegistry();
  const u32 index = registry->FindType(CPropTypeBuilder<GColor<float>>::Value());
  ASSERT_LT(index, registry->GetTypeCount());
  const anm::TFrameOps& ops = registry->GetTypeData(index).ops;
  CPropTable table;
  table.Add(HS("tint"), GColor<float>(0, 0, 0, 1));
  table.Add(HS("other"), 1.0f);
  table.GetValues()->ClearModified();
  const GColor<float> frame[] = {GColor<float>(1, 0.5f, 0, 0)};
  const anm::TBindAnim bind[] = {{0, 0}};
  ops.copyBlendFrame(*table.GetValues(), anm::TArray<const void>(frame, 1), anm::TArray<const anm::TBindAnim>(bind, 1), 0.25f);
  EXPECT_EQ(*table.GetValue<GColor<float>>(0), GColor<float>(0.25f, 0.125f, 0, 0.75f));
  EXPECT_TRUE(table.IsModified(0));
  EXPECT_FALSE(table.IsModified(1));
  // Animated and single-frame colour groups have their raw codecs.
  ASSERT_NE(registry->GetTypeData(index).rawCreator, nullptr);
  ASSERT_NE(registry->GetTypeData(index).staticCreator, nullptr);
}

TEST_F(GfxApi, AddPresetAndRendererReplaceExistingEntries) {
  gfx::TRenderPresetParams params;
  params.mShadowMapSize = 2048;
  gfx::CAPI::AddPreset(HS("Mine"), gfx::CRenderPreset(HS("Mine"), params));
  params.mShadowMapSize = 512;
  gfx::CAPI::AddPreset(HS("Mine"), gfx::CRenderPreset(HS("Mine"), params));
  u32 entries = 0;
  for (const auto& e : gfx::CAPI::Get()->GetPresets()) entries += e.key == HS("Mine");
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(gfx::CAPI::GetPreset(HS("Mine")).Get()->mParams.mShadowMapSize, 512u);

  // Shadow maps need formats the device has: a depth format no device knows refuses mode 1; 2 is kept.
  gfx::TPresetHandle mine = gfx::CAPI::GetPreset(HS("Mine"));
  EXPECT_TRUE(mine.SetShadowMode(2));
  EXPECT_EQ(mine.GetShadowMode(), 2u);
  mine.Get()->mParams.mShadowDepthFormat = 25;
  EXPECT_FALSE(mine.SetShadowMode(1));
  EXPECT_EQ(mine.GetShadowMode(), 0u);

  const u32 before = gfx::CAPI::Get()->GetRendererCount();
  dtl::CRefPtr<gfx::CRenderer> first(cfg::CreateObject<gfx::CDefaultRenderer>(0, cfg::TMemoryMonitorInfo(), gfx::CAPI::Get()));
  dtl::CRefPtr<gfx::CRenderer> second(cfg::CreateObject<gfx::CDefaultRenderer>(0, cfg::TMemoryMonitorInfo(), gfx::CAPI::Get()));
  gfx::CAPI::AddRenderer(HS("Mine"), first);
  EXPECT_EQ(first->GetRefCount(), 2);
  gfx::CAPI::AddRenderer(HS("Mine"), second);
  EXPECT_EQ(first->GetRefCount(), 1);  // the registry let go of the old one
  EXPECT_EQ(gfx::CAPI::GetRenderer(HS("Mine")), second);
  EXPECT_EQ(gfx::CAPI::Get()->GetRendererCount(), before + 1);
}

TEST_F(GfxApi, DestroyClearsTheRootAndTheHintsAndCreateWithoutRenderApiReports) {
  gfx::CScene* held = mScene.Get();
  gfx::CAPI::Destroy();
  EXPECT_EQ(gfx::CAPI::Get(), nullptr);
  // A scene still held outlives its world, knows it, and goes alone at its last release.
  EXPECT_EQ(held->GetWorld(), nullptr);
  EXPECT_EQ(held->GetGroupCount(), 0u);
  EXPECT_EQ(gfxRenderHints::Get(), nullptr);
  EXPECT_EQ(gfxDebugHints::Get(), nullptr);
  EXPECT_EQ(gfxToolsHints::Get(), nullptr);
  EXPECT_FALSE(gfx::CAPI::GetWorld());
  {
    AssertCapture reports;
    EXPECT_TRUE(gfx::CAPI::Create(nullptr, qot::GetResManager()));
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].expression, "aRender");
    EXPECT_EQ(reports.Reports()[0].message, "CAPI::Create - need an initialized gal::CRenderAPI!!!");
    // Without a render API the passes are unknown, the presets still exist.
    EXPECT_EQ(gfx::CAPI::GetPreset(HS("Default")).Get()->mParams.mDiffuseOpaque, -1);
  }
  gfx::CAPI::Destroy();
  // The module creates the root again from the installed services, and answers 0 whatever happens.
  EXPECT_EQ(gfx::GetModule()->Init(), 0);
  ASSERT_TRUE(gfx::CAPI::IsAvailable());
  EXPECT_EQ(gfx::CAPI::Get()->GetRenderAPI(), qot::GetRenderAPI());
  gfx::CManager::Get()->AddVisualFactory(gfx::CManager::TVisualFactory{HS("visTest"), &TestVisual::Make, &TestVisual::Free});
  mScene = gfx::CAPI::GetWorld().CreateScene(HS("test"));
}

TEST_F(GfxApi, ModuleLoadsAfterItsDependencies) {
  EXPECT_STREQ(gfx::GetModule()->GetName(), "gfx");
  EXPECT_STREQ(gfx::GetModule()->GetDependencies(), "gal res anm");
  EXPECT_TRUE(qot::IsModuleLoaded(gfx::GetModule()));
}

}  // namespace
}  // namespace qoz::test
