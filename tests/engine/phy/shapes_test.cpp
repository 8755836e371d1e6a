// The shape classes: derived values, bounds, mass properties, ray casts and particle projection per
// kind, the sphere's own triangle tests, mesh shapes over a small mesh, and drawing.
#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <vector>

#include "engine/phy/ContactCheck.h"
#include "engine/phy/RecordingDrawer.h"
#include "engine/phy/SquareMesh.h"
#include "phy/CMaterialManager.h"
#include "phy/GenPairTable.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/BoxRegions.h"
#include "phy/col/ShapeRayCasts.h"

namespace qoz::phy {
namespace {

using col::TContactManifold;
using col::TContactWitness;
using col::TProjectionData;
using col::TRayCollisionData;
using test::Frame;
using test::Near;
using test::V3;

GMat3x4<float> At(V3 t) { return test::Translated(t); }

TShapeSphere Sphere(float r) {
  TShapeSphere s;
  s.mRadius = r;
  s.mRadiusSq = r * r;
  s.UpdateDerived();
  return s;
}
TShapeCapsule Capsule(float r, float length) {
  TShapeCapsule c;
  c.mRadius = r;
  c.mRadiusSq = r * r;
  c.mLength = length;
  c.UpdateDerived();
  return c;
}
TShapePlane Plane(float offset, bool oneSided) {
  TShapePlane p;
  p.mOffset = offset;
  p.mOneSided = oneSided;
  p.UpdateDerived();
  return p;
}

TEST(Shapes, DerivedValuesVolumesAndInertia) {
  const TShapeBox box(V3(1, 2, 3));
  EXPECT_EQ(box.GetKind(), u32(kShapeBox));
  EXPECT_FLOAT_EQ(box.mBoundingRadius, std::sqrt(14.0f));
  EXPECT_FLOAT_EQ(box.mInnerRadius, 1.0f);
  EXPECT_FLOAT_EQ(box.GetVolume(), 48.0f);
  GMat3x3<float> inertia;
  box.ComputeInertia(inertia, 6.0f);
  // A solid box of sides 2, 4, 6: m (b^2 + c^2) / 12.
  EXPECT_FLOAT_EQ(inertia(0, 0), 6.0f / 12 * (16 + 36));
  EXPECT_FLOAT_EQ(inertia(1, 1), 6.0f / 12 * (4 + 36));
  EXPECT_FLOAT_EQ(inertia(2, 2), 6.0f / 12 * (4 + 16));
  EXPECT_EQ(inertia(0, 1), 0.0f);

  const TShapeSphere sphere = Sphere(2);
  EXPECT_EQ(sphere.mBoundingRadius, 2.0f);
  EXPECT_EQ(sphere.mInnerRadius, 2.0f);
  EXPECT_NEAR(sphere.GetVolume(), 4.0f / 3.0f * 3.14159265f * 8, 1e-4f);
  sphere.ComputeInertia(inertia, 5);
  EXPECT_FLOAT_EQ(inertia(1, 1), 0.4f * 5 * 4);

  const TShapeCapsule capsule = Capsule(0.5f, 2);
  EXPECT_EQ(capsule.mBoundingRadius, 1.5f);
  EXPECT_EQ(capsule.mInnerRadius, 0.5f);
  EXPECT_NEAR(capsule.GetVolume(), 0.25f * 3.14159265f * (2 + 4.0f / 3 * 0.5f), 1e-5f);
  capsule.ComputeInertia(inertia, 1);
  // Solid: the cylinder holds 3/4 of the mass by volume, the two hemispheres 1/4.
  EXPECT_FLOAT_EQ(inertia(0, 0), 0.75f * (0.75f + 4) / 12 + 0.25f * (0.1f + 1 + 0.375f));
  EXPECT_FLOAT_EQ(inertia(2, 2), inertia(0, 0));
  EXPECT_FLOAT_EQ(inertia(1, 1), 0.75f * 0.125f + 0.25f * 0.1f);

  const TShapePlane plane = Plane(0, true);
  EXPECT_EQ(plane.mBoundingRadius, 1000.0f);
  EXPECT_EQ(plane.GetVolume(), 0.0f);
  plane.ComputeInertia(inertia, 50);
  EXPECT_TRUE(inertia == GMat3x3<float>::Identity());
  for (const IShape* s : {static_cast<const IShape*>(&box), static_cast<const IShape*>(&sphere),
                          static_cast<const IShape*>(&capsule), static_cast<const IShape*>(&plane)})
    EXPECT_EQ(s->IsPrimitive(), 1u);
}

TEST(Shapes, Bounds) {
  V3 lo, hi;
  // A capsule along world x (its y axis turned onto x) reaches r + L/2 along it.
  const TShapeCapsule capsule = Capsule(0.5f, 2);
  capsule.ComputeBounds(Frame(V3(0, -1, 0), V3(1, 0, 0), V3(0, 0, 1), V3(1, 2, 3)), lo, hi);
  EXPECT_TRUE(Near(lo, V3(-0.5f, 1.5f, 2.5f)));
  EXPECT_TRUE(Near(hi, V3(2.5f, 2.5f, 3.5f)));

  const TShapeBox box(V3(1, 2, 3));
  const float c = std::sqrt(0.5f);
  box.ComputeBounds(Frame(V3(c, c, 0), V3(-c, c, 0), V3(0, 0, 1), V3()), lo, hi);
  EXPECT_TRUE(Near(hi, V3(3 * c, 3 * c, 3)));

  const struct {
    const char* what;
    bool oneSided;
    V3 normal;
    V3 lo, hi;
  } planes[] = {
      {"one-sided, up", true, V3(0, 0, 1), V3(-1000, -1000, -1999), V3(1000, 1000, 1)},
      {"two-sided, up", false, V3(0, 0, 1), V3(-1000, -1000, -1), V3(1000, 1000, 1)},
      {"two-sided, along x", false, V3(1, 0, 0), V3(-1, -1000, -1000), V3(1, 1000, 1000)},
      {"tilted", true, V3(0, c, c), V3(-1000, -1000, -1000), V3(1000, 1000, 1000)},
  };
  for (const auto& p : planes) {
    const TShapePlane plane = Plane(0, p.oneSided);
    // Any frame whose column 2 is the normal.
    const V3 x = std::fabs(p.normal.x) > 0.5f ? V3(0, 1, 0) : V3(1, 0, 0);
    plane.ComputeBounds(Frame(x, Cross(p.normal, x), p.normal, V3()), lo, hi);
    EXPECT_TRUE(Near(lo, p.lo)) << p.what;
    EXPECT_TRUE(Near(hi, p.hi)) << p.what;
  }
}

struct TRay {
  V3 origin, direction;
  float maxDistance = 10, thickness = 0;
};

TEST(Shapes, RayCastsPerKind) {
  col::InitBoxRegionTable();
  const TShapeSphere sphere = Sphere(1);
  const TShapeCapsule capsule = Capsule(0.5f, 2);
  const TShapeBox box(V3(1, 2, 3));
  const TShapePlane oneSided = Plane(-1, true);  // z = 1
  const TShapePlane twoSided = Plane(-1, false);
  // The box turned a quarter about z: its x slab faces world y.
  const GMat3x4<float> turned = Frame(V3(0, 1, 0), V3(-1, 0, 0), V3(0, 0, 1), V3(0, 0, 0));
  const struct {
    const char* what;
    const IShape* shape;
    GMat3x4<float> frame;
    TRay ray;
    bool hit;
    float t;
    V3 normal;
  } cases[] = {
      {"sphere from outside", &sphere, At(V3(5, 0, 0)), {V3(), V3(1, 0, 0)}, true, 4, V3(-1, 0, 0)},
      {"sphere from inside", &sphere, At(V3(0.5f, 0, 0)), {V3(), V3(1, 0, 0)}, true, 0, V3(-1, 0, 0)},
      {"sphere beyond the reach", &sphere, At(V3(5, 0, 0)), {V3(), V3(1, 0, 0), 3.9f}, false, 0, {}},
      {"sphere widened",
       &sphere,
       At(V3(5, 1.5f, 0)),
       {V3(), V3(1, 0, 0), 10, 0.6f},
       true,
       5 - std::sqrt(2.56f - 2.25f),
       Normalized(V3(-std::sqrt(2.56f - 2.25f), -1.5f, 0))},
      {"capsule side", &capsule, At(V3(3, 0, 0)), {V3(0, 0.5f, 0), V3(1, 0, 0)}, true, 2.5f, V3(-1, 0, 0)},
      {"capsule widened", &capsule, At(V3(3, 0, 0)), {V3(0, 0.5f, 0), V3(1, 0, 0), 10, 0.5f}, true, 2, V3(-1, 0, 0)},
      {"capsule from inside", &capsule, At(V3()), {V3(0.1f, 0.5f, 0), V3(1, 0, 0)}, true, 0, V3(1, 0, 0)},
      {"capsule cap", &capsule, At(V3(0, 3, 0)), {V3(), V3(0, 1, 0)}, true, 1.5f, V3(0, -1, 0)},
      {"box -x face", &box, At(V3(5, 0, 0)), {V3(), V3(1, 0, 0)}, true, 4, V3(-1, 0, 0)},
      {"box +x face", &box, At(V3(-5, 0, 0)), {V3(), V3(-1, 0, 0)}, true, 4, V3(1, 0, 0)},
      {"box -z face", &box, At(V3(0, 0, 5)), {V3(), V3(0, 0, 1)}, true, 2, V3(0, 0, -1)},
      {"box +z face", &box, At(V3(0, 0, -5)), {V3(), V3(0, 0, -1)}, true, 2, V3(0, 0, 1)},
      {"turned box, its +x face", &box, turned, {V3(0, 5, 0), V3(0, -1, 0)}, true, 4, V3(0, 1, 0)},
      {"box from inside: the exit face", &box, At(V3()), {V3(0.5f, 0, 0), V3(1, 0, 0)}, true, 0, V3(1, 0, 0)},
      {"box from inside backwards", &box, At(V3()), {V3(0, 0, 1), V3(0, 0, -1)}, true, 0, V3(0, 0, -1)},
      {"box parallel outside the slab", &box, At(V3(5, 0, 0)), {V3(0, 2.5f, 0), V3(1, 0, 0)}, false, 0, {}},
      {"box parallel inside the slab", &box, At(V3(5, 0, 0)), {V3(0, 1.5f, 0), V3(1, 0, 0)}, true, 4, V3(-1, 0, 0)},
      {"box widened", &box, At(V3(5, 0, 0)), {V3(0, 2.5f, 0), V3(1, 0, 0), 10, 1}, true, 3, V3(-1, 0, 0)},
      {"box behind the ray", &box, At(V3(-5, 0, 0)), {V3(), V3(1, 0, 0)}, false, 0, {}},
      {"plane from above", &oneSided, At(V3(9, 9, 9)), {V3(0, 0, 3), V3(0, 0, -1)}, true, 2, V3(0, 0, 1)},
      {"one-sided plane from below: inside", &oneSided, At(V3()), {V3(0, 0, -3), V3(0, 0, 1)}, true, 0, V3(0, 0, 1)},
      {"two-sided plane from below", &twoSided, At(V3()), {V3(0, 0, -3), V3(0, 0, 1)}, true, 4, V3(0, 0, -1)},
      {"plane, thick", &twoSided, At(V3()), {V3(0, 0, 3), V3(0, 0, -1), 10, 0.5f}, true, 1.5f, V3(0, 0, 1)},
      {"plane, along it", &twoSided, At(V3()), {V3(0, 0, 3), V3(1, 0, 0.01f)}, false, 0, {}},
      {"plane, along it on the surface", &twoSided, At(V3()), {V3(0, 0, 1.0005f), V3(1, 0, 0)}, true, 0, V3(0, 0, 1)},
      {"plane, going away", &twoSided, At(V3()), {V3(0, 0, 3), V3(0, 0, 1)}, false, 0, {}},
  };
  for (const auto& c : cases) {
    TRayCollisionData out;
    ASSERT_EQ(c.shape->RayCast(c.frame, c.ray.origin, c.ray.direction, c.ray.maxDistance, c.ray.thickness, out), c.hit)
        << c.what;
    EXPECT_EQ(out.mHitCount, c.hit ? 1u : 0u) << c.what;
    if (!c.hit) continue;
    EXPECT_NEAR(out.mDistance, c.t, 1e-4f) << c.what;
    EXPECT_TRUE(Near(out.mNormal, c.normal, 1e-4f)) << c.what;
    EXPECT_EQ(out.mTriangle, -1) << c.what;
  }

  // One record over two shapes: the nearer hit and its normal, both counted, in either order.
  for (bool nearFirst : {true, false}) {
    TRayCollisionData out;
    const auto cast = [&](const GMat3x4<float>& f) { box.RayCast(f, V3(), V3(1, 0, 0), 20, 0, out); };
    cast(nearFirst ? At(V3(5, 0, 0)) : Frame(V3(0, 1, 0), V3(-1, 0, 0), V3(0, 0, 1), V3(10, 0, 0)));
    cast(nearFirst ? Frame(V3(0, 1, 0), V3(-1, 0, 0), V3(0, 0, 1), V3(10, 0, 0)) : At(V3(5, 0, 0)));
    EXPECT_EQ(out.mHitCount, 2u);
    EXPECT_EQ(out.mDistance, 4.0f);
    EXPECT_TRUE(Near(out.mNormal, V3(-1, 0, 0)));
  }
}

TEST(Shapes, ProjectPointsPerKind) {
  col::InitBoxRegionTable();
  const TShapeSphere sphere = Sphere(1);
  const TShapeCapsule capsule = Capsule(0.5f, 2);
  const TShapeBox box(V3(1, 1, 1));
  const TShapePlane oneSided = Plane(0, true);
  const TShapePlane twoSided = Plane(0, false);
  const struct {
    const char* what;
    const IShape* shape;
    V3 point;
    float radius;
    bool pushed;
    V3 correction;
  } cases[] = {
      {"sphere", &sphere, V3(0, 0, 1), 0.5f, true, V3(0, 0, 0.5f)},
      {"sphere, just clear", &sphere, V3(0, 0, 1.5f), 0.5f, false, {}},
      {"sphere, at the centre", &sphere, V3(), 0.5f, true, V3(0, 0, 1.5f)},
      {"capsule side", &capsule, V3(0.5f, 0.3f, 0), 0.25f, true, V3(0.25f, 0, 0)},
      {"capsule, exactly at its surface", &capsule, V3(0.75f, 0.3f, 0), 0.25f, false, {}},
      {"capsule end", &capsule, V3(0, 1.5f, 0), 0.25f, true, V3(0, 0.25f, 0)},
      {"capsule, on the axis", &capsule, V3(0, 0.2f, 0), 0.25f, true, V3(0, 0, -0.75f)},
      {"capsule, at an end centre", &capsule, V3(0, -1, 0), 0.25f, true, V3(0, -0.75f, 0)},
      {"box face", &box, V3(0, 0, 1.2f), 0.5f, true, V3(0, 0, 0.3f)},
      {"box, inside", &box, V3(0.8f, 0, 0), 0.1f, true, V3(0.3f, 0, 0)},
      {"one-sided plane, behind", &oneSided, V3(0, 0, -2), 0.5f, true, V3(0, 0, 2.5f)},
      {"one-sided plane, clear", &oneSided, V3(0, 0, 0.6f), 0.5f, false, {}},
      {"two-sided plane, behind", &twoSided, V3(0, 0, -0.2f), 0.5f, true, V3(0, 0, -0.3f)},
      {"two-sided plane, in front", &twoSided, V3(0, 0, 0.2f), 0.5f, true, V3(0, 0, 0.3f)},
      {"two-sided plane, far behind", &twoSided, V3(0, 0, -2), 0.5f, false, {}},
  };
  for (const auto& c : cases) {
    TProjectionData out;
    EXPECT_EQ(c.shape->ProjectPoints(At(V3()), 1, &c.point, true, &c.radius, &out), c.pushed) << c.what;
    EXPECT_EQ(out.mCount, c.pushed ? 1u : 0u) << c.what;
    EXPECT_TRUE(Near(out.mDisplacement, c.correction, 1e-4f)) << c.what;
  }

  // Radii per point; corrections accumulate over shapes.
  const V3 points[2] = {V3(0, 0, 0.5f), V3(0, 0, 5)};
  const float radii[2] = {0.1f, 0.2f};
  TProjectionData out[2];
  EXPECT_TRUE(sphere.ProjectPoints(At(V3()), 2, points, false, radii, out));
  EXPECT_FALSE(oneSided.ProjectPoints(At(V3()), 2, points, false, radii, out));
  EXPECT_EQ(out[0].mCount, 1u);
  EXPECT_TRUE(Near(out[0].mDisplacement, V3(0, 0, 0.6f), 1e-4f));
  EXPECT_EQ(out[1].mCount, 0u);
}

TEST(Shapes, DrawingPassesColoursByFlag) {
  const GVec4<float> red(1, 0, 0, 1), none;
  test::RecordingDrawer d;
  const TShapeSphere sphere = Sphere(1);
  const TShapeCapsule capsule = Capsule(0.5f, 2);
  const TShapeBox box(V3(1, 2, 3));
  const TShapePlane plane = Plane(0, false);
  const GMat3x4<float> frame = At(V3(1, 2, 3));
  sphere.DebugDraw(&d, frame, kShapeDrawEdges, red);
  capsule.DebugDraw(&d, frame, kShapeDrawFilled, red);
  box.DebugDraw(&d, frame, kShapeDrawEdges | kShapeDrawFilled, red);
  plane.DebugDraw(&d, frame, 0, red);
  ASSERT_EQ(d.calls.size(), 4u);
  EXPECT_EQ(d.calls[0].op, "sphere");
  EXPECT_TRUE(Near(d.calls[0].a, V3(1, 2, 3)));
  EXPECT_EQ(d.calls[0].colour, red);
  EXPECT_EQ(d.calls[0].colour2, none);
  // The drawer's capsule runs along its frame's first column: the shape's second.
  EXPECT_EQ(d.calls[1].op, "capsule");
  EXPECT_TRUE(Near(d.calls[1].frame.Column(0), V3(0, 1, 0)));
  EXPECT_EQ(d.calls[1].length, 2.0f);
  EXPECT_EQ(d.calls[1].colour, none);
  EXPECT_EQ(d.calls[1].colour2, red);
  EXPECT_EQ(d.calls[2].op, "obox");
  EXPECT_TRUE(Near(d.calls[2].a, V3(1, 2, 3)));
  EXPECT_EQ(d.calls[2].colour, red);
  EXPECT_EQ(d.calls[2].colour2, red);
  EXPECT_EQ(d.calls[3].op, "quad");
  EXPECT_TRUE(Near(d.calls[3].corners[0], V3(21, 22, 3)));
  EXPECT_TRUE(Near(d.calls[3].corners[2], V3(-19, -18, 3)));

  // A geometry's own flags (bit 0 filled, bit 1 outline) reach the shapes swapped.
  EXPECT_EQ(ShapeDrawFlagsOfGeom(kGeomDrawFilled), u32(kShapeDrawFilled));
  EXPECT_EQ(ShapeDrawFlagsOfGeom(kGeomDrawOutline), u32(kShapeDrawEdges));
  EXPECT_EQ(ShapeDrawFlagsOfGeom(3), u32(kShapeDrawEdges | kShapeDrawFilled));
  EXPECT_EQ(ShapeDrawFlagsOfGeom(0), 0u);
}

// Shapes against the square mesh of the descriptor suite.
struct MeshShapes : ::testing::Test {
  void SetUp() override {
    InitGenPairTable();
    col::InitBoxRegionTable();
    ASSERT_TRUE(mMesh.Load(mFile.Root(), &mMaterials));
    for (TShapeTriMesh* s : {static_cast<TShapeTriMesh*>(&mFull), static_cast<TShapeTriMesh*>(&mGround),
                             static_cast<TShapeTriMesh*>(&mConvex)}) {
      s->mMesh = &mMesh;
      s->UpdateDerived();
    }
  }

