// Tracers and tails: their descriptions read and written, tracers flown and drawn as streaks, tails
// sampled from a moving object and drawn as ribbons, and hostile sizes refused.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "EffectFixture.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/EffectHandles.h"
#include "gfx/desc/EffectDesc.h"
#include "gfx/visuals/CVisualTail.h"
#include "gfx/visuals/CVisualTrace.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/random.h"

namespace qoz::test {
namespace {

using gfx::CTracer;
using gfx::CVisualTail;
using gfx::CVisualTrace;

dtl::CRefPtr<CVisualTrace> MakeTrace(const char* text = "{ .type visTRACE }") {
  TextDoc doc(text);
  gfx::CVisual::TRef v = MakeVisual(doc, "visTRACE");
  return dtl::CRefPtr<CVisualTrace>(static_cast<CVisualTrace*>(v.get()));
}

dtl::CRefPtr<CVisualTail> MakeTail(const char* text = "{ .type visTail }") {
  TextDoc doc(text);
  gfx::CVisual::TRef v = MakeVisual(doc, "visTail");
  return dtl::CRefPtr<CVisualTail>(static_cast<CVisualTail*>(v.get()));
}

TEST_F(GfxTest, TraceDescriptionDefaultsAndLifeTimeInMilliseconds) {
  auto trace = MakeTrace();
  ASSERT_TRUE(trace);
  const CTracer& t = *trace->GetTracer();
  EXPECT_FLOAT_EQ(t.mWidth, 0.2f);
  EXPECT_FLOAT_EQ(t.mLength, 0.5f);
  EXPECT_FLOAT_EQ(t.mSpeed, 5.0f);
  EXPECT_FLOAT_EQ(t.mVisibleChance, 0.5f);
  EXPECT_EQ(t.GetMaxTraces(), 10u);
  EXPECT_FLOAT_EQ(t.mLifeTime, 0.3f);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(t.mColor[k], 255u);

  auto second = MakeTrace(
      "{ .type visTRACE .trace { .width 0.05 .length 2 .offset [ 0.5 1.5 ] .speed 40 .color [ 1 0.5 0 0.25 ]"
      " .visible 1 .max_traces 24 .life_time 1000 } }");
  ASSERT_TRUE(second);
  const CTracer& s = *second->GetTracer();
  EXPECT_FLOAT_EQ(s.mLifeTime, 1.0f);
  EXPECT_EQ(s.GetMaxTraces(), 24u);
  EXPECT_EQ(s.mColor[0], 255u);
  EXPECT_EQ(s.mColor[1], 127u);
  EXPECT_EQ(s.mColor[2], 0u);
  EXPECT_EQ(s.mColor[3], 63u);

  WrittenDoc written;
  res::CEditResRef dict = written.Dict();
  ASSERT_TRUE(gfx::SaveTraceDesc(*second, dict));
  const resLock root = written.Flatten();
  const resLock traceDict = root.DictFind(HS("trace"));
  EXPECT_FLOAT_EQ(traceDict.DictFind(HS("life_time")).AsFloat(0), 1000.0f);
  EXPECT_EQ(root.DictFind(HS("type")).AsId(HS()), HS("visTRACE"));
  gfx::TTracerSettings back;
  ASSERT_TRUE(gfx::LoadTraceSettings(traceDict, back));
  EXPECT_FLOAT_EQ(back.mWidth, 0.05f);
  EXPECT_FLOAT_EQ(back.mLength, 2.0f);
  EXPECT_FLOAT_EQ(back.mOffset[0], 0.5f);
  EXPECT_FLOAT_EQ(back.mOffset[1], 1.5f);
  EXPECT_FLOAT_EQ(back.mSpeed, 40.0f);
  EXPECT_FLOAT_EQ(back.mVisible, 1.0f);
  EXPECT_EQ(back.mMaxTraces, 24u);
  EXPECT_FLOAT_EQ(back.mLifeTime, 1.0f);
  EXPECT_NEAR(back.mColor.g, 127.0f / 255.0f, 1e-6f);
}

TEST_F(GfxTest, HostileTraceAndTailSizesAreBounded) {
  // A tracer count past 16-bit vertex numbers is cut to what indices can name; the largest legal one stays.
  auto huge = MakeTrace("{ .type visTRACE .trace { .max_traces 4000000000 .life_time nan } }");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->GetTracer()->GetMaxTraces(), CTracer::kMaxTraces);
  EXPECT_FLOAT_EQ(huge->GetTracer()->mLifeTime, 0.3f);
  auto full = MakeTrace("{ .type visTRACE .trace { .max_traces 16383 .visible 1 .speed 0 .life_time 0 } }");
  ASSERT_TRUE(full);
  CTracer& t = *full->GetTracer();
  EXPECT_EQ(t.GetMaxTraces(), 16383u);
  for (s32 i = 0; i < 16383; ++i) ASSERT_EQ(t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), i), i);
  EXPECT_EQ(t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), 0), -1);
  full->BuildGeometry(ViewFrom(GVec3<float>(0, 0, 5), GVec3<float>(0, 0, 0)));
  const TDrawn drawn = ReadGeometry(*OwnGeometry(*full), 0);
  ASSERT_EQ(drawn.positions.size(), 65532u);
  EXPECT_EQ(drawn.indices.back(), 65530u);

  // A tail of no samples would take its ring positions modulo zero.
  auto empty = MakeTail("{ .type visTail .tailLength 0 }");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetLength(), 1u);
  auto longest = MakeTail("{ .type visTail .tailLength 4000000000 }");
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->GetLength(), CVisualTail::kMaxLength);
  gfxScnObj object = mScene.CreateGroup(HS("g")).CreateObject(HS("o"));
  object.Get()->AddVisual(HS("t"), empty.get(), 0xFFFFFFFFu);
  for (int i = 0; i < 5; ++i) {
    object.Get()->SetLocalPosition(GVec3<float>(float(i), 0, 0));
    empty->Update(0.03f);
  }
  EXPECT_EQ(empty->GetSampleCount(), 1u);
}

