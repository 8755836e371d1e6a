// Scene-object bounds: local volumes from visuals and bones, the world polytope in the spatial
// entry, the bound-matrix choice, and camera-facing matrices.
#include <cmath>

#include "GfxFixture.h"
#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CScnObj.h"

namespace qoz::test {
namespace {

using gfx::CScnObj;
using gfx::TKDop;
using gfx::TQuat;

constexpr float kC = 0.70710677f;

// The polytope of a set of points, each widened by a radius: what the object must publish.
TKDop Expected(std::initializer_list<GVec3<float>> points, float radius = 0.0f) {
  TKDop d;
  d.SetEmpty();
  for (const GVec3<float>& p : points) gfx::ExtendKDop(d, p, radius);
  return d;
}

std::vector<GVec3<float>> Corners(const GVec3<float>& min, const GVec3<float>& max) {
  std::vector<GVec3<float>> c;
  for (u32 i = 0; i < 8; ++i) c.emplace_back((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
  return c;
}

void ExpectKDop(const TKDop& got, const TKDop& want, const char* what) {
  for (u32 a = 0; a < 9; ++a) {
    EXPECT_NEAR(got.mAxis[a].min, want.mAxis[a].min, 1e-4f) << what << " axis " << a;
    EXPECT_NEAR(got.mAxis[a].max, want.mAxis[a].max, 1e-4f) << what << " axis " << a;
  }
}

class GfxBounds : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("objects"));
    mObj = mGroup.CreateObject(HS("crate"));
    ASSERT_TRUE(mObj);
    ASSERT_NE(Obj().GetSpatialNode(), nullptr);
  }
  CScnObj& Obj() { return *mObj.Get(); }
  const TKDop& Published() { return Obj().GetSpatialNode()->GetBounds(); }

  // A visual whose geometry has this box and sphere.
  dtl::CRefPtr<TestVisual> Boxed(const GVec3<float>& min, const GVec3<float>& max, const GVec3<float>& centre,
                                 float radius) {
    dtl::CRefPtr<FakeGeometry> g = Geometry({});
    g->box.mMin = min;
    g->box.mMax = max;
    g->sphere.mCenter = centre;
    g->sphere.mRadius = radius;
    dtl::CRefPtr<TestVisual> v = Visual();
    v->SetGeometry(g);
    mKeep.push_back(v);
    return v;
  }
  void AddBoxed(const GVec3<float>& min, const GVec3<float>& max) {
    Obj().AddVisual(HS("v"), Boxed(min, max, (min + max) * 0.5f, Length(max - min) * 0.5f), 0xFFFFFFFFu);
  }