  CMaterialManager mMaterials;
  meshtest::TSquare mSquare;
  meshtest::TLoaded mFile{mSquare.Build()};
  CTriMesh_Descriptor mMesh;
  TShapeFullTriMesh mFull;
  TShapeGroundTriMesh mGround;
  TShapeConvexTriMesh mConvex;
};

TEST_F(MeshShapes, SphereTrianglesWitnessesAndContacts) {
  const TShapeSphere sphere = Sphere(0.5f);
  const struct {
    const char* what;
    V3 centre;
    u32 triangle;
    bool hit;
    u32 feature;
    V3 onB;
  } cases[] = {
      {"face", V3(0.75f, 0.25f, 0.3f), 0, true, col::FaceFeatureId(0), V3(0.75f, 0.25f, 0)},
      {"edge 0 of triangle 0", V3(0.5f, -0.2f, 0.2f), 0, true, col::EdgeFeatureId(0, 0), V3(0.5f, 0, 0)},
      {"vertex 1", V3(1.2f, -0.2f, 0.1f), 0, true, col::VertexFeatureId(1), V3(1, 0, 0)},
      {"exactly touching the face", V3(0.75f, 0.25f, 0.5f), 0, false, 0, {}},
      {"too far from the plane", V3(0.75f, 0.25f, 0.7f), 0, false, 0, {}},
      {"near the plane but beside the triangle", V3(3, 3, 0.1f), 0, false, 0, {}},
  };
  for (const auto& c : cases) {
    TContactWitness w;
    ASSERT_EQ(sphere.TestTriangle(At(c.centre), &mMesh, c.triangle, w), c.hit) << c.what;
    if (!c.hit) continue;
    EXPECT_EQ(w.mResult, u32(TContactWitness::kRoundShape)) << c.what;
    EXPECT_EQ(w.mShapeFeature, 0xFFFFu) << c.what;
    EXPECT_EQ(w.mTriangleFeature, c.feature) << c.what;
    TContactManifold m;
    sphere.CollideTriangle(At(c.centre), &mMesh, w, &m, nullptr);
    ASSERT_EQ(m.mCount, 1u) << c.what;
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, c.onB)) << c.what;
    EXPECT_NEAR(m.mPoints[0].mDepth, 0.5f - Length(c.centre - c.onB), 1e-5f) << c.what;
  }