TEST_F(GfxTest, TracersAreShownByChanceAndTakeFreeSlots) {
  auto trace = MakeTrace();
  CTracer& t = *trace->GetTracer();
  qot::SeedRandom(77);
  int shown = 0;
  for (int i = 0; i < 400; ++i) {
    const s32 slot = t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 10), i);
    if (slot >= 0) {
      ++shown;
      t.StopTrace(slot, i);
      t.Update(0.0f);
    }
  }
  EXPECT_GT(shown, 160);
  EXPECT_LT(shown, 240);

  t.mVisibleChance = 1.0f;
  t.Reset();
  for (s32 i = 0; i < 10; ++i) EXPECT_EQ(t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 1), i), i);
  EXPECT_EQ(t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 1), 10), -1);
  // A stopped slot is the first one taken again.
  t.StopTrace(3, 3);
  t.Update(0.001f);
  EXPECT_EQ(t.GetActive(), 9u);
  EXPECT_EQ(t.AddTrace(GVec3<float>(1, 2, 3), GVec3<float>(0, 0, 1), 99), 3);
  ExpectNear(t.GetStart(3), GVec3<float>(1, 2, 3), "reused slot");
  for (s32 bad : {-1, 10, 1000}) {
    EXPECT_EQ(t.GetStart(bad).x, 3.402823e38f);
    EXPECT_EQ(t.GetEnd(bad).z, 3.402823e38f);
  }
  // A tag that does not match leaves the tracer flying.
  t.StopTrace(4, 5);
  t.Update(0.001f);
  EXPECT_TRUE(t.GetTrace(4).mActiveFlag);
  // A tracer that ends during an update does not keep the ones after it from moving that update.
  t.mSpeed = 2.0f;
  t.mLifeTime = 0.0f;
  t.Reset();
  ASSERT_EQ(t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 10), 1), 0);
  ASSERT_EQ(t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 10), 2), 1);
  const float before = t.GetTrace(1).mTravelled;
  t.StopTrace(0, 1);
  t.Update(0.5f);
  EXPECT_EQ(t.GetActive(), 1u);
  EXPECT_FLOAT_EQ(t.GetTrace(1).mTravelled, before + 1.0f);
}