  gfxScnGrp mGroup;
  gfxScnObj mObj;
  std::vector<dtl::CRefPtr<TestVisual>> mKeep;
};

TEST_F(GfxBounds, WithoutVisualsTheVolumesAreZeroAndNothingIsPublished) {
  Obj().MarkDirtyBits(CScnObj::kDirtyBounds);
  const CScnObj::TSphere& s = Obj().GetSphere();
  ExpectNear(s.mCenter, GVec3<float>(), "centre");
  EXPECT_EQ(s.mRadius, 0.0f);
  GVec3<float> min(9, 9, 9), max(9, 9, 9), centre(9, 9, 9);
  EXPECT_TRUE(mObj.GetBox(min, max, centre));
  ExpectNear(min, GVec3<float>(), "min");
  ExpectNear(max, GVec3<float>(), "max");
  Obj().SetLocalPosition(GVec3<float>(5, 0, 0));
  Obj().UpdateBounds(1);
  ExpectKDop(Published(), Expected({}), "empty");
  EXPECT_EQ(Obj().GetBoundMatrix(), nullptr);

  // The empty handle.
  gfxScnObj none;
  EXPECT_FALSE(none.GetBox(min, max, centre));
  EXPECT_EQ(min, GVec3<float>());
  EXPECT_EQ(none.GetSphere().mRadius, 0.0f);
  EXPECT_EQ(none.GetScale(), GVec3<float>());
  none.SetScale(GVec3<float>(2, 2, 2), true);
  none.SetLodScale(3.0f);
}

TEST_F(GfxBounds, VisualsUniteTheirBoxesAndSpheres) {
  // Two visuals far apart, one switched off, and one without geometry that has nothing to give.
  dtl::CRefPtr<TestVisual> a = Boxed({-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, 1);
  dtl::CRefPtr<TestVisual> b = Boxed({3, 0, 0}, {5, 2, 1}, {4, 0, 0}, 1);
  Obj().AddVisual(HS("a"), a, 0xFFFFFFFFu);
  Obj().AddVisual(HS("none"), Visual(), 0xFFFFFFFFu);
  Obj().AddVisual(HS("b"), b, 0xFFFFFFFFu);
  b->SetEnabled(false);
  GVec3<float> min, max, centre;
  mObj.GetBox(min, max, centre);
  ExpectNear(min, GVec3<float>(-1, -1, -1), "min");
  ExpectNear(max, GVec3<float>(5, 2, 1), "max");
  ExpectNear(centre, GVec3<float>(2, 0.5f, 0), "centre");
  const CScnObj::TSphere s = mObj.GetSphere();
  ExpectNear(s.mCenter, GVec3<float>(2, 0, 0), "sphere centre");
  EXPECT_NEAR(s.mRadius, 3.0f, 1e-5f);

  // A geometry's change reaches the object through the visual's bounds notice.
  static_cast<FakeGeometry*>(a->GetGeometry().get())->box.mMin = GVec3<float>(-7, -1, -1);
  a->NotifyBoundsChanged();
  mObj.GetBox(min, max, centre);
  EXPECT_FLOAT_EQ(min.x, -7.0f);
}

TEST_F(GfxBounds, MergeSpheresTakesTheSmallestEnclosingSphere) {
  struct Case {
    gfx::TBoundSphere a, b, want;
  } cases[] = {
      {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
      {{{0, 0, 0}, 5}, {{1, 0, 0}, 1}, {{0, 0, 0}, 5}},    // inside: unchanged
      {{{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},    // swallowed by the other
      {{{1, 1, 1}, 2}, {{1, 1, 1.0005f}, 3}, {{1, 1, 1}, 3}},  // same centre: larger radius
      {{{0, 0, 0}, -3.4e38f}, {{2, 2, 2}, 1}, {{2, 2, 2}, 1}},  // empty sphere takes the other
      {{{2, 2, 2}, 1}, {{0, 0, 0}, -3.4e38f}, {{2, 2, 2}, 1}},
  };
  for (const Case& c : cases) {
    gfx::TBoundSphere s = c.a;
    gfx::MergeSpheres(s, c.b);
    ExpectNear(s.mCenter, c.want.mCenter, "centre");
    EXPECT_NEAR(s.mRadius, c.want.mRadius, 1e-4f);
  }
}

TEST_F(GfxBounds, SkinnedObjectsAreBoundedByTheirBones) {
  gfx::CScnBone* root = Obj().AddBone(HS("root"), &Obj(), GMat3x4<float>::Identity());
  GMat3x4<float> rest = GMat3x4<float>::Identity();
  rest(0, 3) = 2;
  gfx::CScnBone* hand = Obj().AddBone(HS("hand"), root, rest);
  // The root turns a quarter about z: the hand, 2 along its x, sits at (0, 2, 0) in the object.
  root->SetLocalRotation(AxisAngle(0, 0, 1, 1.5707963f));
  root->SetLocalPosition(GVec3<float>(1, 0, 0));

  dtl::CRefPtr<FakeGeometry> g = Geometry({});
  g->poses.push_back({HS("root"), {{9, 9, 9}, 0.5f}});   // the centre offset is not used
  g->poses.push_back({HS("hand"), {{0, 0, 0}, 1.0f}});
  g->poses.push_back({HS("lost"), {{0, 0, 0}, 4.0f}});   // no such bone
  g->poses.push_back({HS("hand"), {{0, 0, 0}, 0.1f}});   // too small to count
  dtl::CRefPtr<TestVisual> v = Visual();
  v->SetGeometry(g);
  // The object moves and scales in the world; the local box does not.
  Obj().SetLocalPosition(GVec3<float>(10, 0, 0));
  Obj().SetScale(GVec3<float>(3, 3, 3), false);
  mObj.AddVisual(HS("skin"), gfxVisual(v.get()), 0xFFFFFFFFu);
  ASSERT_TRUE(Obj().HasSkeleton());
  GVec3<float> min, max, centre;
  mObj.GetBox(min, max, centre);
  const TKDop local = Expected({{1, 0, 0}}, 0.5f);
  TKDop both = Expected({{1, 2, 0}}, 1.0f);
  for (u32 a = 0; a < 9; ++a) both.Extend(a, local.mAxis[a].min, local.mAxis[a].max);
  ExpectNear(min, GVec3<float>(both.mAxis[0].min, both.mAxis[1].min, both.mAxis[2].min), "min");
  ExpectNear(max, GVec3<float>(both.mAxis[0].max, both.mAxis[1].max, both.mAxis[2].max), "max");
  ExpectNear(centre, (min + max) * 0.5f, "centre");
  const CScnObj::TSphere s = mObj.GetSphere();
  ExpectNear(s.mCenter, centre, "sphere centre");
  EXPECT_NEAR(s.mRadius, Length(max - centre), 1e-5f);

  // A bone moving marks the bounds.
  hand->SetLocalPosition(GVec3<float>(4, 0, 0));
  mObj.GetBox(min, max, centre);
  EXPECT_NEAR(max.y, 5.0f, 1e-5f);
}

TEST_F(GfxBounds, BonesThatBoundNothingLeaveEmptyIntervalsAndPublishNothing) {
  Obj().AddBone(HS("b"), &Obj(), GMat3x4<float>::Identity());
  dtl::CRefPtr<FakeGeometry> g = Geometry({});
  g->poses.push_back({HS("b"), {{0, 0, 0}, 0.1f}});
  g->poses.push_back({HS("b"), {{0, 0, 0}, 0.05f}});
  dtl::CRefPtr<TestVisual> v = Visual();
  v->SetGeometry(g);
  Obj().SetLocalPosition(GVec3<float>(3, 0, 0));
  Obj().SetLocalRotation(AxisAngle(0, 1, 0, 0.5f));
  mObj.AddVisual(HS("skin"), gfxVisual(v.get()), 0xFFFFFFFFu);
  GVec3<float> min, max, centre;
  mObj.GetBox(min, max, centre);
  EXPECT_EQ(min, GVec3<float>(1, 1, 1));
  EXPECT_EQ(max, GVec3<float>(0, 0, 0));
  Obj().UpdateBounds(1);
  for (u32 a = 0; a < 9; ++a) EXPECT_TRUE(Published().IsEmpty(a)) << a;
}

TEST_F(GfxBounds, AnObjectAtTheOriginIsDrawnWithoutAMatrixUntilItMoves) {
  AddBoxed({-1, -2, -3}, {1, 2, 3});
  Obj().UpdateBounds(1);
  EXPECT_EQ(Obj().GetBoundMatrix(), nullptr);
  const std::vector<GVec3<float>> c = Corners({-1, -2, -3}, {1, 2, 3});
  ExpectKDop(Published(), Expected({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]}), "at the origin");
  EXPECT_NEAR(Published().mAxis[3].max, 3 * kC, 1e-5f);

  Obj().Refresh(true);
  ASSERT_EQ(Obj().GetDirtyBits() & CScnObj::kDirtyStep5, 0u);
  Obj().SetLocalPosition(GVec3<float>(0.002f, 0, 0));
  Obj().UpdateBounds(1);
  EXPECT_EQ(Obj().GetBoundMatrix(), &Obj().GetRenderMatrix());
  EXPECT_NE(Obj().GetDirtyBits() & CScnObj::kDirtyStep5, 0u);
  EXPECT_NEAR(Published().mAxis[0].min, -0.998f, 1e-5f);

  // Within 0.001 of the origin counts as there; an unchanged choice marks nothing.
  Obj().Refresh(true);
  Obj().SetLocalPosition(GVec3<float>(0.0005f, 0, 0));
  Obj().UpdateBounds(1);
  EXPECT_EQ(Obj().GetBoundMatrix(), nullptr);
  Obj().Refresh(true);
  Obj().UpdateBounds(1);
  EXPECT_EQ(Obj().GetDirtyBits() & CScnObj::kDirtyStep5, 0u);
}

TEST_F(GfxBounds, ScaledAndTurnedObjectsCarryTheirScaleOnce) {
  AddBoxed({-1, -2, -1}, {1, 2, 1});
  struct Case {
    const char* what;
    GVec3<float> position, scale;
    TQuat rotation;
  } cases[] = {
      {"moved", {5, 0, 0}, {1, 1, 1}, TQuat::Identity()},
      {"scaled in place", {0, 0, 0}, {2, 1, 1}, TQuat::Identity()},
      {"scaled and moved", {5, 1, 0}, {2, 3, 1}, TQuat::Identity()},
      {"turned", {10, 0, 0}, {1, 1, 1}, AxisAngle(0, 0, 1, 1.5707963f)},
      {"turned and scaled", {10, 0, 0}, {2, 2, 2}, AxisAngle(0, 0, 1, 1.5707963f)},
      {"slanted", {-3, 4, 1}, {1, 2, 0.5f}, AxisAngle(1, 2, 3, 0.7f)},
  };
  for (const Case& c : cases) {
    Obj().SetLocalPosition(c.position);
    Obj().SetLocalRotation(c.rotation);
    Obj().SetScale(c.scale, false);
    Obj().UpdateBounds(1);
    TKDop want;
    want.SetEmpty();
    const GMat3x3<float> r = gfx::MatrixFromQuat(c.rotation);
    for (const GVec3<float>& k : Corners({-1, -2, -1}, {1, 2, 1}))
      gfx::ExtendKDop(want, r * GVec3<float>(k.x * c.scale.x, k.y * c.scale.y, k.z * c.scale.z) + c.position, 0);
    ExpectKDop(Published(), want, c.what);
    EXPECT_EQ(Obj().GetBoundMatrix(), &Obj().GetRenderMatrix()) << c.what;
    if (c.scale.x == 2 && c.position.x == 10) {
      // The quarter turn with scale 2: x spans 10 ± 4 (the box's y half size 2, scaled once).
      EXPECT_NEAR(Published().mAxis[0].min, 6.0f, 1e-4f);
      EXPECT_NEAR(Published().mAxis[0].max, 14.0f, 1e-4f);
    }
  }
}

TEST_F(GfxBounds, CameraFacingObjectsAreBoundedByTheirScaledSphere) {
  Obj().AddVisual(HS("v"), Boxed({-1, -1, -1}, {1, 1, 1}, {1, 0, 0}, 1.5f), 0xFFFFFFFFu);
  Obj().SetLocalPosition(GVec3<float>(0, 5, 0));
  for (u32 flag : {gfx::kFlagAlign2Camera, gfx::kFlagAlignBone2Camera, gfx::kFlagAlign2CameraLockZ}) {
    Obj().SetFlags((Obj().GetFlags() & ~0x70u) | flag);
    Obj().SetScale(GVec3<float>(1, 3, 2), false);
    Obj().UpdateBounds(1);
    // The centre goes through the world matrix (scale included); the radius takes the largest scale.
    ExpectKDop(Published(), Expected({{1, 5, 0}}, 4.5f), "scaled");
    EXPECT_EQ(Obj().GetBoundMatrix(), &Obj().GetRenderMatrix());
    Obj().SetScale(GVec3<float>(1.0005f, 1, 1), false);
    Obj().UpdateBounds(1);
    ExpectKDop(Published(), Expected({{1.0005f, 5, 0}}, 1.5f), "unit");
    // A mirrored scale bounds by its size.
    Obj().SetScale(GVec3<float>(-3, 1, 1), false);
    Obj().UpdateBounds(1);
    ExpectKDop(Published(), Expected({{-3, 5, 0}}, 4.5f), "mirrored");
  }
}

// The view matrix of a camera at eye looking down its -z, turned by q.
GMat3x4<float> ViewOf(const GVec3<float>& eye, const TQuat& q) {
  const GMat3x3<float> rt = Transpose(gfx::MatrixFromQuat(q));
  return GMat3x4<float>::FromRotationTranslation(rt, -(rt * eye));
}

float Det(const GMat3x4<float>& m) { return Dot(m.Column(0), Cross(m.Column(1), m.Column(2))); }

TEST(GfxBillboard, FullFacingTurnsTheYAxisToTheCameraAsARotation) {
  const GMat3x4<float> view = ViewOf({0, 0, 10}, TQuat::Identity());
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m.SetTranslation(GVec3<float>(7, 8, 9));
  CScnObj::ComputeBillboard({0, 0, 0}, TQuat::Identity(), view, m, false);
  ExpectNear(m.Column(1), GVec3<float>(0, 0, 1), "Y faces the camera");
  ExpectNear(m.Column(2), GVec3<float>(0, 1, 0), "Z from the camera's right");
  ExpectNear(m.Column(0), GVec3<float>(-1, 0, 0), "X");
  EXPECT_NEAR(Det(m), 1.0f, 1e-5f);
  ExpectNear(m.Translation(), GVec3<float>(7, 8, 9), "translation kept");

  // The node's own rotation is applied inside the facing frame.
  const TQuat q = AxisAngle(0, 1, 0, 1.5707963f);
  GMat3x4<float> turned = GMat3x4<float>::Identity();
  CScnObj::ComputeBillboard({0, 0, 0}, q, view, turned, false);
  const GMat3x3<float> want = GMat3x3<float>::FromColumns({-1, 0, 0}, {0, 0, 1}, {0, 1, 0}) * gfx::MatrixFromQuat(q);
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) EXPECT_NEAR(turned(i, j), want(i, j), 1e-5f);

  // From anywhere, and with a turned camera, the result stays a rotation with Y on the camera.
  const GVec3<float> eye(3, -4, 2), at(1, 1, -1);
  GMat3x4<float> any = GMat3x4<float>::Identity();
  CScnObj::ComputeBillboard(at, TQuat::Identity(), ViewOf(eye, AxisAngle(1, 1, 0, 0.6f)), any, false);
  ExpectNear(any.Column(1), Normalized(eye - at), "Y on the camera");
  EXPECT_NEAR(Det(any), 1.0f, 1e-5f);
}

TEST(GfxBillboard, AxialFacingTurnsAboutTheZColumn) {
  const GMat3x4<float> view = ViewOf({0, 10, 0}, AxisAngle(1, 0, 0, -1.5707963f));
  GMat3x4<float> m = GMat3x4<float>::Identity();
  CScnObj::ComputeBillboard({0, 0, 0}, TQuat::Identity(), view, m, true);
  ExpectNear(m.Column(2), GVec3<float>(0, 0, 1), "Z kept");
  ExpectNear(m.Column(0), GVec3<float>(-1, 0, 0), "X");
  ExpectNear(m.Column(1), GVec3<float>(0, -1, 0), "Y");
  // Above the object the camera only tilts: the turn about z is the same.
  GMat3x4<float> high = GMat3x4<float>::Identity();
  CScnObj::ComputeBillboard({0, 0, 0}, TQuat::Identity(), ViewOf({0, 10, 5}, TQuat::Identity()), high, true);
  ExpectNear(high.Column(0), GVec3<float>(-1, 0, 0), "X from above");
}

TEST(GfxBillboard, WithoutADirectionTheMatrixIsLeftAsItWas) {
  GMat3x4<float> start = GMat3x4<float>::FromRotationTranslation(gfx::MatrixFromQuat(AxisAngle(1, 0, 0, 0.3f)), {1, 2, 3});
  struct Case {
    const char* what;
    GVec3<float> eye, position;
    bool axial;
  } cases[] = {
      {"camera on the object", {1, 2, 3}, {1, 2, 3}, false},
      {"camera on the object, axial", {1, 2, 3}, {1, 2, 3}, true},
      {"camera to the side along its right axis", {0, 0, 0}, {-5, 0, 0}, false},
  };
  for (const Case& c : cases) {
    GMat3x4<float> m = start;
    CScnObj::ComputeBillboard(c.position, TQuat::Identity(), ViewOf(c.eye, TQuat::Identity()), m, c.axial);
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(m.m[i], start.m[i]) << c.what;
  }
  // Axial with the camera straight along the locked axis.
  GMat3x4<float> m = GMat3x4<float>::Identity();
  CScnObj::ComputeBillboard({0, 0, 0}, TQuat::Identity(), ViewOf({0, 0, 10}, TQuat::Identity()), m, true);
  ExpectNear(m.Column(0), GVec3<float>(1, 0, 0), "axial along z");
}

TEST_F(GfxBounds, TheRenderMatrixFollowsTheWorldAndFacesTheCamera) {
  AddBoxed({-1, -1, -1}, {1, 1, 1});
  const GMat3x4<float> view = ViewOf({0, 0, 10}, TQuat::Identity());
  // At the origin there is no object matrix to refresh.
  Obj().UpdateBounds(1);
  Obj().RefreshRenderMatrix(view);
  EXPECT_EQ(Obj().GetRenderMatrix().Translation(), GVec3<float>());
  Obj().SetLocalPosition(GVec3<float>(0, 0, 4));
  Obj().UpdateBounds(1);
  Obj().RefreshRenderMatrix(view);
  ExpectNear(Obj().GetRenderMatrix().Translation(), GVec3<float>(0, 0, 4), "moved");
  ExpectNear(Obj().GetRenderMatrix().Column(1), GVec3<float>(0, 1, 0), "not facing");
  Obj().SetFlags(Obj().GetFlags() | gfx::kFlagAlign2Camera);
  Obj().RefreshRenderMatrix(view);
  ExpectNear(Obj().GetRenderMatrix().Column(1), GVec3<float>(0, 0, 1), "facing");
}

}  // namespace
}  // namespace qoz::test