  // A full manifold takes no more contacts.
  TContactWitness w;
  ASSERT_TRUE(sphere.TestTriangle(At(V3(0.75f, 0.25f, 0.3f)), &mMesh, 0, w));
  TContactManifold m;
  for (u32 i = 0; i < 40; ++i) sphere.CollideTriangle(At(V3(0.75f, 0.25f, 0.3f)), &mMesh, w, &m, nullptr);
  EXPECT_EQ(m.mCount, TContactManifold::kMaxContacts);
  m.RecomputeAvg();
  EXPECT_TRUE(test::ContactsConsistent(m));
}

TEST_F(MeshShapes, PrimitivesOverlapTheMeshThroughItsTree) {
  const TShapeSphere sphere = Sphere(0.5f);
  const TShapeCapsule capsule = Capsule(0.25f, 2);
  const TShapeBox box(V3(0.5f, 0.5f, 0.5f));
  // The full mesh lifted by 2 and turned a quarter about z; the ground as stored.
  const GMat3x4<float> meshFrame = Frame(V3(0, 1, 0), V3(-1, 0, 0), V3(0, 0, 1), V3(0, 0, 2));
  const struct {
    const char* what;
    const IShape* shape;
    GMat3x4<float> local;  // in the mesh's frame
    bool overlap;
  } cases[] = {
      {"sphere on the face", &sphere, At(V3(0.5f, 0.5f, 0.3f)), true},
      // Touching counts against triangles: here a corner, from the side.
      {"sphere exactly touching", &sphere, At(V3(1.5f, 0, 0)), true},
      {"sphere above", &sphere, At(V3(0.5f, 0.5f, 0.6f)), false},
      {"sphere beside", &sphere, At(V3(3, 0.5f, 0)), false},
      {"capsule through the face", &capsule, Frame(V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0), V3(0.3f, 0.6f, 0)), true},
      {"capsule lying above", &capsule, Frame(V3(0, 1, 0), V3(1, 0, 0), V3(0, 0, -1), V3(0.5f, 0.5f, 0.3f)), false},
      {"box on the face", &box, At(V3(0.2f, 0.2f, 0.4f)), true},
      {"box above", &box, At(V3(0.2f, 0.2f, 0.6f)), false},
  };
  for (const auto& c : cases) {
    GMat3x4<float> world;
    gla::Mul_Mat3x4_Mat3x4(world, meshFrame, c.local, false);
    EXPECT_EQ(GenOverlapShapes(c.shape, world, &mFull, meshFrame, nullptr), c.overlap) << c.what;
    EXPECT_EQ(GenOverlapShapes(&mFull, meshFrame, c.shape, world, nullptr), c.overlap) << c.what;
    EXPECT_EQ(GenOverlapShapes(c.shape, c.local, &mGround, At(V3(7, 7, 7)), nullptr), c.overlap) << c.what;
    EXPECT_EQ(c.shape->CollideGroundMesh(c.local, &mGround, nullptr, 0, nullptr, nullptr), c.overlap) << c.what;
    const u16 both[2] = {0, 1};
    EXPECT_EQ(c.shape->CollideGroundMesh(c.local, &mGround, both, 2, nullptr, nullptr), c.overlap) << c.what;
    // Contacts where the shapes reach into the triangles; touching exactly makes none.
    const bool touches = c.overlap && std::string(c.what) != "sphere exactly touching";
    TContactManifold m;
    EXPECT_EQ(GenContactShapes(c.shape, c.local, &mGround, At(V3()), &m, nullptr), touches) << c.what;
    EXPECT_EQ(GenContactShapes(c.shape, world, &mFull, meshFrame, &m, nullptr), touches) << c.what;
  }
  // An empty list touches nothing.
  const u16 none[1] = {0};
  EXPECT_FALSE(sphere.CollideGroundMesh(At(V3(0.5f, 0.5f, 0.3f)), &mGround, none, 0, nullptr, nullptr));
}

