// Scene-object level of detail: the highest level from the visuals' masks, the automatic flag, and
// the level and blend value chosen from the renderer's metric.
#include "GfxFixture.h"
#include "gfx/api/CScnObj.h"

namespace qoz::test {
namespace {

using gfx::CScnObj;

// Counts the switches it is given, changed or not.
class CountingVisual : public TestVisual {
 public:
  int switches = 0;
  void SetEnabled(bool enabled) override {
    ++switches;
    TestVisual::SetEnabled(enabled);
  }
};

class GfxLod : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("objects"));
    mObj = mGroup.CreateObject(HS("tree"));
    ASSERT_TRUE(mObj);
  }
  CScnObj& Obj() { return *mObj.Get(); }
  CountingVisual* Add(u32 mask) {
    dtl::CRefPtr<CountingVisual> v(cfg::CreateObject<CountingVisual>(0));
    mKeep.push_back(v);
    Obj().AddVisual(HS("v"), v, mask);
    return v.get();
  }
  bool Automatic() { return (Obj().GetFlags() & gfx::kFlagDynamicLOD) != 0; }
  float Blend() { return Obj().GetShaderParams()->GetValue<float>(0); }

  gfxScnGrp mGroup;
  gfxScnObj mObj;
  std::vector<dtl::CRefPtr<CountingVisual>> mKeep;
};

TEST_F(GfxLod, TheHighestLevelComesFromNeighbouringMasks) {
  struct Case {
    const char* what;
    std::vector<u32> masks;
    u32 lodMax;
  } cases[] = {
      {"two levels", {0x1, 0x2}, 1},
      {"every level beside them", {0x1, 0xFFFFFFFFu, 0x2}, 0},
      {"four levels", {0x1, 0x2, 0x4, 0x8}, 3},
      {"the same mask twice", {0x3, 0x3}, 0},
      {"one visual", {0x10}, 0},
      {"the top bit", {0x1, 0x80000001u}, 31},
  };
  for (const Case& c : cases) {
    gfxScnObj o = mGroup.CreateObject(HS(c.what));
    for (u32 m : c.masks) {
      dtl::CRefPtr<TestVisual> v = Visual();
      o.AddVisual(HS("v"), gfxVisual(v.get()), m);
    }
    EXPECT_EQ(o.Get()->GetLodMax(), c.lodMax) << c.what;
    // The automatic flag follows the visual list at the default scale.
    EXPECT_EQ((o.Get()->GetFlags() & gfx::kFlagDynamicLOD) != 0, c.lodMax != 0) << c.what;
  }
}

TEST_F(GfxLod, TheMetricPicksTheLevelAndTheBlendValue) {
  CountingVisual* near = Add(0x1);
  CountingVisual* mid = Add(0x2);
  CountingVisual* far = Add(0x4);
  CountingVisual* farthest = Add(0x8);
  CountingVisual* always = Add(0xFFFFFFFFu);
  ASSERT_EQ(Obj().GetLodMax(), 3u);
  ASSERT_EQ(Obj().GetLodScale(), 10.0f);
  struct Case {
    float metric;
    u32 level;
    float blend;
  } cases[] = {
      {0.05f, 1, 0.5f}, {0.0f, 3, 1.0f}, {0.2f, 0, 0.0f}, {0.1f, 0, 0.0f}, {0.03f, 2, 0.7f},
      {-1.0f, 3, 1.0f},  // below zero: the highest level, not past it
      {1e30f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Obj().SelectLod(c.metric);
    EXPECT_EQ(Obj().GetLodLevel(), c.level) << c.metric;
    EXPECT_EQ(Obj().GetLodMetric(), c.metric);
    EXPECT_NEAR(Blend(), c.blend, 1e-5f) << c.metric;
    const CountingVisual* shown[] = {near, mid, far, farthest};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(shown[i]->IsEnabled(), i == c.level) << c.metric << " visual " << i;
    EXPECT_TRUE(always->IsEnabled());
  }
  // A visual added now starts with the current level.
  Obj().SelectLod(0.05f);
  EXPECT_TRUE(Add(0x2)->IsEnabled());
  EXPECT_FALSE(Add(0x1)->IsEnabled());
}

TEST_F(GfxLod, TheSameLevelTogglesNothingButTheBlendIsWrittenEachTime) {
  CountingVisual* a = Add(0x1);
  CountingVisual* b = Add(0x2);
  Obj().SelectLod(0.05f);
  ASSERT_EQ(Obj().GetLodLevel(), 0u);  // 0.5 × 1 truncates to 0
  const int before = a->switches + b->switches;
  Obj().SelectLod(0.04f);
  Obj().SelectLod(0.06f);
  EXPECT_EQ(a->switches + b->switches, before);
  EXPECT_NEAR(Blend(), 0.4f, 1e-5f);
  const int aBefore = a->switches;
  Obj().SelectLod(0.0f);
  EXPECT_EQ(Obj().GetLodLevel(), 1u);
  EXPECT_EQ(a->switches, aBefore + 1);
  EXPECT_FALSE(a->IsEnabled());
  EXPECT_TRUE(b->IsEnabled());
}

TEST_F(GfxLod, WithoutLevelsOnlyTheBlendValueChanges) {
  CountingVisual* a = Add(0xFFFFFFFFu);
  CountingVisual* b = Add(0x5);
  ASSERT_EQ(Obj().GetLodMax(), 0u);
  EXPECT_FALSE(Automatic());  // no shader reads the blend value
  const int before = a->switches + b->switches;
  for (float m : {0.0f, 0.02f, 0.5f}) {
    Obj().SelectLod(m);
    EXPECT_EQ(Obj().GetLodLevel(), 0u);
    EXPECT_NEAR(Blend(), m < 0.1f ? 1.0f - 10.0f * m : 0.0f, 1e-5f);
  }
  EXPECT_EQ(a->switches + b->switches, before);
  EXPECT_TRUE(a->IsEnabled() && b->IsEnabled());
}

TEST_F(GfxLod, AScaleOfZeroSwitchesSelectionOffAndKeepsTheLevel) {
  Add(0x1);
  Add(0x2);
  ASSERT_TRUE(Automatic());
  Obj().SelectLod(0.0f);
  mObj.SetLodScale(0.0f);
  EXPECT_FALSE(Automatic());
  EXPECT_EQ(Obj().GetLodScale(), 0.0f);
  EXPECT_EQ(Obj().GetLodLevel(), 1u);
  // The visual list changing keeps it off; a positive scale brings it back.
  Add(0x1);
  EXPECT_FALSE(Automatic());
  mObj.SetLodScale(-2.0f);
  EXPECT_FALSE(Automatic());
  mObj.SetLodScale(2.5f);
  EXPECT_TRUE(Automatic());
  Obj().SelectLod(0.2f);  // k = 0.5
  EXPECT_NEAR(Blend(), 0.5f, 1e-5f);
}

}  // namespace
}  // namespace qoz::test
