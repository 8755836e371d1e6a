// The particle emitter description read into a particle system and written back, the particle visual
// made from it, simulated by its scene after the update, and the handles game code holds.
#include <filesystem>
#include <fstream>

#include "DescFixture.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/ParticleHandles.h"
#include "gfx/desc/NodeDesc.h"
#include "gfx/desc/ParticleDesc.h"

namespace qoz::test {
namespace {

using gfx::CParticleSystem;

const char* const kCurves =
    " .size { .values [ [ 0.1 0.2 ] [ 0.3 0.4 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 1 0 1 ] }"
    " .color { .values [ [ [ 1 0.5 0 ] [ 1 1 0 ] ] [ [ 0.5 0 0 ] [ 0.5 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] ]"
    " .Enabled [ 1 0 0 ] }"
    " .alpha { .values [ [ 1 1 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 1 0 0 ] }"
    " .acceleration { .values [ [ 0 0 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 0 0 0 ] }"
    " .rotation_speed { .values [ [ 0 0 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 0 0 0 ] }";

std::string Emitter(const std::string& emitterKeys, const std::string& particleKeys, const std::string& top,
                    const char* curves = kCurves) {
  return "{ .type visPS .emitter { " + emitterKeys + " .particles { " + particleKeys + curves + " } } " + top + " }";
}

bool Read(const std::string& text, CParticleSystem& s) {
  TextDoc doc(text);
  EXPECT_TRUE(doc.ok) << text;
  return gfx::ReadParticleEmitterDesc(doc.Root(), s);
}

TEST(ParticleEmitterDesc, DefaultsClampsAndTheLimitKeys) {
  CParticleSystem s;
  ASSERT_TRUE(Read(Emitter(".particles_per_emission [ 5 2 ] .ParticleAlign2Cam 2", "",
                           ".Emission_Limit { .max_elapsed_time 3 .max_emitted_particles 7 }"),
                   s));
  const CParticleSystem::TSettings& set = s.GetSettings();
  EXPECT_EQ(set.mParticlesPerEmission[0], 5u);
  EXPECT_EQ(set.mParticlesPerEmission[1], 5u);
  EXPECT_FALSE(set.mParticleAlign2Cam) << "only exactly 1 faces the camera";
  EXPECT_EQ(set.mLimitMode, u32(CParticleSystem::kLimitTime)) << "both keys: limited by time";
  EXPECT_EQ(set.mMaxElapsedTime, 3.0f);
  EXPECT_EQ(set.mEmissionsPerSecond, 1.0f);
  EXPECT_EQ(set.mLifetime[0], 4.0f);
  EXPECT_EQ(set.mLifetime[1], 5.0f);
  EXPECT_EQ(set.mAreaMax, GVec3<float>(1, 1, 1));
  EXPECT_EQ(s.GetPool().GetCapacity(), 50u);
  unsigned n = 9;
  float r[8];
  set.mSizeX.GetRanges(n, r);
  EXPECT_EQ(n, 1u) << "Enabled [ 1 0 1 ] counts one";
  EXPECT_EQ(r[2], 0.3f);
  EXPECT_FALSE(set.mSpriteRepetitions) << "the description's default";

  CParticleSystem e;
  ASSERT_TRUE(Read(Emitter("", "", ".Emission_Limit { }"), e));
  EXPECT_EQ(e.GetSettings().mLimitMode, u32(CParticleSystem::kLimitCount));
  EXPECT_EQ(e.GetSettings().mMaxEmitted, 0u);
}

TEST(ParticleEmitterDesc, ACurveThatDoesNotReadStopsTheRest) {
  const std::string bad =
      " .SizeX { .values [ [ 0.1 0.2 ] [ 0.3 0.4 ] [ 0 0 ] ] .Enabled [ 1 0 0 ] }"
      " .SizeY { .values [ [ 1 1 ] [ 1 1 ] [ 1 1 ] [ 1 1 ] ] .Enabled [ 0 0 0 ] }";
  CParticleSystem s;
  EXPECT_FALSE(Read(Emitter("", "", ".Loop 2 .max_particles 10 .num_sprites [ 2 2 ]", bad.c_str()), s));
  EXPECT_FALSE(s.GetSettings().mLoop) << "top-level keys are not read";
  EXPECT_EQ(s.GetSettings().mSpriteColumns, 1u);
  EXPECT_EQ(s.GetPool().GetCapacity(), 0u);
  unsigned n = 9;
  float r[8];
  s.GetSettings().mSizeY.GetRanges(n, r);
  EXPECT_EQ(r[0], 0.0f) << "SizeY is not read after the failed SizeX";
}

TEST(ParticleEmitterDesc, HostileValuesAreBounded) {
  CParticleSystem s;
  ASSERT_TRUE(Read(Emitter(".emissions_per_second 100000000.0", "",
                           ".max_particles 4000000000.0 .num_sprites [ 0 1000000000.0 ] .start_time_offset 100000000.0"),
                   s));
  EXPECT_EQ(s.GetPool().GetCapacity(), CParticleSystem::kMaxParticles);
  EXPECT_EQ(s.GetSettings().mSpriteColumns, 1u);
  EXPECT_EQ(s.GetSettings().mSpriteRows, CParticleSystem::kMaxSpriteCells);
  CParticleSystem wide;
  ASSERT_TRUE(Read(Emitter("", "", ".num_sprites [ 100000 100000 ]"), wide));
  EXPECT_EQ(wide.GetSettings().mSpriteColumns, CParticleSystem::kMaxSpriteCells);
  EXPECT_EQ(wide.GetSettings().mSpriteRows, 1u);
  // The big legitimate case stays whole.
  CParticleSystem big;
  ASSERT_TRUE(Read(Emitter("", "", ".max_particles 16384 .num_sprites [ 16 16 ]"), big));
  EXPECT_EQ(big.GetPool().GetCapacity(), 16384u);
  EXPECT_EQ(big.GetSettings().mSpriteColumns, 16u);
  // A long strip of frames is a legitimate sheet: every column stays.
  CParticleSystem strip;
  ASSERT_TRUE(Read(Emitter("", "", ".num_sprites [ 300 1 ]"), strip));
  EXPECT_EQ(strip.GetSettings().mSpriteColumns, 300u);
  EXPECT_EQ(strip.GetSettings().mSpriteRows, 1u);
}

TEST(ParticleEmitterDesc, WrittenAndReadBackGivesTheSameSettings) {
  CParticleSystem s;
  ASSERT_TRUE(Read(Emitter(".Type Radial .rad_emmision_area [ 0.5 2 ] .emissions_per_second 30",
                           ".lifetime [ 0.5 1 ] .dir_rand_x [ -30 30 ] .direction [ 0 2 0 ]",
                           ".Emission_Limit { .max_emitted_particles 12 } .Loop 0.5 .Sparks { .Length 0.3 "
                           ".Length_Mode Speed_Dependant } .max_particles 40 .gravity -2 .sorting_type 1 "
                           ".num_sprites [ 4 2 ] .sprite_framerate 8 .flipUV_Vertical 1 .Random_Initial_Sprite 1"),
                   s));
  WrittenDoc out;
  res::CEditResRef dict = out.Dict();
  ASSERT_TRUE(gfx::SaveParticleEmitterDesc(s, dict));
  const resLock flat = out.Flatten();
  CParticleSystem back;
  ASSERT_TRUE(gfx::ReadParticleEmitterDesc(flat, back));
  const auto& a = s.GetSettings();
  const auto& b = back.GetSettings();
  EXPECT_TRUE(b.mRadial);
  EXPECT_EQ(b.mRadialArea[1], a.mRadialArea[1]);
  EXPECT_EQ(b.mDirection, GVec3<float>(0, 1, 0));
  EXPECT_NEAR(b.mDirRand[0][1], a.mDirRand[0][1], 1e-6f);
  EXPECT_EQ(b.mLimitMode, u32(CParticleSystem::kLimitCount));
  EXPECT_EQ(b.mMaxEmitted, 12u);
  EXPECT_TRUE(b.mLoop);
  EXPECT_EQ(b.mLoopDelay, 0.5f);
  EXPECT_TRUE(b.mSparks);
  EXPECT_TRUE(b.mSparkSpeedDependant);
  EXPECT_EQ(back.GetPool().GetCapacity(), 40u);
  EXPECT_EQ(back.GetPool().GetSortType(), 1u);
  EXPECT_EQ(b.mSpriteColumns, 4u);
  EXPECT_TRUE(b.mFlipV);
  EXPECT_TRUE(b.mRandomInitialSprite);
  for (const auto* pair : {&a.mColor, &b.mColor}) {
    unsigned n = 0;
    GColor<float> r[8];
    pair->GetRanges(n, r);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(r[0], GColor<float>(1, 0.5f, 0, 1));
  }
}

class ParticleVisual : public GfxTest {
 protected:
  gfx::CVisual::TRef Make(const std::string& text) {
    mDoc = std::make_unique<TextDoc>(text);
    EXPECT_TRUE(mDoc->ok);
    return gfx::CManager::Get()->CreateVisual(mDoc->Root().GetRef(), HS("visPS"));
  }
  std::unique_ptr<TextDoc> mDoc;
};

TEST_F(ParticleVisual, TheSceneSimulatesVisibleParticleVisualsAfterItsUpdate) {
  gfx::CVisual::TRef visual = Make(Emitter(".emissions_per_second 10 .particles_per_emission [ 2 2 ]",
                                           ".lifetime [ 0.25 0.25 ]", ""));
  ASSERT_TRUE(visual);
  EXPECT_EQ(visual->GetType(), HS("visPS"));
  gfxVisualPS handle{gfxVisual(visual)};
  gfxParticleSystem ps = handle.GetParticleSystem();
  ASSERT_TRUE(ps);
  gfxScnGrp group = mScene.CreateGroup(HS("fx"));
  gfxScnObj object = group.CreateObject(HS("muzzle"));
  ASSERT_TRUE(object);
  object.Get()->AddVisual(HS("flash"), visual.get(), 0xFFFFFFFFu);
  mScene.Get()->Update(16);
  EXPECT_EQ(mScene.Get()->GetActiveParticleSystemCount(), 0u) << "the list is emptied by the simulation";
  gfx::CParticleSystem* system = handle.Get()->GetSystem();
  EXPECT_EQ(system->GetPool().GetCount(), 2u);
  EXPECT_TRUE(ps.IsAlive());

  // Hidden: frozen.
  object.SetVisible(false, true);
  const u32 before = system->GetEmitted();
  mScene.Get()->Update(200);
  EXPECT_EQ(system->GetEmitted(), before);
  object.SetVisible(true, true);
  mScene.Get()->Update(100);
  EXPECT_GT(system->GetEmitted(), before);

  // Switched off, the last particles fade out, then the effect is dead.
  ps.SetLoop(false);
  ps.SetEmitting(false);
  EXPECT_TRUE(ps.IsAlive());
  for (int i = 0; i < 30 && ps.IsAlive(); ++i) mScene.Get()->Update(50);
  EXPECT_FALSE(ps.IsAlive());

  // Re-enabling a disabled visual restarts it; enabling an enabled one does not.
  ps.SetEmitting(true);
  mScene.Get()->Update(16);
  const u32 emitted = system->GetEmitted();
  visual->SetEnabled(true);
  EXPECT_EQ(system->GetEmitted(), emitted);
  visual->SetEnabled(false);
  visual->SetEnabled(true);
  EXPECT_EQ(system->GetEmitted(), 0u);

  // Bounds come from the system.
  const gfx::CVisualGeometry::TBox* box = visual->GetBoundingBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mMin, system->GetBoxMin());