TEST_F(GfxTest, ATracerFliesItsStreakToTheEndFacingTheCamera) {
  auto trace = MakeTrace("{ .type visTRACE .trace { .speed 5 .length 1 .width 0.1 .visible 1 .life_time 0"
                         " .color [ 1 0 0 1 ] } }");
  CTracer& t = *trace->GetTracer();
  gal::CRenderTarget& target = ViewFrom(GVec3<float>(0, 10, 5), GVec3<float>(0, 0, 5));
  ASSERT_EQ(t.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 10), 1), 0);
  // Not yet a streak's length from the start: the streak begins at the start point.
  t.Update(0.1f);
  trace->BuildGeometry(target);
  TDrawn d = ReadGeometry(*OwnGeometry(*trace), 0);
  ASSERT_EQ(d.positions.size(), 4u);
  // Seen from above, w = normalise(d x (camera - end)) x width = (-0.1, 0, 0).
  ExpectNear(d.positions[0], GVec3<float>(0.1f, 0, 0.5f), "head - w");
  ExpectNear(d.positions[1], GVec3<float>(0.1f, 0, 0), "tail - w");
  ExpectNear(d.positions[2], GVec3<float>(-0.1f, 0, 0.5f), "head + w");
  ExpectNear(d.positions[3], GVec3<float>(-0.1f, 0, 0), "tail + w");
  EXPECT_EQ(d.colors[0], 0xFF0000FFu);
  EXPECT_EQ(d.uvs[1].x, 1.0f);
  EXPECT_EQ(d.uvs[1].y, 1.0f);
  EXPECT_EQ(d.uvs[2].y, 0.0f);
  EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 1, 3, 2}));
  // Flying: a streak of exactly its length.
  t.Update(1.0f);
  trace->BuildGeometry(target);
  d = ReadGeometry(*OwnGeometry(*trace), 0);
  ExpectNear(d.positions[0], GVec3<float>(0.1f, 0, 5.5f), "head at 5.5");
  ExpectNear(d.positions[1], GVec3<float>(0.1f, 0, 4.5f), "tail one length behind");
  // Past its end point after 2 s of flight, not before.
  t.Update(0.85f);
  EXPECT_EQ(t.GetActive(), 1u);
  t.Update(0.1f);
  EXPECT_EQ(t.GetActive(), 0u);
  trace->BuildGeometry(target);
  EXPECT_TRUE(ReadGeometry(*OwnGeometry(*trace), 0).positions.empty());

  // With its default life a tracer ends after 0.3 s whatever its flight.
  auto shortLived = MakeTrace("{ .type visTRACE .trace { .visible 1 } }");
  CTracer& s = *shortLived->GetTracer();
  ASSERT_EQ(s.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 100), 0), 0);
  s.Update(0.25f);
  EXPECT_EQ(s.GetActive(), 1u);
  s.Update(0.1f);
  EXPECT_EQ(s.GetActive(), 0u);

  // Speed 0 shows the whole segment at once.
  auto still = MakeTrace("{ .type visTRACE .trace { .visible 1 .speed 0 .life_time 0 } }");
  ASSERT_EQ(still->GetTracer()->AddTrace(GVec3<float>(0, 0, 1), GVec3<float>(0, 0, 3), 0), 0);
  still->BuildGeometry(target);
  d = ReadGeometry(*OwnGeometry(*still), 0);
  ASSERT_EQ(d.positions.size(), 4u);
  EXPECT_NEAR(d.positions[0].z, 3.0f, 1e-5f);
  EXPECT_NEAR(d.positions[1].z, 1.0f, 1e-5f);
}

