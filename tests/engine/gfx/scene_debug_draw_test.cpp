// A scene object's debug display: its box, bounding sphere, level-of-detail label and polytope as
// calls on the debug drawer, recorded here.
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/DebugDrawer.h"
#include "gfx/api/Flags.h"

namespace qoz::test {
namespace {

using gfx::CScnObj;

// Records what the object asks to draw; a real (empty) handle otherwise.
class RecordingDrawer : public gfxDebugDrawer {
 public:
  RecordingDrawer() : gfxDebugDrawer(gfx::CGuiDebugObj::Create(HS("Recording"), 0).get()) {}
  struct TSphere {
    GVec3<float> centre;
    float radius;
  };
  mutable std::vector<TSphere> spheres;
  mutable std::vector<std::pair<GMat3x4<float>, GVec3<float>>> boxes;
  mutable std::vector<std::pair<std::string, GVec3<float>>> texts;

  void DrawSphereAt(const GVec3<float>& p, float r, const TColor&, const TColor&, int, u32) const override {
    spheres.push_back({p, r});
  }
  void DrawBoxHalfExtents(const GMat3x4<float>& t, const GVec3<float>& h, const TColor& outline, const TColor&,
                          int) const override {
    EXPECT_EQ(outline.g, 1.0f);
    boxes.push_back({t, h});
  }
  void DrawText3D(const GVec3<float>& p, const char* text, float size, const TColor&, int, int) const override {
    EXPECT_EQ(size, 1.0f);
    texts.push_back({text, p});
  }
};

class SceneDebugDraw : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("objects"));
    mObj = mGroup.CreateObject(HS("crate"));
    ASSERT_TRUE(mObj);
  }
  CScnObj& Obj() { return *mObj.Get(); }
  void Add(u32 mask, float radius) {
    dtl::CRefPtr<FakeGeometry> g = Geometry({});
    g->box.mMin = GVec3<float>(-1, -0.5f, -0.25f);
    g->box.mMax = GVec3<float>(1, 0.5f, 0.25f);
    g->sphere.mCenter = GVec3<float>(0, 0, 0);
    g->sphere.mRadius = radius;
    dtl::CRefPtr<TestVisual> v = Visual();
    v->SetGeometry(g);
    mKeep.push_back(v);
    Obj().AddVisual(HS("v"), v, mask);
  }

  gfxScnGrp mGroup;
  gfxScnObj mObj;
  std::vector<dtl::CRefPtr<TestVisual>> mKeep;
};

TEST_F(SceneDebugDraw, WithoutLevelsThereIsNoLabelAndUnusedBitsDrawNothing) {
  Add(0xFFFFFFFFu, 1.0f);
  RecordingDrawer d;
  Obj().DebugDraw(d, CScnObj::kDebugLod | 0x04 | 0x20 | 0x80000000u);
  EXPECT_TRUE(d.texts.empty());
  EXPECT_TRUE(d.spheres.empty());
  EXPECT_TRUE(d.boxes.empty());
  EXPECT_FALSE(d.GetDebugObj()->HasContent());
}

TEST_F(SceneDebugDraw, TheLabelNamesTheLevelAndWhetherItIsChosenAutomatically) {
  for (u32 mask : {0x1u, 0x2u, 0x4u, 0x8u}) Add(mask, 1.5f);
  ASSERT_EQ(Obj().GetLodMax(), 3u);
  RecordingDrawer d;
  Obj().SetFlags(Obj().GetFlags() & ~gfx::kFlagDynamicLOD);
  Obj().DebugDraw(d, CScnObj::kDebugLod);
  Obj().SetFlags(Obj().GetFlags() | gfx::kFlagDynamicLOD);
  Obj().DebugDraw(d, CScnObj::kDebugLod);
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0].first, "FixedLod<" + std::to_string(Obj().GetLodLevel()) + "/3>");
  EXPECT_EQ(d.texts[1].first, "AutoLod<" + std::to_string(Obj().GetLodLevel()) + "/3>");
}

TEST_F(SceneDebugDraw, ScaleWidensTheSphereAndRaisesTheLabelByTheLargestComponent) {
  for (u32 mask : {0x1u, 0x2u}) Add(mask, 1.5f);
  Obj().SetLocalPosition(GVec3<float>(10, 20, 30));
  Obj().SetScale(GVec3<float>(2, 1, 1), false);
  RecordingDrawer d;
  Obj().DebugDraw(d, CScnObj::kDebugSphere | CScnObj::kDebugLod | CScnObj::kDebugBox);
  ASSERT_EQ(d.spheres.size(), 1u);
  EXPECT_FLOAT_EQ(d.spheres[0].radius, 3.0f);
  ExpectNear(d.spheres[0].centre, GVec3<float>(10, 20, 30), "sphere");
  ASSERT_EQ(d.texts.size(), 1u);
  ExpectNear(d.texts[0].second, GVec3<float>(10, 20, 33), "label");
  // The box keeps unit axes and takes the scale in its half extents.
  ASSERT_EQ(d.boxes.size(), 1u);
  ExpectNear(d.boxes[0].second, GVec3<float>(2, 0.5f, 0.25f), "half extents");
  ExpectNear(d.boxes[0].first.Column(0), GVec3<float>(1, 0, 0), "x axis");
  ExpectNear(d.boxes[0].first.Translation(), GVec3<float>(10, 20, 30), "box centre");
}

TEST_F(SceneDebugDraw, ThePolytopeIsDrawnAsTheEdgesOfTheSpatialEntry) {
  Add(0xFFFFFFFFu, 1.0f);
  Obj().UpdateBounds(0);
  RecordingDrawer d;
  Obj().DebugDraw(d, CScnObj::kDebugPolytope);
  // (Through the collision code's drawing, into the drawer's own line list: at least a box's edges.)
  EXPECT_GE(d.GetDebugObj()->GetSimpleVertexCount(gfx::CGuiDebugObj::kLines, 0), 24u);
  EXPECT_EQ(d.GetDebugObj()->GetSimpleColour(gfx::CGuiDebugObj::kLines, 0, 0), 0xFFFF00FFu);
}

}  // namespace
}  // namespace qoz::test