  // A clone carries the settings.
  gfx::CVisual::TRef clone = visual->Clone();
  ASSERT_TRUE(clone);
  gfxVisualPS cloned{gfxVisual(clone)};
  ASSERT_TRUE(cloned);
  EXPECT_EQ(cloned.Get()->GetSystem()->GetSettings().mLifetime[0], 0.25f);
  EXPECT_EQ(cloned.Get()->GetSystem()->GetPool().GetCapacity(), system->GetPool().GetCapacity());
}

// A visual that asked to be simulated and is then taken off its object, its last outside reference
// dropped, by a post-update callback of the same frame: the particle pass neither steps it nor
// touches freed memory.
TEST_F(ParticleVisual, AVisualRemovedBeforeTheParticlePassIsNotSimulated) {
  gfx::CVisual::TRef visual = Make(Emitter(".emissions_per_second 10 .particles_per_emission [ 2 2 ]", "", ""));
  ASSERT_TRUE(visual);
  gfxParticleSystem ps = gfxVisualPS(gfxVisual(visual)).GetParticleSystem();
  ASSERT_TRUE(ps);
  gfxScnGrp group = mScene.CreateGroup(HS("fx"));
  gfxScnObj object = group.CreateObject(HS("muzzle"));
  object.Get()->AddVisual(HS("flash"), visual.get(), 0xFFFFFFFFu);
  struct TRemover {
    gfxScnObj object;
    gfx::CVisual::TRef* visual;
    void On(gfxScene, int) {
      object.Get()->RemoveVisualAt(object.Get()->FindVisual(HS("flash")));
      visual->reset();
    }
  } remover{object, &visual};
  const gfx::CScene::TPostUpdate cb(&remover, &TRemover::On);
  mScene.Get()->AddPostUpdateCallback(cb);
  mScene.Get()->Update(16);
  mScene.Get()->RemovePostUpdateCallback(cb);
  EXPECT_FALSE(visual);
  EXPECT_EQ(mScene.Get()->GetActiveParticleSystemCount(), 0u);
  EXPECT_FALSE(ps.IsAlive()) << "removed before the pass: not stepped";
}

// Read again with the previous tree: an unchanged emitter is left as it is (what game code changed
// since stays), a changed one is read again in place on the same visual.
TEST_F(ParticleVisual, ATreeReadAgainKeepsAnUnchangedEmitterAndRereadsAChangedOne) {
  auto tree = [](const char* top) {
    return "{ .Childs { .Torch { .Type Object .Visuals { .fire " + Emitter("", "", top) + " } } } }";
  };
  gfxScnGrp group = mScene.CreateGroup(HS("fx"));
  TextDoc first(tree(".max_particles 10"));
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(gfx::LoadNodeChildren(first.Root(), *group.Get(), resLock(), qotTaskQueue()));
  gfx::CScnObj* torch = gfx::CScnFrame::AsObject(gfx::CScnFrame::FindByName(group.Get(), HS("Torch"), 1));
  ASSERT_NE(torch, nullptr);
  ASSERT_EQ(torch->GetVisualCount(), 1u);
  const gfx::CVisual::TRef visual = torch->GetVisualAt(0);
  gfxVisualPS handle{gfxVisual(visual)};
  ASSERT_TRUE(handle);
  CParticleSystem* system = handle.Get()->GetSystem();
  EXPECT_EQ(system->GetPool().GetCapacity(), 10u);
  system->Settings().mGravity = 5.0f;

  TextDoc same(tree(".max_particles 10"));
  ASSERT_TRUE(gfx::LoadNodeChildren(same.Root(), *group.Get(), first.Root(), qotTaskQueue()));
  ASSERT_EQ(torch->GetVisualCount(), 1u);
  EXPECT_EQ(torch->GetVisualAt(0), visual);
  EXPECT_EQ(system->GetSettings().mGravity, 5.0f) << "unchanged: not read again";

  TextDoc changed(tree(".max_particles 20"));
  ASSERT_TRUE(gfx::LoadNodeChildren(changed.Root(), *group.Get(), same.Root(), qotTaskQueue()));
  ASSERT_EQ(torch->GetVisualCount(), 1u);
  EXPECT_EQ(torch->GetVisualAt(0), visual) << "read again in place";
  EXPECT_EQ(handle.Get()->GetSystem()->GetPool().GetCapacity(), 20u);
  EXPECT_EQ(handle.Get()->GetSystem()->GetSettings().mGravity, 0.0f);
}

TEST_F(ParticleVisual, HandlesOfAnotherKindOrEmptyAnswerNeutrally) {
  gfx::CVisual::TRef plain = gfx::CManager::Get()->CreateVisual(resRef(), HS("visStd"));
  ASSERT_TRUE(plain);
  gfxVisualPS handle{gfxVisual(plain)};
  EXPECT_FALSE(handle);
  EXPECT_FALSE(handle.GetParticleSystem());
  gfxParticleSystem empty;
  EXPECT_FALSE(empty.Restart());
  EXPECT_FALSE(empty.IsAlive());
  EXPECT_FALSE(empty.IsLooping());
  empty.SetEmitting(true);
  empty.SetDirection(GVec3<float>(1, 0, 0));
}

// The arena's weapon effects as the game ships them: each reads whole (one material, every curve)
// and fires on an object of the scene.
TEST_F(ParticleVisual, TheSampleWeaponEffectsReadAndFire) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "qoz_gfx_effects";
  std::filesystem::remove_all(root);
  for (const char* doc : {"effects/muzzle_flash", "effects/explosion", "shaders/arena/particle"}) {
    const std::filesystem::path to = root / (std::string(doc) + ".bin");
    std::filesystem::create_directories(to.parent_path());
    std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + doc + ".txt", std::ios::binary);
    ASSERT_TRUE(in) << doc;
    std::ofstream(to, std::ios::binary) << in.rdbuf();
  }
  qot::io::CStdFileSystem files(qot::io::CPath::Normalize(root.string().c_str()));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &files);
  gfxScnGrp group = mScene.CreateGroup(HS("fx"));
  u32 expected[2] = {8, 0};
  int k = 0;
  for (const char* file : {"data/effects/muzzle_flash.bin", "data/effects/explosion.bin"}) {
    SCOPED_TRACE(file);
    gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisualFromFile(resFileId(file));
    ASSERT_TRUE(visual);
    EXPECT_EQ(visual->GetMaterialCount(), 1u);
    gfxScnObj object = group.CreateObject(HS(file));
    object.Get()->AddVisual(HS("fx"), visual.get(), 0xFFFFFFFFu);
    gfx::CParticleSystem* system = gfxVisualPS(gfxVisual(visual)).Get()->GetSystem();
    for (int frame = 0; frame < 20; ++frame) mScene.Get()->Update(16);
    if (expected[k]) EXPECT_EQ(system->GetEmitted(), expected[k]) << "the burst's count";
    else EXPECT_GT(system->GetEmitted(), 40u);
    ++k;
  }
  mScene.Get()->Clear();
  qot::io::CFileSystem::Instance()->Unmount(&files);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qoz::test