TEST_F(GfxTest, ATraceCloneKeepsColourAndFlyingTracers) {
  auto trace = MakeTrace("{ .type visTRACE .trace { .visible 1 .color [ 0 1 0 1 ] .max_traces 4 } }");
  ASSERT_EQ(trace->GetTracer()->AddTrace(GVec3<float>(1, 0, 0), GVec3<float>(2, 0, 0), 7), 0);
  gfx::CVisual::TRef copy = trace->Clone();
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->GetType(), HS("visTRACE"));
  const CTracer& c = *static_cast<CVisualTrace&>(*copy).GetTracer();
  EXPECT_EQ(c.mColor[0], 0u);
  EXPECT_EQ(c.mColor[1], 255u);
  EXPECT_EQ(c.GetMaxTraces(), 4u);
  EXPECT_EQ(c.GetActive(), 1u);
  ExpectNear(c.GetEnd(0), GVec3<float>(2, 0, 0), "cloned tracer");

  // The handle: empty for another kind, adds through the visual otherwise.
  gfxVisualTrace handle{gfxVisual(copy)};
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0), 3), 1);
  handle.StopTrace(1, 3);
  gfxVisualTrace none{gfxVisual(MakeTail())};
  EXPECT_FALSE(none);
  EXPECT_EQ(none.AddTrace(GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0), 3), -1);
  none.StopTrace(0, 0);
}

TEST_F(GfxTest, TailDescriptionKeysAndTwoMaterials) {
  auto tail = MakeTail("{ .type visTail .tailLength 6 .tailWidth 0.25 .fadeOut 2 .fadeRange 1.5"
                       " .minRange [ -1 -2 -3 ] .maxRange [ 1 2 3 ] }");
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->GetLength(), 6u);
  EXPECT_FLOAT_EQ(tail->GetWidth(), 0.25f);
  EXPECT_FLOAT_EQ(tail->GetFadeOut(), 2.0f);
  EXPECT_FLOAT_EQ(tail->GetFadeRange(), 1.5f);
  ExpectNear(tail->GetRangeMin(), GVec3<float>(-1, -2, -3), "min");
  ExpectNear(tail->GetRangeMax(), GVec3<float>(1, 2, 3), "max");
  auto plain = MakeTail();
  EXPECT_EQ(plain->GetLength(), 15u);
  EXPECT_FLOAT_EQ(plain->GetWidth(), 0.1f);
  EXPECT_FLOAT_EQ(plain->GetFadeOut(), -1.0f);

  // Two materials: no tail key is read and the read fails.
  auto fresh = dtl::CRefPtr<CVisualTail>(static_cast<CVisualTail*>(
      gfx::CManager::Get()->CreateVisual(resRef(), HS("visTail")).get()));
  ASSERT_TRUE(fresh);
  TextDoc doc("{ .type visTail .tailLength 3 .Materials { .a { .ShaderType @\"gfx/desc/lit.shd\" }"
              " .b { .ShaderType @\"gfx/desc/lit.shd\" } } }");
  EXPECT_FALSE(gfx::LoadTailDesc(doc.Root(), *fresh, resLock(), qotTaskQueue()));
  EXPECT_EQ(fresh->GetMaterialCount(), 2u);
  EXPECT_EQ(fresh->GetLength(), 10u);
}

