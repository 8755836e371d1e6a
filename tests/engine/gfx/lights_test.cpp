// Scene lights: flicker, casts, bounds, editable properties and handles; the object light cache
// against harmonics worked out by hand; the irradiance volume's records, bounds and point location;
// light descriptions read and written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "DescFixture.h"
#include "GfxFixture.h"
#include "gfx/api/CIrradianceVolume.h"
#include "gfx/api/CObjLightCache.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/CWorldLightingPhase.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/LightHandles.h"
#include "gfx/desc/NodeDesc.h"
#include "qot/ptable/CPropTable.h"
#include "qot/random.h"
#include "res/CEditResRef.h"

namespace qoz::test {
namespace {

using gfx::CIrradianceVolume;
using gfx::CObjLightCache;
using gfx::CScnLight;
using gfx::CScnLightDirectional;
using gfx::CScnLightPoint;
using LightRef = dtl::CRefPtr<CScnLight>;
using ObjRef = dtl::CRefPtr<gfx::CScnObj>;

LightRef MakeLight(u32 type, const GVec3<float>& at = GVec3<float>(0, 0, 0)) {
  LightRef light(gfx::CWorld::CreateLight(HS("light"), nullptr, type));
  if (light) light->SetLocalPosition(at);
  return light;
}
CScnLightPoint* Point(const LightRef& l) { return CScnLight::AsPointLight(l.get()); }
CScnLightDirectional* Directional(const LightRef& l) { return CScnLight::AsDirectionalLight(l.get()); }

class GfxLights : public GfxTest {
 protected:
  gfx::CSpatialMgr& Spatial() { return *Scene().GetSpatialMgr(); }
  // The node's bounds after the index took them.
  const gfx::TKDop& Bounds(gfx::CScnFrame* f) {
    Spatial().Update();
    return f->GetSpatialNode()->GetBounds();
  }
};

TEST_F(GfxLights, FlickerFollowsItsPeriodPhaseAndDraws) {
  LightRef light = MakeLight(CScnLight::kPoint);
  ASSERT_TRUE(light);
  // Without a period the intensity is the base intensity, whatever the time.
  light->SetIntensity(1.5f);
  light->Update(12345);
  EXPECT_EQ(light->mIntensity, 1.5f);

  light->mFlickerPeriod = 100;
  light->mFlickerPhase = 90;
  light->mFlickerAmplitude = 0.5f;
  light->mFlickerRandom = 0.25f;
  qot::SeedRandom(7);
  const float r = qot::RandomFloat();
  qot::SeedRandom(7);
  light->Update(30);
  EXPECT_EQ(light->mFlickerPhase, 20);
  const float s = float(std::sin(6.283185307179586 * double(20.0f / 100.0f)));
  EXPECT_FLOAT_EQ(light->mIntensity, 1.5f + 0.5f * s + 0.25f * (2.0f * r - 1.0f));

  // A new base intensity takes the flicker at once and keeps the phase.
  light->SetIntensity(2.0f);
  EXPECT_EQ(light->mFlickerPhase, 20);
  EXPECT_NEAR(light->mIntensity, 2.0f + 0.5f * s, 0.25f + 1e-5f);

  // The phase stays within (0, period]: one whole period lands on the period, a huge time at once.
  light->mFlickerPhase = 0;
  light->Update(100);
  EXPECT_EQ(light->mFlickerPhase, 100);
  light->Update(std::numeric_limits<s32>::max());
  EXPECT_GT(light->mFlickerPhase, 0);
  EXPECT_LE(light->mFlickerPhase, 100);
  // A negative period does not flicker (it would move the phase away without end).
  light->mFlickerPeriod = -5;
  light->Update(10);
  EXPECT_EQ(light->mIntensity, 2.0f);
}

TEST_F(GfxLights, CastsDefaultsAndHandles) {
  LightRef sun = MakeLight(CScnLight::kDirectional);
  LightRef lamp = MakeLight(CScnLight::kPoint);
  ASSERT_TRUE(sun && lamp);
  EXPECT_EQ(CScnLight::AsPointLight(sun.get()), nullptr);
  EXPECT_EQ(CScnLight::AsDirectionalLight(sun.get()), sun.get());
  EXPECT_EQ(CScnLight::AsIrradianceVolume(nullptr), nullptr);
  EXPECT_EQ(Directional(sun)->mDirection, GVec3<float>(0, 0, -1));
  EXPECT_EQ(Directional(sun)->mColor, GColor<float>(1, 1, 1, 1));
  EXPECT_EQ(Point(lamp)->GetRange(), 1.0f);
  EXPECT_EQ(sun->FindObjCache(), nullptr);
  ASSERT_NE(sun->GetObjCache(), nullptr);
  EXPECT_EQ(sun->GetObjCache(), sun->FindObjCache());

  gfxScnLight sunHandle(sun.get());
  EXPECT_TRUE(sunHandle.GetPointLight().IsEmpty());
  sunHandle.SetEnabled(false);
  EXPECT_EQ(sun->GetFlags() & gfx::kFlagEnabled, 0u);
  sunHandle.SetFlag800(true);
  EXPECT_EQ(sun->GetFlags(), 0x801u);
  sunHandle.SetEnabled(true);
  sunHandle.SetFlag800(false);
  EXPECT_EQ(sun->GetFlags(), 0x81u);
  EXPECT_EQ(gfxScnFrame(sunHandle).Get(), sun.get());

  gfxScnPointLight muzzle = gfxScnLight(lamp.get()).GetPointLight();
  ASSERT_FALSE(muzzle.IsEmpty());
  muzzle.SetColor(1, 0.5f, 0.25f, 1);
  muzzle.SetRange(4);
  EXPECT_EQ(Point(lamp)->mColor, GColor<float>(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(Point(lamp)->GetRange(), 4.0f);
  muzzle.GetLight().SetIntensity(3);
  EXPECT_EQ(lamp->mBaseIntensity, 3.0f);
  const s32 held = lamp->GetRefCount();
  muzzle.Reset();
  EXPECT_EQ(lamp->GetRefCount(), held - 1);
  // Empty handles do nothing.
  muzzle.SetColor(0, 0, 0, 0);
  muzzle.SetRange(9);
  gfxScnLight().SetIntensity(5);
  gfxScnLight().SetEnabled(true);
  EXPECT_TRUE(gfxScnLight().GetPointLight().IsEmpty());
}

TEST_F(GfxLights, BoundsReachEverythingOrTheRangeAndNothingWithoutARange) {
  LightRef sun = MakeLight(CScnLight::kDirectional, GVec3<float>(1000, -50, 3));
  LightRef lamp = MakeLight(CScnLight::kPoint, GVec3<float>(5, 0, 0));
  Spatial().Insert(sun.get());
  Spatial().Insert(lamp.get());
  const gfx::TKDop& everywhere = Bounds(sun.get());
  for (u32 k = 0; k < 9; ++k) {
    EXPECT_LE(everywhere.mAxis[k].min, -1e37f) << k;
    EXPECT_GE(everywhere.mAxis[k].max, 1e37f) << k;
  }
  Point(lamp)->SetRange(2);
  // The index has the new bounds at its next update without being told.
  EXPECT_TRUE(lamp->GetSpatialNode()->IsDirty());
  EXPECT_FLOAT_EQ(Bounds(lamp.get()).mAxis[0].min, 3.0f);
  EXPECT_FLOAT_EQ(Bounds(lamp.get()).mAxis[0].max, 7.0f);
  for (float none : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Point(lamp)->SetRange(none);
    const gfx::TKDop& b = Bounds(lamp.get());
    for (u32 k = 0; k < 9; ++k) EXPECT_TRUE(b.IsEmpty(k)) << none << " axis " << k;
  }
  Spatial().Remove(sun.get());
  Spatial().Remove(lamp.get());
}

TEST_F(GfxLights, TheDirectionIsAnEditablePropertyAppliedOnlyWhenMarked) {
  LightRef sun = MakeLight(CScnLight::kDirectional);
  CPropTable table;
  table.Add(HS("First"), 1.0f);
  table.Add(HS("Last"), 2.0f);
  u32 pos = 1;
  sun->RegisterProperties(table, pos);
  ASSERT_EQ(table.Size(), 3u);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(table.GetName(1), HS("Direction"));
  // Past the end: appended, the position left where it was.
  pos = 7;
  sun->RegisterProperties(table, pos);
  EXPECT_EQ(table.Size(), 4u);
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(table.GetName(3), HS("Direction"));

  table.ClearModified();
  *static_cast<GVec3<float>*>(table.GetValues()->Slot(1)) = GVec3<float>(1, 0, 0);
  sun->ApplyProperties(table, 1);
  EXPECT_EQ(Directional(sun)->mDirection, GVec3<float>(0, 0, -1)) << "no mark, no change";
  *table.GetValueW<GVec3<float>>(1) = GVec3<float>(0, 1, 0);
  ASSERT_TRUE(table.IsModified(1));
  sun->ApplyProperties(table, 1);
  EXPECT_EQ(Directional(sun)->mDirection, GVec3<float>(0, 1, 0));
  EXPECT_FALSE(table.IsModified(1));
  sun->ApplyProperties(table, 99);
}

// --- The object light cache ---

class GfxLightCache : public GfxLights {
 protected:
  void SetUp() override {
    GfxLights::SetUp();
    mObject = ObjRef(gfx::CWorld::CreateObject(HS("o"), HS("o"), nullptr));
    ASSERT_TRUE(mObject);
    mCache = mObject->GetLightCache();
    ASSERT_NE(mCache, nullptr);
    mCache->Reset(1);
  }
  LightRef PointAt(const GVec3<float>& at, float range, float intensity = 1.0f,
                   const GColor<float>& color = GColor<float>(1, 1, 1, 1)) {
    LightRef l = MakeLight(CScnLight::kPoint, at);
    Point(l)->SetRange(range);
    Point(l)->mColor = color;
    l->SetIntensity(intensity);
    return l;
  }
  std::vector<float> SH() const { return std::vector<float>(mCache->GetSH(), mCache->GetSH() + 27); }

  ObjRef mObject;
  CObjLightCache* mCache = nullptr;
};

TEST_F(GfxLightCache, AnalyticLightsAddTheirHandWorkedHarmonics) {
  mObject->SetLocalPosition(GVec3<float>(1, 2, 3));
  EXPECT_EQ(mCache->GetPosition(), GVec3<float>(1, 2, 3));
  // A red directional light going down: constant band 0.282095, z band +0.488603 (the light comes
  // from above), only in red.
  LightRef sun = MakeLight(CScnLight::kDirectional);
  Directional(sun)->mColor = GColor<float>(1, 0, 0, 1);
  sun->SetIntensity(2.0f);
  mCache->AddLight(sun.get());
  std::vector<float> expected(27, 0.0f);
  expected[0] = 0.282095f * 2;
  expected[3 * 3] = -0.488603f * -1.0f * 2;
  EXPECT_EQ(SH(), expected);

  // A white point light 1 unit along +x with range 4: att = 3/4, direction (1, 0, 0).
  LightRef lamp = PointAt(GVec3<float>(2, 2, 3), 4.0f);
  mCache->AddLight(lamp.get());
  for (u32 c = 0; c < 3; ++c) {
    expected[0 * 3 + c] += 0.282095f * 0.75f;
    expected[1 * 3 + c] += 0.488603f * 1.0f * 0.75f;
  }
  const std::vector<float> got = SH();
  for (u32 i = 0; i < 27; ++i) EXPECT_NEAR(got[i], expected[i], 1e-6f) << i;

  // Exactly at its range a point light adds nothing.
  const std::vector<float> before = SH();
  LightRef edge = PointAt(GVec3<float>(1, 2, 7), 4.0f);
  mCache->AddLight(edge.get());
  EXPECT_EQ(SH(), before);
  // A light on the object's own position has no direction: only the constant band takes it.
  LightRef on = PointAt(GVec3<float>(1, 2, 3), 2.0f);
  mCache->AddLight(on.get());
  const std::vector<float> after = SH();
  for (u32 i = 0; i < 27; ++i) {
    EXPECT_TRUE(std::isfinite(after[i])) << i;
    if (i >= 3) EXPECT_EQ(after[i], before[i]) << i;
  }
  EXPECT_NEAR(after[0], before[0] + 0.282095f, 1e-6f);

  // SetSH replaces; Reset clears and keeps nothing but the tetrahedron.
  float sh[27];
  for (u32 i = 0; i < 27; ++i) sh[i] = float(i);
  mCache->SetSH(sh);
  EXPECT_EQ(SH()[26], 26.0f);
  mCache->Reset(9);
  EXPECT_EQ(SH(), std::vector<float>(27, 0.0f));
  EXPECT_EQ(mCache->GetStamp(), 9);
  EXPECT_EQ(mCache->GetDominant(), nullptr);
  EXPECT_EQ(mCache->GetImportance(), CObjLightCache::kNoImportance);
}

TEST_F(GfxLightCache, TheDominantLightIsChosenByImportanceAndDirectionalLightsWin) {
  // Two point lights of equal importance: the first stays, the second goes into the harmonics.
  LightRef a = PointAt(GVec3<float>(1, 0, 0), 4.0f);
  LightRef b = PointAt(GVec3<float>(0, 1, 0), 4.0f);
  mCache->ConsiderLight(a.get());
  EXPECT_EQ(mCache->GetDominant(), a.get());
  EXPECT_FLOAT_EQ(mCache->GetImportance(), (1.0f - 1.0f / 16.0f) * 1.0f * (0.2125f + 0.7154f + 0.0721f));
  mCache->ConsiderLight(b.get());
  EXPECT_EQ(mCache->GetDominant(), a.get());
  EXPECT_NEAR(SH()[2 * 3], 0.488603f * 0.75f, 1e-6f) << "b along +y in the harmonics";
  EXPECT_EQ(SH()[1 * 3], 0.0f) << "a not folded";

  // A brighter one displaces a, which is folded in.
  LightRef c = PointAt(GVec3<float>(0, 0, 1), 4.0f, 3.0f);
  mCache->ConsiderLight(c.get());
  EXPECT_EQ(mCache->GetDominant(), c.get());
  EXPECT_NEAR(SH()[1 * 3], 0.488603f * 0.75f, 1e-6f);

  // A directional light after them takes the slot for good; a second one displaces the first.
  LightRef sun = MakeLight(CScnLight::kDirectional);
  LightRef moon = MakeLight(CScnLight::kDirectional);
  mCache->ConsiderLight(sun.get());
  EXPECT_EQ(mCache->GetDominant(), sun.get());
  EXPECT_EQ(mCache->GetImportance(), CObjLightCache::kDirectionalImportance);
  EXPECT_NEAR(SH()[3 * 3], 0.488603f * 0.75f * 3.0f, 1e-5f) << "c folded";
  LightRef d = PointAt(GVec3<float>(0.1f, 0, 0), 100.0f, 50.0f);
  mCache->ConsiderLight(d.get());
  EXPECT_EQ(mCache->GetDominant(), sun.get());
  mCache->ConsiderLight(moon.get());
  EXPECT_EQ(mCache->GetDominant(), moon.get());
  EXPECT_EQ(mCache->GetCount(), 6u);

  // AddLight on the dominant light empties the slot (the importance stays) and folds it in.
  const float constant = SH()[0];
  mCache->AddLight(moon.get());
  EXPECT_EQ(mCache->GetDominant(), nullptr);
  EXPECT_EQ(mCache->GetImportance(), CObjLightCache::kDirectionalImportance);
  EXPECT_NEAR(SH()[0], constant + 0.282095f, 1e-5f);
}

TEST_F(GfxLightCache, TheFirstPointLightIsDominantEvenOutOfRangeButOneWithoutARangeNever) {
  LightRef far = PointAt(GVec3<float>(10, 0, 0), 2.0f);
  mCache->ConsiderLight(far.get());
  EXPECT_EQ(mCache->GetDominant(), far.get());
  EXPECT_LT(mCache->GetImportance(), 0.0f);
  mCache->Reset(2);
  for (float range : {0.0f, -3.0f}) {
    LightRef none = PointAt(GVec3<float>(0, 0, 0), range);
    mCache->ConsiderLight(none.get());
    EXPECT_EQ(mCache->GetDominant(), nullptr) << range;
    EXPECT_EQ(mCache->GetImportance(), CObjLightCache::kNoImportance) << range;
  }
  EXPECT_EQ(SH(), std::vector<float>(27, 0.0f));
}

// --- The irradiance volume ---

// Two tetrahedra sharing the face x = 0: A over probes 0 1 2 3 = origin, +x, +y, +z; B over 0 4 2 3
// with probe 4 at -x. Corner i of A is across from the face that leads to B when i = 1.
struct TVolumeData {
  dtl::vector<CIrradianceVolume::TProbe> probes;
  dtl::vector<CIrradianceVolume::TTetrahedron> tetrahedra;

  TVolumeData() {
    const GVec3<float> at[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (u32 p = 0; p < 5; ++p) {
      CIrradianceVolume::TProbe probe;
      probe.first = at[p];
      // Probe p: constant band (p + 1) in red, 10 (p + 1) in green, coefficient 8 blue = p.
      probe.second.mSH[0] = float(p + 1);
      probe.second.mSH[1] = 10.0f * float(p + 1);
      probe.second.mSH[8 * 3 + 2] = float(p);
      probes.push_back(probe);
    }
    CIrradianceVolume::TTetrahedron a{{0, 1, 2, 3}, {-1, 1, -1, -1},
                                      {{-1, -1, -1, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 1, 1, 1}};
    CIrradianceVolume::TTetrahedron b{{0, 4, 2, 3}, {-1, 0, -1, -1},
                                      {{1, -1, -1, 1}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 1, 1, 1}};
    tetrahedra.push_back(a);
    tetrahedra.push_back(b);
  }
};

// The records as a description holds them: little-endian, field by field.
void PutF(std::vector<u8>& out, float f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  for (u32 i = 0; i < 4; ++i) out.push_back(u8(bits >> (8 * i)));
}
void PutI(std::vector<u8>& out, s32 v) {
  for (u32 i = 0; i < 4; ++i) out.push_back(u8(u32(v) >> (8 * i)));
}
std::vector<u8> ProbeBytes(const TVolumeData& d) {
  std::vector<u8> out;
  for (const auto& p : d.probes) {
    PutF(out, p.first.x), PutF(out, p.first.y), PutF(out, p.first.z);
    for (float f : p.second.mSH) PutF(out, f);
    for (float f : p.second.mExtra) PutF(out, f);
  }
  return out;
}
std::vector<u8> TetraBytes(const dtl::vector<CIrradianceVolume::TTetrahedron>& tetrahedra) {
  std::vector<u8> out;
  for (const auto& t : tetrahedra) {
    for (s32 v : t.mProbe) PutI(out, v);
    for (s32 v : t.mNeighbour) PutI(out, v);
    for (const auto& row : t.mRow)
      for (float f : row) PutF(out, f);
    for (float f : t.mDivisor) PutF(out, f);
  }
  return out;
}

class GfxIrradianceVolume : public GfxLightCache {
 protected:
  CIrradianceVolume& Volume() {
    if (!mVolume) mVolume = MakeLight(CScnLight::kIrradianceVolume);
    return *CScnLight::AsIrradianceVolume(mVolume.get());
  }
  void Fill() {
    ASSERT_TRUE(Volume().SetProbes(mData.probes));
    ASSERT_TRUE(Volume().SetTetrahedra(mData.tetrahedra));
  }
  TVolumeData mData;
  LightRef mVolume;
};

TEST_F(GfxIrradianceVolume, PointsAreFoundByWalkingAcrossFacesAndNotOutsideTheHull) {
  Fill();
  float w[4];
  s32 cached = 0;
  // Inside A at once.
  ASSERT_TRUE(Volume().FindTetrahedron(GVec3<float>(0.1f, 0.2f, 0.3f), cached, w));
  EXPECT_EQ(cached, 0);
  EXPECT_FLOAT_EQ(w[0], 0.4f);
  EXPECT_FLOAT_EQ(w[3], 0.3f);
  // Across the face x = 0 into B.
  ASSERT_TRUE(Volume().FindTetrahedron(GVec3<float>(-0.2f, 0.2f, 0.2f), cached, w));
  EXPECT_EQ(cached, 1);
  EXPECT_FLOAT_EQ(w[0], 0.4f);
  EXPECT_FLOAT_EQ(w[1], 0.2f);
  // On the shared face: found where the walk is, without moving.
  ASSERT_TRUE(Volume().FindTetrahedron(GVec3<float>(0, 0.2f, 0.2f), cached, nullptr));
  EXPECT_EQ(cached, 1);
  cached = 0;
  ASSERT_TRUE(Volume().FindTetrahedron(GVec3<float>(0, 0.2f, 0.2f), cached, nullptr));
  EXPECT_EQ(cached, 0);
  // Outside the hull: the walk ends at the hull tetrahedron.
  cached = 1;
  EXPECT_FALSE(Volume().FindTetrahedron(GVec3<float>(2, 2, 2), cached, w));
  EXPECT_EQ(cached, 1);
  // A stale index past the list starts over from 0.
  cached = 57;
  ASSERT_TRUE(Volume().FindTetrahedron(GVec3<float>(0.1f, 0.1f, 0.1f), cached, nullptr));
  EXPECT_EQ(cached, 0);
}

TEST_F(GfxIrradianceVolume, TheCacheBlendsTheProbesOfTheHoldingTetrahedron) {
  Fill();
  Volume().SetIntensity(2.0f);
  mObject->SetLocalPosition(GVec3<float>(-0.2f, 0.2f, 0.2f));
  mCache->ConsiderLight(mVolume.get());
  EXPECT_EQ(mCache->GetDominant(), nullptr);
  EXPECT_EQ(mCache->GetTetrahedron(), 1);
  // B's corners: probes 0 4 2 3 with weights 0.4 0.2 0.2 0.2.
  const float weights[4] = {0.4f, 0.2f, 0.2f, 0.2f};
  const u32 probes[4] = {0, 4, 2, 3};
  float red = 0, green = 0, blue8 = 0;
  for (u32 k = 0; k < 4; ++k) {
    red += 2.0f * weights[k] * float(probes[k] + 1);
    green += 2.0f * weights[k] * 10.0f * float(probes[k] + 1);
    blue8 += 2.0f * weights[k] * float(probes[k]);
  }
  EXPECT_NEAR(SH()[0], red, 1e-5f);
  EXPECT_NEAR(SH()[1], green, 1e-4f);
  EXPECT_NEAR(SH()[8 * 3 + 2], blue8, 1e-5f);

  // Outside every tetrahedron nothing is added, and the index stays at the hull.
  mCache->Reset(3);
  mObject->SetLocalPosition(GVec3<float>(-5, 0.1f, 0.1f));
  mCache->AddLight(mVolume.get());
  EXPECT_EQ(SH(), std::vector<float>(27, 0.0f));
  EXPECT_EQ(mCache->GetTetrahedron(), 1);
}

TEST_F(GfxIrradianceVolume, ABlendThatOverflowsAddsNothing) {
  // A divisor near zero is a number, but the weight it gives overflows once the probe and the
  // intensity multiply it: the volume then lights the object no more than one it is outside of.
  mData.tetrahedra[1].mDivisor[1] = 1e-38f;
  Fill();
  Volume().SetIntensity(2.0f);
  mObject->SetLocalPosition(GVec3<float>(-0.2f, 0.2f, 0.2f));
  mCache->AddLight(mVolume.get());
  EXPECT_EQ(mCache->GetTetrahedron(), 1);
  EXPECT_EQ(SH(), std::vector<float>(27, 0.0f));
  // The legitimate blend beside it still adds.
  mData.tetrahedra[1].mDivisor[1] = 1.0f;
  ASSERT_TRUE(Volume().SetTetrahedra(mData.tetrahedra));
  mCache->AddLight(mVolume.get());
  EXPECT_GT(SH()[0], 0.0f);
}

TEST_F(GfxIrradianceVolume, BoundsAreTheProbesWidenedByTen) {
  Spatial().Insert(mVolume ? mVolume.get() : (Volume(), mVolume.get()));
  const gfx::TKDop& empty = Bounds(mVolume.get());
  for (u32 k = 0; k < 9; ++k) {
    EXPECT_EQ(empty.mAxis[k].min, -9.0f) << k;
    EXPECT_EQ(empty.mAxis[k].max, 10.0f) << k;
  }
  Fill();
  mVolume->UpdateBounds(1);
  const gfx::TKDop& b = Bounds(mVolume.get());
  EXPECT_EQ(b.mAxis[0].min, -11.0f);
  EXPECT_EQ(b.mAxis[0].max, 11.0f);
  EXPECT_EQ(b.mAxis[2].min, -10.0f);
  EXPECT_FLOAT_EQ(b.mAxis[3].max, 0.70710677f + 10.0f);
  Spatial().Remove(mVolume.get());
}

TEST_F(GfxIrradianceVolume, RecordsReadInWholeRecordsAndWhatDoesNotFitIsRefused) {
  const std::vector<u8> probes = ProbeBytes(mData);
  const std::vector<u8> tetra = TetraBytes(mData.tetrahedra);
  ASSERT_EQ(probes.size(), 5u * 132u);
  ASSERT_EQ(tetra.size(), 2u * 112u);
  const auto describe = [](WrittenDoc& doc, const u8* p, u32 pn, const u8* t, u32 tn, u32 tWidth) {
    res::CEditResRef props = doc.Dict().AddPair(HS("Properties"), res::TYPE_DICT).value;
    if (p) props.AddPair(HS("LightProbes"), res::BinArray(p, 12, pn / 12));
    if (t) props.AddPair(HS("Tetrahedrons"), res::BinArray(t, tWidth, tn / tWidth));
  };

  // 264 bytes (and a few more that make no record) are two probes; the tetrahedra stay as they were.
  {
    WrittenDoc doc;
    describe(doc, probes.data(), 264 + 12, nullptr, 0, 0);
    ASSERT_TRUE(gfx::LoadIrradianceVolumeDesc(doc.Flatten(), Volume()));
    ASSERT_EQ(Volume().GetProbes().size(), 2u);
    EXPECT_EQ(Volume().GetProbes()[1].first, GVec3<float>(1, 0, 0));
    EXPECT_EQ(Volume().GetProbes()[1].second.mSH[1], 20.0f);
    EXPECT_EQ(Volume().GetProbes()[1].second.mExtra[2], 1.0f);
    EXPECT_TRUE(Volume().GetTetrahedra().empty());
  }
  // The whole volume; tetrahedra stored as 4-byte elements still count as 112-byte records.
  {
    WrittenDoc doc;
    describe(doc, probes.data(), u32(probes.size()), tetra.data(), u32(tetra.size()), 4);
    ASSERT_TRUE(gfx::LoadIrradianceVolumeDesc(doc.Flatten(), Volume()));
    EXPECT_EQ(Volume().GetProbes().size(), 5u);
    ASSERT_EQ(Volume().GetTetrahedra().size(), 2u);
    EXPECT_EQ(Volume().GetTetrahedra()[1].mProbe[1], 4);
    EXPECT_EQ(Volume().GetTetrahedra()[1].mRow[0][0], 1.0f);
  }
  // A corner past the probes, a neighbour past the list, a zero divisor: refused, the list kept.
  for (u32 fault = 0; fault < 3; ++fault) {
    SCOPED_TRACE(fault);
    dtl::vector<CIrradianceVolume::TTetrahedron> bad = mData.tetrahedra;
    if (fault == 0) bad[0].mProbe[2] = 5;
    if (fault == 1) bad[1].mNeighbour[3] = 2;
    if (fault == 2) bad[0].mDivisor[1] = 0.0f;
    const std::vector<u8> bytes = TetraBytes(bad);
    WrittenDoc doc;
    describe(doc, nullptr, 0, bytes.data(), u32(bytes.size()), 112);
    EXPECT_FALSE(gfx::LoadIrradianceVolumeDesc(doc.Flatten(), Volume()));
    EXPECT_EQ(Volume().GetTetrahedra()[0].mProbe[2], 2);
    EXPECT_EQ(Volume().GetTetrahedra()[0].mDivisor[1], 1.0f);
  }
  // Fewer probes than the tetrahedra name: they go with the old probes.
  {
    WrittenDoc doc;
    describe(doc, probes.data(), 132, nullptr, 0, 0);
    EXPECT_TRUE(gfx::LoadIrradianceVolumeDesc(doc.Flatten(), Volume()));
    EXPECT_EQ(Volume().GetProbes().size(), 1u);
    EXPECT_TRUE(Volume().GetTetrahedra().empty());
  }

  // Written and read back record for record.
  Fill();
  WrittenDoc out;
  res::CEditResRef outDict = out.Dict();
  ASSERT_TRUE(gfx::SaveIrradianceVolumeDesc(Volume(), outDict));
  const resLock written = out.Flatten();
  const resLock props = written.DictFind("Properties");
  EXPECT_EQ(props.DictFind("LightType").AsId(HS()), HS("IrradianceVolume"));
  EXPECT_EQ(props.DictFind("LightProbes").GetElemSize(), 12u);
  EXPECT_EQ(props.DictFind("LightProbes").GetSize(), 55u);
  EXPECT_EQ(props.DictFind("Tetrahedrons").GetElemSize(), 112u);
  LightRef copy = MakeLight(CScnLight::kIrradianceVolume);
  CIrradianceVolume& again = *CScnLight::AsIrradianceVolume(copy.get());
  ASSERT_TRUE(gfx::LoadIrradianceVolumeDesc(written, again));
  ASSERT_EQ(again.GetTetrahedra().size(), 2u);
  EXPECT_EQ(TetraBytes(again.GetTetrahedra()), tetra);
  ASSERT_EQ(again.GetProbes().size(), 5u);
  EXPECT_EQ(again.GetProbes()[4].second.mSH[8 * 3 + 2], 4.0f);
}

TEST_F(GfxLights, LightDescriptionsReadByKindAndWriteBack) {
  TextDoc doc(
      "{ .Childs {"
      "  .Sun { .Type Light .Properties { .LightType Directional .Intensity 2 .Direction [ 1 0 -1 ]"
      "         .Color [ 1 0.5 0.25 ] .IntensitySinPeriod 250 .IntensitySinAmplitude 0.3 } }"
      "  .Lamp { .Type Light .Properties { .LightType Point .Range 6 .Color [ 0 1 0 0.5 ] .IntensitySinRndFactor 0 } }"
      "  .Spot { .Type Light .Properties { .LightType Spot } } } }");
  ASSERT_TRUE(doc.ok);
  dtl::CRefPtr<gfx::CScnFrame> root(gfx::CWorld::CreateDummy(HS("root"), nullptr));
  ASSERT_TRUE(gfx::LoadNodeChildren(doc.Root(), *root, resLock(), qotTaskQueue()));
  CScnLight* sun = CScnLight::AsLight(gfx::CScnFrame::FindByName(root.get(), HS("Sun"), 1));
  CScnLight* lamp = CScnLight::AsLight(gfx::CScnFrame::FindByName(root.get(), HS("Lamp"), 1));
  ASSERT_TRUE(sun && lamp);
  ASSERT_NE(CScnLight::AsDirectionalLight(sun), nullptr);
  EXPECT_EQ(CScnLight::AsDirectionalLight(sun)->mDirection, GVec3<float>(1, 0, -1));
  // Three numbers keep the alpha there was.
  EXPECT_EQ(CScnLight::AsDirectionalLight(sun)->mColor, GColor<float>(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(sun->mBaseIntensity, 2.0f);
  EXPECT_EQ(sun->mFlickerPeriod, 250);
  EXPECT_FLOAT_EQ(sun->mFlickerAmplitude, 0.3f);
  ASSERT_NE(CScnLight::AsPointLight(lamp), nullptr);
  EXPECT_EQ(CScnLight::AsPointLight(lamp)->GetRange(), 6.0f);
  EXPECT_EQ(CScnLight::AsPointLight(lamp)->mColor, GColor<float>(0, 1, 0, 0.5f));
  EXPECT_EQ(lamp->mFlickerRandom, 0.0f);
  EXPECT_EQ(gfx::CScnFrame::FindByName(root.get(), HS("Spot"), 1)->GetKind(), u32(gfx::kKindFrame));

  for (CScnLight* light : {sun, lamp}) {
    WrittenDoc out;
    res::CEditResRef outDict = out.Dict();
    ASSERT_TRUE(gfx::SaveLightDesc(*light, outDict));
    LightRef copy = MakeLight(light->GetLightType());
    ASSERT_TRUE(gfx::LoadLightDesc(out.Flatten(), *copy, resLock(), qotTaskQueue()));
    EXPECT_EQ(copy->mBaseIntensity, light->mBaseIntensity);
    EXPECT_EQ(copy->mFlickerPeriod, light->mFlickerPeriod);
    if (light == sun) EXPECT_EQ(Directional(copy)->mDirection, CScnLight::AsDirectionalLight(sun)->mDirection);
    else EXPECT_EQ(Point(copy)->mColor, CScnLight::AsPointLight(lamp)->mColor);
  }
  // A period that is no count of milliseconds keeps the one there was.
  TextDoc negative("{ .Type Light .Properties { .LightType Point .IntensitySinPeriod -4 } }");
  LightRef kept = MakeLight(CScnLight::kPoint);
  kept->mFlickerPeriod = 40;
  EXPECT_TRUE(gfx::LoadLightDesc(negative.Root(), *kept, resLock(), qotTaskQueue()));
  EXPECT_EQ(kept->mFlickerPeriod, 40);
}

// The light walk goes down a spatial tree of any depth: a shadow-casting sun reaches every caster of a
// tree more than 48 levels deep (a fixed stack would leave the deepest branches unlit).
TEST_F(GfxLights, TheLightWalkReachesTheBottomOfADeepTree) {
  gfxScnGrp group = mScene.CreateGroup(HS("deep"));
  dtl::CRefPtr<FakeGeometry> geometry = Geometry({});
  geometry->box.mMin = GVec3<float>(-0.5f, -0.5f, -0.5f);
  geometry->box.mMax = GVec3<float>(0.5f, 0.5f, 0.5f);
  geometry->sphere.mRadius = 0.87f;
  constexpr u32 kBatches = 52, kPerBatch = 34;
  std::vector<gfx::CScnObj*> placed;
  for (u32 b = 0; b < kBatches; ++b) {
    for (u32 i = 0; i < kPerBatch; ++i) {
      gfxScnObj o = group.CreateObject(HS("box"));
      dtl::CRefPtr<TestVisual> v = Visual();
      v->SetGeometry(geometry);
      o.AddVisual(HS("v"), gfxVisual(v.get()), 0xFFFFFFFFu);
      o.Get()->SetLocalPosition(GVec3<float>(100.0f * float(b) + 20.0f * float(i) / (kPerBatch - 1), 0, 0));
      o.Get()->SetFlags(gfx::kFlagVisible | gfx::kFlagEnabled | gfx::kFlagShadowCast);
      placed.push_back(o.Get());
    }
    Spatial().Update();
  }
  ASSERT_GT(VolTreeDepth(Spatial().mRoot), 48u);

  LightRef sun = MakeLight(CScnLight::kDirectional);
  sun->SetFlags(sun->GetFlags() | gfx::kFlagShadowCast);
  // A point light over the last batch only: tested object by object down the deepest branch.
  LightRef lamp = MakeLight(CScnLight::kPoint, GVec3<float>(100.0f * (kBatches - 1) + 10.0f, 0, 0));
  Point(lamp)->SetRange(15.0f);
  lamp->SetFlags(lamp->GetFlags() | gfx::kFlagShadowCast);
  Spatial().Insert(sun.get());
  Spatial().Insert(lamp.get());
  gfx::CWorldLightingPhase phase;
  std::vector<CScnLight*> lights{sun.get(), lamp.get()};
  gfx::TRenderParams params;
  params.mLights = gal::TTypedRange<CScnLight*>(lights.data(), u32(lights.size()));
  params.mSpatialMgr = &Spatial();
  phase.Update(params);
  const gfx::CLightObjCache* all = sun->FindObjCache();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->mCasters.size(), placed.size());
  const gfx::CLightObjCache* near = lamp->FindObjCache();
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->mCasters.size(), kPerBatch);
  for (gfx::CScnObj* o : near->mCasters) EXPECT_GE(o->GetWorldPosition().x, 100.0f * (kBatches - 1));
  Spatial().Remove(sun.get());
  Spatial().Remove(lamp.get());
}

}  // namespace
}  // namespace qoz::test