TEST_F(MeshShapes, ValuesRaysAndDrawing) {
  V3 lo, hi, centre;
  float radius = 0;
  mGround.ComputeBounds(At(V3(5, 5, 5)), lo, hi);
  EXPECT_TRUE(Near(lo, mMesh.mMin));
  EXPECT_TRUE(Near(hi, mMesh.mMax));
  mFull.ComputeBounds(At(V3(5, 5, 5)), lo, hi);
  EXPECT_TRUE(Near(lo, mMesh.mMin + V3(5, 5, 5)));
  EXPECT_EQ(mFull.GetBoundingSphere(At(V3(5, 5, 5)), centre, radius), 0.75f);
  EXPECT_TRUE(Near(centre, V3(5.5f, 5.5f, 5)));
  EXPECT_EQ(mGround.mBoundingRadius, 0.5f * Length(mMesh.mMax - mMesh.mMin));
  for (const IShape* s :
       {static_cast<const IShape*>(&mFull), static_cast<const IShape*>(&mGround), static_cast<const IShape*>(&mConvex)})
    EXPECT_EQ(s->IsPrimitive(), 0u);
  GMat3x3<float> inertia;
  mFull.ComputeInertia(inertia, 9);
  EXPECT_TRUE(inertia == GMat3x3<float>::Identity());
  // The square is not closed: no volume to divide by, so the unit-mass tensor is scaled by the mass.
  mConvex.ComputeInertia(inertia, 2);
  EXPECT_EQ(inertia(1, 1), 4.0f);

  // One record gathers over several shapes: a mesh hit is kept only when nearer, a miss changes
  // nothing (a shot must not hit the wall behind its target).
  TRayCollisionData out;
  ASSERT_TRUE(mFull.RayCast(At(V3(0, 0, 2)), V3(0.75f, 0.25f, 5), V3(0, 0, -1), 10, 0, out));
  EXPECT_EQ(out.mHitCount, 1u);
  EXPECT_FLOAT_EQ(out.mDistance, 3.0f);
  EXPECT_EQ(out.mTriangle, 0);
  EXPECT_TRUE(Near(out.mNormal, V3(0, 0, 1)));
  TRayCollisionData nearer;
  nearer.AddHit(1.0f, V3(1, 0, 0), true);
  ASSERT_TRUE(mFull.RayCast(At(V3(0, 0, 2)), V3(0.75f, 0.25f, 5), V3(0, 0, -1), 10, 0, nearer));
  EXPECT_EQ(nearer.mHitCount, 2u);
  EXPECT_FLOAT_EQ(nearer.mDistance, 1.0f);
  EXPECT_EQ(nearer.mTriangle, -1);
  EXPECT_TRUE(Near(nearer.mNormal, V3(1, 0, 0)));
  TRayCollisionData farther;
  farther.AddHit(8.0f, V3(1, 0, 0), true);
  ASSERT_TRUE(mGround.RayCast(At(V3(0, 0, 2)), V3(0.75f, 0.25f, 1), V3(0, 0, -1), 10, 0.25f, farther));
  EXPECT_EQ(farther.mHitCount, 2u);
  EXPECT_FLOAT_EQ(farther.mDistance, 0.75f);
  EXPECT_GE(farther.mTriangle, 0);
  const TRayCollisionData before = farther;
  EXPECT_FALSE(mGround.RayCast(At(V3()), V3(5, 5, 1), V3(0, 0, -1), 10, 0, farther));
  EXPECT_EQ(farther.mHitCount, before.mHitCount);
  EXPECT_EQ(farther.mDistance, before.mDistance);
  EXPECT_EQ(farther.mTriangle, before.mTriangle);

  // Outline edges as one line batch: the four borders and the flagged diagonal, once each.
  test::RecordingDrawer d;
  const GVec4<float> colour(1, 0.5f, 0, 1);
  mFull.DebugDraw(&d, At(V3(0, 0, 2)), kShapeDrawEdges, colour);
  ASSERT_EQ(d.Count("batch"), 1u);
  const auto& batch = d.calls[0];
  EXPECT_EQ(batch.kind, u32(col::kDebugLines));
  ASSERT_EQ(batch.vertices.size(), 10u);
  EXPECT_EQ(batch.vertices[0].mPosition[2], 2.0f);
  EXPECT_EQ(batch.vertices[0].mColour[0], 255);
  EXPECT_EQ(batch.vertices[0].mColour[1], 127);
  EXPECT_EQ(mFull.mEdgeCountOutline, 5);
  // Filled: one triangle each, the outline colour halved.
  d.calls.clear();
  mGround.DebugDraw(&d, At(V3()), kShapeDrawEdges | kShapeDrawFilled, colour);
  EXPECT_EQ(d.Count("triangle"), 2u);
  EXPECT_EQ(d.Count("batch"), 0u);
  EXPECT_EQ(d.calls[0].colour, GVec4<float>(0.5f, 0.25f, 0, 0.5f));
  // Normals and neighbour links.
  d.calls.clear();
  mGround.DebugDraw(&d, At(V3()), kShapeDrawNormals, colour);
  EXPECT_EQ(d.Count("line"), 4u);
}

}  // namespace
}  // namespace qoz::phy