TEST_F(GfxTest, ATailSamplesItsMovingObjectIntoARing) {
  auto tail = MakeTail("{ .type visTail .tailLength 15 .tailWidth 0.5 }");
  // Off any object there is nothing to sample.
  tail->Update(0.03f);
  EXPECT_EQ(tail->GetSampleCount(), 0u);
  gfxScnObj object = mScene.CreateGroup(HS("g")).CreateObject(HS("o"));
  object.Get()->SetLocalPosition(GVec3<float>(0, 5, 0));
  object.Get()->AddVisual(HS("t"), tail.get(), 0xFFFFFFFFu);
  // A still object adds no sample after its first.
  for (int i = 0; i < 5; ++i) tail->Update(0.03f);
  EXPECT_EQ(tail->GetSampleCount(), 1u);
  EXPECT_NEAR(tail->GetSample(0).y, 5.0f, 1e-5f);
  // One sample an update even when the update spans several periods.
  object.Get()->SetLocalPosition(GVec3<float>(1, 0, 0));
  tail->Update(0.1f);
  EXPECT_EQ(tail->GetSampleCount(), 2u);
  EXPECT_NEAR(tail->GetTotalTime(), 0.14f, 1e-5f);
  // Below the period nothing is taken.
  object.Get()->SetLocalPosition(GVec3<float>(2, 0, 0));
  tail->Update(0.005f);
  EXPECT_EQ(tail->GetSampleCount(), 2u);
  for (int i = 3; i < 40; ++i) {
    object.Get()->SetLocalPosition(GVec3<float>(float(i), 0, 0));
    tail->Update(0.021f);
    ASSERT_LE(tail->GetSampleCount(), 15u);
  }
  EXPECT_EQ(tail->GetSampleCount(), 15u);
  EXPECT_NEAR(tail->GetSample(14).x, 39.0f, 1e-5f);
  EXPECT_NEAR(tail->GetSample(0).x, 25.0f, 1e-5f);
}

