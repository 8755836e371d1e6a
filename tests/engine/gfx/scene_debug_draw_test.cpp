// A scene object's debug display: its box, bounding sphere, level-of-detail label and polytope as
// calls on the debug drawer, recorded here.
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "gfx/api/CPhyDebugDraw.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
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

// The spatial index's debug flags draw every object it holds through the installed drawer: bit 2
// the box, bit 3 the bounding sphere, bit 4 the label (none without levels).
TEST_F(SceneDebugDraw, TheSpatialIndexDrawsItsObjectsByItsFlags) {
  Add(0xFFFFFFFFu, 1.0f);
  gfx::CSpatialMgr* spatial = Scene().GetSpatialMgr();
  ASSERT_NE(spatial, nullptr);
  if (!Obj().GetSpatialNode()) spatial->Insert(&Obj());
  spatial->Update();
  gfxDebugDrawer drawer(gfx::CGuiDebugObj::Create(HS("Spatial"), 0).get());
  gfx::CPhyDebugDraw installed(drawer);
  phy::col::IDebugDrawer* before = phy::col::GetDebugDraw();
  phy::col::SetDebugDraw(&installed);
  struct TCase {
    u32 flags;
    u32 shapes;  // shapes drawn (the box's outline takes its empty fill's semitransparent layer)
  } cases[] = {{0x00, 0}, {0x04, 1}, {0x08, 1}, {0x0C, 2}, {0x10, 0}, {0x20, 0}};
  for (const TCase& c : cases) {
    drawer.Clear(1);
    spatial->SetDebugFlags(c.flags);
    spatial->DebugDraw();
    u32 shapes = 0;
    for (s32 layer = 0; layer < 4; ++layer) shapes += drawer.GetDebugObj()->GetLayerSize(layer);
    EXPECT_EQ(shapes, c.shapes) << c.flags;
  }
  spatial->SetDebugFlags(0);
  phy::col::SetDebugDraw(before);
}

// Two bones bound at the origin and at (2, 0, 0); the object stands at (10, 0, 0).
TEST_F(SceneDebugDraw, BoneSpheresFollowTheirBonesAndARadiusOfZeroDrawsNone) {
  gfx::CScnBone* root = Obj().AddBone(HS("root"), &Obj(), GMat3x4<float>::Identity());
  GMat3x4<float> along = GMat3x4<float>::Identity();
  along.SetTranslation(GVec3<float>(2, 0, 0));
  Obj().AddBone(HS("hand"), root, along);
  dtl::CRefPtr<FakeGeometry> g = Geometry({});
  g->format = gfx::CVisualGeometry::kFormatBones | gfx::CVisualGeometry::kFormatWeights;
  const std::pair<const char*, float> bones[3] = {{"root", 0.5f}, {"hand", 0.25f}, {"hand", 0.0f}};
  for (const auto& [name, radius] : bones) {
    gfx::CVisualGeometry::TSkinPose pose;
    pose.mBone = HS(name);
    pose.mBounds.mRadius = radius;
    const float x = std::string(name) == "hand" ? 2.0f : 0.0f;
    pose.mBounds.mCenter = GVec3<float>(x, 0, 0);
    pose.mInvBind.SetTranslation(GVec3<float>(-x, 0, 0));
    g->poses.push_back(pose);
  }
  dtl::CRefPtr<TestVisual> v = Visual();
  v->SetGeometry(g);
  mKeep.push_back(v);
  ASSERT_TRUE(Obj().AddVisual(HS("skin"), v, 0xFFFFFFFFu));
  ASSERT_TRUE(Obj().HasSkeleton());
  Obj().SetLocalPosition(GVec3<float>(10, 0, 0));
  root->SetLocalPosition(GVec3<float>(0, 1, 0));
  Obj().UpdatePalettes();

  RecordingDrawer d;
  Obj().DebugDraw(d, CScnObj::kDebugBox);
  ASSERT_EQ(d.spheres.size(), 2u);
  ExpectNear(d.spheres[0].centre, GVec3<float>(10, 1, 0), "root sphere");
  EXPECT_FLOAT_EQ(d.spheres[0].radius, 0.5f);
  ExpectNear(d.spheres[1].centre, GVec3<float>(12, 1, 0), "hand sphere");
  // With the skin switched off the bones draw nothing.
  Obj().SetSkinEnabled(0, false);
  RecordingDrawer off;
  Obj().DebugDraw(off, CScnObj::kDebugBox);
  EXPECT_TRUE(off.spheres.empty());
  EXPECT_EQ(off.boxes.size(), 1u);
}

}  // namespace
}  // namespace qoz::test