TEST_F(GfxTest, ATailRibbonFadesInAlongItsLengthAndEndsAtTheObject) {
  auto tail = MakeTail("{ .type visTail .tailLength 4 .tailWidth 0.5 }");
  gfxScnObj object = mScene.CreateGroup(HS("g")).CreateObject(HS("o"));
  object.Get()->AddVisual(HS("t"), tail.get(), 0xFFFFFFFFu);
  gal::CRenderTarget& target = ViewFrom(GVec3<float>(0, 10, 0), GVec3<float>(0, 0, 0));
  // One sample draws nothing.
  tail->Update(0.03f);
  tail->BuildGeometry(target);
  EXPECT_TRUE(ReadGeometry(*OwnGeometry(*tail), 0).positions.empty());
  // Samples along z at 0, 1, 2; the object stays at the last one.
  for (int i = 1; i < 3; ++i) {
    object.Get()->SetLocalPosition(GVec3<float>(0, 0, float(i)));
    tail->Update(0.03f);
  }
  tail->BuildGeometry(target);
  const TDrawn d = ReadGeometry(*OwnGeometry(*tail), 0);
  ASSERT_EQ(d.positions.size(), 6u);
  ASSERT_EQ(d.indices.size(), 12u);
  // In the object's space: the oldest sample two behind, the newest at the origin.
  EXPECT_NEAR(d.positions[0].z, -2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(d.positions[0].x - d.positions[1].x), 1.0f, 1e-5f);
  ExpectNear((d.positions[4] + d.positions[5]) * 0.5f, GVec3<float>(0, 0, 0), "newest pair at the object");
  // Alpha rises by 255 / n a pair; the newest pair is transparent.
  EXPECT_EQ(d.colors[0], 0x55FFFFFFu);
  EXPECT_EQ(d.colors[2], 0xAAFFFFFFu);
  EXPECT_EQ(d.colors[4], 0x00FFFFFFu);
  EXPECT_FLOAT_EQ(d.uvs[0].y, 1.0f);
  EXPECT_FLOAT_EQ(d.uvs[1].x, 0.49f);
  EXPECT_EQ(d.indices, (std::vector<u32>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
  EXPECT_NEAR(tail->GetBoundingBox()->mMin.z, -2.0f, 1e-5f);
}

TEST_F(GfxTest, TailsFadeOutOverTimeAndOutsideTheirRange) {
  gal::CRenderTarget& target = ViewFrom(GVec3<float>(0, 10, 0), GVec3<float>(0, 0, 0));
  auto timed = MakeTail("{ .type visTail .tailLength 4 .fadeOut 2 }");
  auto ranged = MakeTail("{ .type visTail .tailLength 4 .fadeRange 2 }");
  gfxScnGrp group = mScene.CreateGroup(HS("g"));
  gfxScnObj a = group.CreateObject(HS("a")), b = group.CreateObject(HS("b"));
  a.Get()->AddVisual(HS("t"), timed.get(), 0xFFFFFFFFu);
  b.Get()->AddVisual(HS("t"), ranged.get(), 0xFFFFFFFFu);
  for (int i = 0; i < 3; ++i) {
    a.Get()->SetLocalPosition(GVec3<float>(0, 0, float(i)));
    b.Get()->SetLocalPosition(GVec3<float>(0, 0, float(i)));
    timed->Update(0.03f);
    ranged->Update(0.03f);
  }
  // A zero-size range box at the origin: the pair whose next sample is 1 away keeps half its alpha.
  ranged->BuildGeometry(target);
  TDrawn d = ReadGeometry(*OwnGeometry(*ranged), 0);
  ASSERT_EQ(d.colors.size(), 6u);
  EXPECT_EQ(d.colors[0] >> 24, 0x55u * 1 / 2);
  EXPECT_EQ(d.colors[2] >> 24, 0u);
  // Fully transparent from 2 s after creation.
  for (int i = 0; i < 100; ++i) timed->Update(0.021f);
  timed->BuildGeometry(target);
  d = ReadGeometry(*OwnGeometry(*timed), 0);
  ASSERT_FALSE(d.colors.empty());
  for (u32 c : d.colors) EXPECT_EQ(c >> 24, 0u);
}

// The arena weapons' tracers as the game ships them: each reads whole and draws a tracer a shown shot.
TEST_F(GfxTest, TheSampleWeaponTracersReadAndFly) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "qoz_gfx_tracers";
  std::filesystem::remove_all(root);
  for (const char* doc : {"effects/tracer_rifle", "effects/tracer_shotgun", "shaders/arena/particle"}) {
    const std::filesystem::path to = root / (std::string(doc) + ".bin");
    std::filesystem::create_directories(to.parent_path());
    std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../data/" + doc + ".txt", std::ios::binary);
    ASSERT_TRUE(in) << doc;
    std::ofstream(to, std::ios::binary) << in.rdbuf();
  }
  qot::io::CStdFileSystem files(qot::io::CPath::Normalize(root.string().c_str()));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &files);
  gal::CRenderTarget& target = ViewFrom(GVec3<float>(0, 2, 5), GVec3<float>(0, 0, -20));
  qot::SeedRandom(5);
  for (const char* file : {"data/effects/tracer_rifle.bin", "data/effects/tracer_shotgun.bin"}) {
    SCOPED_TRACE(file);
    gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisualFromFile(resFileId(file));
    ASSERT_TRUE(visual);
    EXPECT_EQ(visual->GetMaterialCount(), 1u);
    gfxVisualTrace tracer{gfxVisual(visual)};
    ASSERT_TRUE(tracer);
    int shown = 0;
    for (int shot = 0; shot < 40; ++shot)
      if (tracer.AddTrace(GVec3<float>(0, 1.4f, 0), GVec3<float>(0.3f, 1.2f, -40), shot) >= 0) ++shown;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 40);
    tracer.Get()->Update(0.05f);
    visual->BuildGeometry(target);
    EXPECT_EQ(ReadGeometry(*OwnGeometry(*visual), 0).positions.size(), 4 * tracer.Get()->GetTracer()->GetActive());
  }
  gfx::CManager::Get()->PurgeUnused();
  qot::io::CFileSystem::Instance()->Unmount(&files);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qoz::test
