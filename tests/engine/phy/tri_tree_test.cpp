#include "phy/col/TriTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/ThickRayVsTriangle.h"
#include "support/CTriangleListTree.h"

namespace qoz::phy::col {
namespace {

using test::CTriangleListTree;
using test::Near;
using test::NodeInfo;
using test::V3;
using Tree = CTriangleListTree;
using Node = Tree::Node;

constexpr float kBase = -10.0f;
constexpr float kStep = 0.25f;
// Bounds quantised outward with a step to spare, as a builder leaves them: the walk compares
// bounds and ray intervals exactly, so a face lying on a bound must not depend on rounding.
u16 Q(float v) { return static_cast<u16>(std::lround((v - kBase) / kStep)); }
u16 QLo(float v) { return static_cast<u16>(std::floor((v - kBase) / kStep) - 1); }
u16 QHi(float v) { return static_cast<u16>(std::ceil((v - kBase) / kStep) + 1); }
constexpr float kVolMargin = 0.01f;

void AddFace(Tree& t, V3 a, V3 b, V3 c) {
  for (const V3& v : {a, b, c}) {
    t.mIndices.push_back(static_cast<u32>(t.mVertices.size()));
    t.mVertices.push_back(v);
  }
}

// Bounds of every vertex on the nine axes, one quantisation for all of them.
void Finish(Tree& t, std::vector<u16> faces) {
  t.mVol.SetEmpty();
  for (const V3& v : t.mVertices) {
    float p[kNumBoundAxes];
    ProjectOnBoundAxes(v, p);
    for (u32 a = 0; a < kNumBoundAxes; ++a) t.mVol.Extend(a, p[a] - kVolMargin, p[a] + kVolMargin);
  }
  for (auto& e : t.mExp) e = {kBase, kStep};
  for (u16 f : faces) t.mFaceStore.push_back(f);
  t.mNumFaces = t.GetNumFaces();
  t.Publish();
}

// A split node on x holding a face that crosses its split (face 2, raised to z = 1), a leaf on the
// left (faces 0 and 1) and, on the right, a narrowing node on y in front of a leaf (faces 3 and 4).
// Every face looks up (+z).
void BuildSmallTree(Tree& t) {
  AddFace(t, {0, 0, 0}, {2, 0, 0}, {0, 4, 0});
  AddFace(t, {2, 0, 0}, {4, 0, 0}, {2, 4, 0});
  AddFace(t, {3, 0, 1}, {9, 0, 1}, {9, 4, 1});
  AddFace(t, {6, 0, 0}, {8, 0, 0}, {6, 2, 0});
  AddFace(t, {8, 0, 0}, {10, 0, 0}, {8, 2, 0});
  t.mNodeStore.push_back({NodeInfo(Tree::kSplit, 0), QLo(0), QHi(10), 0, 1, 1, QLo(6), QHi(4)});
  t.mNodeStore.push_back({NodeInfo(Tree::kLeaf, 0), QLo(0), QHi(4), 1, 3, 0, 0, 0});
  t.mNodeStore.push_back({NodeInfo(Tree::kNarrow, 1), QLo(0), QHi(2), 3, 3, 3, 0, 0});
  t.mNodeStore.push_back({NodeInfo(Tree::kLeaf, 2), QLo(0), QHi(0), 3, 5, 0, 0, 0});
  t.mNumLevels = 3;
  Finish(t, {2, 0, 1, 3, 4});
}

Ray3f Ray(V3 o, V3 d, float tMax, float tMin = 0.0f) {
  Ray3f r;
  r.mOrigin = o;
  r.mDirection = d;
  r.mTMin = tMin;
  r.mTMax = tMax;
  return r;
}

ThickRay3f Thick(V3 o, V3 d, float tMax, float radius) {
  ThickRay3f r;
  r.mOrigin = o;
  r.mDirection = d;
  r.mTMax = tMax;
  r.mRadius = radius;
  return r;
}

FixedVol<float> SphereVol(V3 c, float r) {
  float p[kNumBoundAxes];
  ProjectOnBoundAxes(c, p);
  FixedVol<float> v;
  for (u32 a = 0; a < kNumBoundAxes; ++a) v.mAxis[a] = {p[a] - r, p[a] + r};
  return v;
}

class TriTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSmallTree(mTree);
    ASSERT_TRUE(mTree.Validate(mTree.mFaceStore.size()));
  }
  s32 Cast(V3 o, V3 d, float tMax, float* tOut = nullptr) {
    float tHit = -1;
    const s32 f = mTree.HitRay(Ray(o, d, tMax), -1, tHit);
    if (tOut) *tOut = tHit;
    return f;
  }
  std::vector<u16> Vol(const FixedVol<float>& v) {
    dtl::vector<u16> out;
    mTree.HitVol(v, &out);
    return std::vector<u16>(out.begin(), out.end());
  }
  Tree mTree;
};

TEST_F(TriTreeTest, RayFindsTheNearestFrontFace) {
  float t;
  EXPECT_EQ(Cast({1, 1, 5}, {0, 0, -1}, 10, &t), 0);
  EXPECT_FLOAT_EQ(t, 5.0f);
  // Above the left leaf and the split node's own face: the raised face is nearer.
  EXPECT_EQ(Cast({3.8f, 0.2f, 5}, {0, 0, -1}, 10, &t), 2);
  EXPECT_FLOAT_EQ(t, 4.0f);
  EXPECT_EQ(Cast({9.5f, 0.2f, 5}, {0, 0, -1}, 10, &t), 4);
  EXPECT_FLOAT_EQ(t, 5.0f);
  // From behind nothing is hit; the same ray reversed hits.
  EXPECT_EQ(Cast({1, 1, -5}, {0, 0, 1}, 10, &t), -1);
  EXPECT_EQ(t, 10.0f);
  EXPECT_EQ(Cast({1, 1, 5}, {0, 0, -1}, 10), 0);
  // Too short, outside every face, outside the narrowing node's band on y.
  EXPECT_EQ(Cast({1, 1, 5}, {0, 0, -1}, 4.9f), -1);
  EXPECT_EQ(Cast({5, 3, 5}, {0, 0, -1}, 10), -1);
  EXPECT_EQ(Cast({6.5f, 3, 5}, {0, 0, -1}, 10), -1);
  // Slanted across the split: the nearer child is searched first, the farther one still answers.
  EXPECT_EQ(Cast({-2, 1, 3}, {1, 0, -1}, 10, &t), 0);
  EXPECT_FLOAT_EQ(t, 3.0f);
  EXPECT_EQ(Cast({12, 0.5f, 3}, {-1, 0, -1}, 10, &t), 4);
  EXPECT_FLOAT_EQ(t, 3.0f);
}

TEST_F(TriTreeTest, RayAgreesWithEveryFaceTestedInTurn) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> ux(-2, 12), uy(-2, 6), uz(-1, 2), up(2, 6);
  u32 hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const V3 o(ux(rng), uy(rng), i % 4 == 3 ? -up(rng) : up(rng));
    const V3 target(ux(rng), uy(rng), uz(rng));
    const V3 d(target.x - o.x, target.y - o.y, target.z - o.z);
    Ray3f brute = Ray(o, d, 2.0f);
    s32 expected = -1;
    for (u32 f = 0; f < mTree.GetNumFaces(); ++f) {
      const u16 face = static_cast<u16>(f);
      if (mTree.Wrapper_ClipRay(brute, &face, &face + 1) >= 0) expected = face;
    }
    float tHit;
    const s32 got = mTree.HitRay(Ray(o, d, 2.0f), -1, tHit);
    ASSERT_EQ(got, expected) << "ray " << i;
    if (got >= 0) {
      ++hits;
      EXPECT_NEAR(tHit, brute.mTMax, 1e-6f);
    }
  }
  EXPECT_GT(hits, 300u);
}

V3 Unit(V3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return V3(v.x / len, v.y / len, v.z / len);
}
V3 CrossOf(V3 a, V3 b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
float DotOf(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether d runs close to parallel to any face plane, edge strip or edge of the tree.
bool NearlyParallel(const Tree& t, V3 d) {
  for (u32 f = 0; f < t.GetNumFaces(); ++f) {
    V3 c[3];
    t.GetTriangle(f, c[0], c[1], c[2]);
    const V3 n = Unit(CrossOf(V3(c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z),
                              V3(c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z)));
    if (std::fabs(DotOf(n, d)) < 0.03f) return true;
    for (u32 k = 0; k < 3; ++k) {
      const V3 e = Unit(V3(c[(k + 1) % 3].x - c[k].x, c[(k + 1) % 3].y - c[k].y, c[(k + 1) % 3].z - c[k].z));
      if (std::fabs(DotOf(e, d)) < 0.03f || std::fabs(DotOf(Unit(CrossOf(n, e)), d)) < 0.03f) return true;
    }
  }
  return false;
}

TEST_F(TriTreeTest, ThickRayAgreesWithEveryFaceTestedInTurn) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ux(-2, 12), uy(-2, 6), uz(-1, 2), up(1, 6), ur(0.05f, 0.8f);
  u32 hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const V3 o(ux(rng), uy(rng), up(rng));
    const V3 target(ux(rng), uy(rng), uz(rng));
    const V3 to(target.x - o.x, target.y - o.y, target.z - o.z);
    const float len = std::sqrt(DotOf(to, to));
    const V3 d = Unit(to);
    // Within the parallel tolerance the sweep judges a face or edge by where it starts, and the
    // tree starts each face test where the ray enters its node: such directions may differ.
    if (NearlyParallel(mTree, d)) continue;
    const float radius = ur(rng);
    ThickRay3f brute = Thick(o, d, len, radius);
    s32 expected = -1;
    for (u32 f = 0; f < mTree.GetNumFaces(); ++f) {
      const u16 face = static_cast<u16>(f);
      if (mTree.Wrapper_ClipThickRay(brute, &face, &face + 1) >= 0) expected = face;
    }
    ThickRay3f ray = Thick(o, d, len, radius);
    float tHit;
    const s32 got = mTree.HitThickRay(ray, -1, tHit);
    ASSERT_EQ(got >= 0, expected >= 0) << "ray " << i;
    if (got >= 0) {
      ++hits;
      EXPECT_NEAR(tHit, brute.mTMax, 1e-4f) << "ray " << i;
      EXPECT_TRUE(Near(ray.mNormal, brute.mNormal, 1e-3f)) << "ray " << i;
    }
  }
  EXPECT_GT(hits, 500u);
}

TEST_F(TriTreeTest, ThickRayNormalAndRadius) {
  ThickRay3f ray = Thick({1, 1, 5}, {0, 0, -1}, 10, 0.5f);
  float tHit;
  EXPECT_EQ(mTree.HitThickRay(ray, -1, tHit), 0);
  EXPECT_FLOAT_EQ(tHit, 4.5f);
  EXPECT_TRUE(Near(ray.mNormal, V3(0, 0, 1)));
  EXPECT_EQ(ray.mTMax, 10.0f);  // the caller's interval is left alone
  // Passing just beside the mesh's right end: only the radius reaches the corner of face 4.
  ray = Thick({10.3f, -0.3f, 5}, {0, 0, -1}, 10, 0.5f);
  EXPECT_EQ(mTree.HitThickRay(ray, -1, tHit), 4);
  EXPECT_GT(ray.mNormal.x, 0.0f);
  ray = Thick({10.3f, -0.3f, 5}, {0, 0, -1}, 10, 0.2f);
  EXPECT_EQ(mTree.HitThickRay(ray, -1, tHit), -1);
  EXPECT_EQ(tHit, 10.0f);
}

TEST_F(TriTreeTest, HintsAndCounters) {
  float tHit = 0;
  u32 faceTests = 99, nodeVisits = 99;
  // The hint face is nearer than anything else along the ray: kept.
  EXPECT_EQ(mTree.HitRay(Ray({3.8f, 0.2f, 5}, {0, 0, -1}, 10), 2, tHit, &faceTests, &nodeVisits), 2);
  EXPECT_FLOAT_EQ(tHit, 4.0f);
  EXPECT_GT(nodeVisits, 0u);
  EXPECT_GT(faceTests, 0u);
  // A hint that is farther gives way to the nearer face.
  EXPECT_EQ(mTree.HitRay(Ray({3.8f, 0.2f, 5}, {0, 0, -1}, 10), 1, tHit), 2);
  EXPECT_FLOAT_EQ(tHit, 4.0f);
  // A hint the ray misses leaves tHit as the caller set it.
  tHit = 7.0f;
  EXPECT_EQ(mTree.HitRay(Ray({5, 3, 5}, {0, 0, -1}, 10), 0, tHit), -1);
  EXPECT_EQ(tHit, 7.0f);
  // No face is answered that was not hit: a hint outside the faces, or never tested (thick rays).
  EXPECT_EQ(mTree.HitRay(Ray({5, 3, 5}, {0, 0, -1}, 10), -1, tHit), -1);
  EXPECT_EQ(tHit, 10.0f);
  EXPECT_EQ(mTree.HitRay(Ray({5, 3, 5}, {0, 0, -1}, 10), 99, tHit), -1);
  ThickRay3f thick = Thick({5, 3, 5}, {0, 0, -1}, 10, 0.1f);
  EXPECT_EQ(mTree.HitThickRay(thick, 3, tHit), -1);
}

TEST(TriTree, EqualDistancesGoToTheFaceTestedLast) {
  Tree t;
  AddFace(t, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  AddFace(t, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  t.mNodeStore.push_back({NodeInfo(Tree::kSplit, 0), QLo(0), QHi(2), 0, 1, 1, QHi(2), QHi(2)});
  t.mNodeStore.push_back({NodeInfo(Tree::kLeaf, 0), QLo(0), QHi(2), 1, 2, 0, 0, 0});
  t.mNodeStore.push_back({NodeInfo(Tree::kLeaf, 0), QHi(2), QHi(2), 2, 2, 0, 0, 0});
  Finish(t, {0, 1});
  ASSERT_TRUE(t.Validate(2));
  float tHit;
  // Across nodes: the split node's face is tested before its child's.
  EXPECT_EQ(t.HitRay(Ray({0.5f, 0.5f, 1}, {0, 0, -1}, 5), -1, tHit), 1);
  // Within one leaf's range.
  Tree leaf;
  AddFace(leaf, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  AddFace(leaf, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  leaf.mNodeStore.push_back({NodeInfo(Tree::kLeaf, 2), QLo(0), QHi(0), 0, 2, 0, 0, 0});
  Finish(leaf, {1, 0});
  ASSERT_TRUE(leaf.Validate(2));
  EXPECT_EQ(leaf.HitRay(Ray({0.5f, 0.5f, 1}, {0, 0, -1}, 5), -1, tHit), 0);
}

TEST_F(TriTreeTest, VolumeQueries) {
  // The split node's own face comes before its children's.
  EXPECT_EQ(Vol(SphereVol({1, 1, 0}, 0.5f)), (std::vector<u16>{2, 0, 1}));
  EXPECT_EQ(Vol(SphereVol({8, 1, 0}, 0.5f)), (std::vector<u16>{2, 3, 4}));
  EXPECT_EQ(Vol(SphereVol({5, 1, 0}, 3.0f)), (std::vector<u16>{2, 0, 1, 3, 4}));
  // Beside the narrowing node's band: only the split node's face.
  EXPECT_EQ(Vol(SphereVol({8, 3.5f, 0}, 0.3f)), (std::vector<u16>{2}));
  // Outside the mesh on one axis.
  EXPECT_EQ(Vol(SphereVol({5, 1, 3}, 0.5f)), std::vector<u16>{});

  // Without an output: whether a leaf is reached; split nodes' faces do not count.
  EXPECT_TRUE(mTree.HitVol(SphereVol({1, 1, 0}, 0.5f), nullptr));
  EXPECT_FALSE(mTree.HitVol(SphereVol({8, 3.5f, 0}, 0.3f), nullptr));

  // The output is appended to, and a non-empty one answers true once any node is reached.
  dtl::vector<u16> out;
  out.push_back(77);
  EXPECT_TRUE(mTree.HitSph({8, 3.5f, 0}, 0.3f, &out));
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 77);
  u32 nodeHits = 0;
  out.clear();
  EXPECT_TRUE(mTree.HitSph({8, 1, 0}, 0.5f, &out, &nodeHits));
  EXPECT_EQ(nodeHits, 3u);
  EXPECT_FALSE(Tree().HitSph({0, 0, 0}, 100.0f, &out));
}


TEST_F(TriTreeTest, BoxAndCapsuleQueries) {
  GMat3x4<float> frame;
  frame[0] = frame[5] = frame[10] = 1.0f;
  frame[3] = 1;
  frame[7] = 1;
  frame[11] = 0;
  dtl::vector<u16> out;
  EXPECT_TRUE(mTree.HitBox(frame, {0.5f, 0.5f, 0.5f}, &out));
  EXPECT_EQ(std::vector<u16>(out.begin(), out.end()), (std::vector<u16>{2, 0, 1}));

  // A long thin box turned 90 degrees about z: its long side now runs along y, past the narrowing band.
  GMat3x4<float> turned;
  turned[4] = 1;   // box x axis -> world y
  turned[1] = -1;  // box y axis -> world -x
  turned[10] = 1;
  turned[3] = 8;
  turned[7] = 3.5f;
  out.clear();
  EXPECT_TRUE(mTree.HitBox(turned, {0.2f, 0.2f, 0.2f}, &out));
  EXPECT_EQ(out.size(), 1u);
  out.clear();
  EXPECT_TRUE(mTree.HitBox(turned, {2.0f, 0.2f, 0.2f}, &out));
  EXPECT_EQ(std::vector<u16>(out.begin(), out.end()), (std::vector<u16>{2, 3, 4}));

  out.clear();
  EXPECT_TRUE(mTree.HitCap({8, 3.5f, 0}, {0, 1, 0}, 0.2f, 0.5f, &out));
  EXPECT_EQ(std::vector<u16>(out.begin(), out.end()), (std::vector<u16>{2}));
  out.clear();
  EXPECT_TRUE(mTree.HitCap({8, 3.5f, 0}, {0, 1, 0}, 0.2f, 3.0f, &out));
  EXPECT_EQ(std::vector<u16>(out.begin(), out.end()), (std::vector<u16>{2, 3, 4}));
}

TEST(TriTree, SlabCorners) {
  V3 out[8];
  ASSERT_TRUE(Tree::GetSlabCorners(0, 1, 2, {0, 1}, {2, 3}, {4, 5}, out));
  for (u32 k = 0; k < 8; ++k)
    EXPECT_TRUE(Near(out[k], V3((k & 4) ? 1.0f : 0.0f, (k & 2) ? 3.0f : 2.0f, (k & 1) ? 5.0f : 4.0f)));
  // Diagonal axes: every corner lies on its three chosen planes.
  const Range<float> ra{-1, 2}, rb{0.5f, 3}, rc{-2, -1};
  ASSERT_TRUE(Tree::GetSlabCorners(3, 4, 7, ra, rb, rc, out));
  for (u32 k = 0; k < 8; ++k) {
    float p[kNumBoundAxes];
    ProjectOnBoundAxes(out[k], p);
    EXPECT_NEAR(p[3], (k & 4) ? ra.max : ra.min, 1e-5f);
    EXPECT_NEAR(p[4], (k & 2) ? rb.max : rb.min, 1e-5f);
    EXPECT_NEAR(p[7], (k & 1) ? rc.max : rc.min, 1e-5f);
  }
  // x, y and their diagonal share a plane; axis indices past the table are refused.
  out[0] = V3(9, 9, 9);
  EXPECT_FALSE(Tree::GetSlabCorners(0, 1, 3, ra, rb, rc, out));
  EXPECT_TRUE(Near(out[0], V3(9, 9, 9)));
  EXPECT_FALSE(Tree::GetSlabCorners(0, 1, 9, ra, rb, rc, out));
}

TEST(TriTree, EmptyTreeAnswersNothing) {
  Tree t;
  EXPECT_TRUE(t.Validate(0));
  // Even without nodes a face count past the mesh's is refused: a hint below it would be tested.
  t.mNumFaces = 3;
  EXPECT_FALSE(t.Validate(0));
  t.mNumFaces = 0;
  float tHit = 0;
  EXPECT_EQ(t.HitRay(Ray({0, 0, 1}, {0, 0, -1}, 3), -1, tHit), -1);
  EXPECT_EQ(tHit, 3.0f);
  ThickRay3f thick = Thick({0, 0, 1}, {0, 0, -1}, 3, 1);
  EXPECT_EQ(t.HitThickRay(thick, -1, tHit), -1);
  EXPECT_FALSE(t.HitVol(SphereVol({0, 0, 0}, 1), nullptr));
}

// A chain of split nodes each entered on both sides, the next split being searched first, so the
// walk's stack grows by one at each; the last split's first child holds one face facing -x (and +z).
void BuildSplitChain(Tree& t, u32 splits) {
  AddFace(t, {0, 0, 0}, {2, 0, 2}, {0, 2, 0});
  u32 node = 0;
  t.mNodeStore.resize(1 + 2 * splits);
  for (u32 k = 0; k < splits; ++k) {
    const u16 child = static_cast<u16>(1 + 2 * k);
    t.mNodeStore[node] = {NodeInfo(Tree::kSplit, 0), Q(-10), Q(10), 0, 0, child, Q(-10), Q(10)};
    t.mNodeStore[child + 1] = {NodeInfo(Tree::kLeaf, 0), Q(-10), Q(10), 0, 0, 0, 0, 0};
    node = child;
  }
  t.mNodeStore[node] = {NodeInfo(Tree::kLeaf, 0), Q(-10), Q(10), 0, 1, 0, 0, 0};
  Finish(t, {0});
}

TEST(TriTree, DeepestTreeTheStackHoldsIsAcceptedAndAnswered) {
  Tree t;
  BuildSplitChain(t, Tree::kStackDepth - 1);
  ASSERT_TRUE(t.Validate(1));
  float tHit;
  EXPECT_EQ(t.HitRay(Ray({-5, 0.5f, 0.5f}, {1, 0, 0}, 20), -1, tHit), 0);
  EXPECT_FLOAT_EQ(tHit, 5.5f);
  dtl::vector<u16> out;
  EXPECT_TRUE(t.HitSph({0.5f, 0.5f, 0.5f}, 0.1f, &out));
  EXPECT_EQ(out.size(), 1u);

  // Narrowing nodes never grow the stack: a long chain of them is fine.
  Tree narrow;
  AddFace(narrow, {0, 0, 0}, {2, 0, 2}, {0, 2, 0});
  for (u16 i = 0; i < 100; ++i) narrow.mNodeStore.push_back({NodeInfo(Tree::kNarrow, i % 9), Q(-10), Q(10), 0, 0, u16(i + 1), 0, 0});
  narrow.mNodeStore.push_back({NodeInfo(Tree::kLeaf, 0), Q(-10), Q(10), 0, 1, 0, 0, 0});
  Finish(narrow, {0});
  ASSERT_TRUE(narrow.Validate(1));
  EXPECT_EQ(narrow.HitRay(Ray({-5, 0.5f, 0.5f}, {1, 0, 0}, 20), -1, tHit), 0);
}

TEST(TriTree, TooDeepATreeIsRefusedAndNeverOverrunsTheStack) {
  Tree t;
  BuildSplitChain(t, Tree::kStackDepth);
  EXPECT_FALSE(t.Validate(1));
  // Queried anyway, the walk stops where the stack is full and answers a miss.
  float tHit;
  EXPECT_EQ(t.HitRay(Ray({-5, 0.5f, 0.5f}, {1, 0, 0}, 20), -1, tHit), -1);
  EXPECT_EQ(tHit, 20.0f);
  ThickRay3f thick = Thick({-5, 0.5f, 0.5f}, {1, 0, 0}, 20, 0.1f);
  EXPECT_EQ(t.HitThickRay(thick, -1, tHit), -1);
  dtl::vector<u16> out;
  EXPECT_FALSE(t.HitSph({0.5f, 0.5f, 0.5f}, 0.1f, &out));
}

TEST(TriTree, ValidationRefusesMalformedTrees) {
  struct TCase {
    const char* name;
    void (*mutate)(Tree&, u32& slots);
  };
  const TCase cases[] = {
      {"unknown kind", [](Tree& t, u32&) { t.mNodeStore[1].mInfo = NodeInfo(3, 0); }},
      {"axis past the table", [](Tree& t, u32&) { t.mNodeStore[2].mInfo = NodeInfo(Tree::kNarrow, 9); }},
      {"second child past the nodes", [](Tree& t, u32&) { t.mNodeStore[0].mChild = 3; }},
      {"narrowing child past the nodes", [](Tree& t, u32&) { t.mNodeStore[2].mChild = 4; }},
      {"child pointing back at the root", [](Tree& t, u32&) { t.mNodeStore[3] = {NodeInfo(Tree::kNarrow, 0), QLo(0), QHi(10), 3, 3, 0, 0, 0}; }},
      {"node shared by two parents", [](Tree& t, u32&) { t.mNodeStore[2].mChild = 1; }},
      {"face range reversed", [](Tree& t, u32&) { t.mNodeStore[1].mFirst = 3, t.mNodeStore[1].mEnd = 1; }},
      {"face range past the list", [](Tree& t, u32&) { t.mNodeStore[3].mEnd = 6; }},
      {"face list shorter than claimed", [](Tree&, u32& slots) { slots = 4; }},
      {"face index past the faces", [](Tree& t, u32&) { t.mFaceStore[3] = 5; }},
      {"more faces than the mesh", [](Tree& t, u32&) { t.mNumFaces = 6; }},
      {"nodes missing", [](Tree& t, u32&) { t.mNodes = nullptr; }},
      {"faces missing", [](Tree& t, u32&) { t.mFaces = nullptr; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    BuildSmallTree(t);
    u32 slots = t.mFaceStore.size();
    c.mutate(t, slots);
    EXPECT_FALSE(t.Validate(slots));
  }
}

TEST(TriTree, ValidationAcceptsTheLargestMesh) {
  // 65,535 faces in one leaf: every face index and slot at its largest.
  Tree t;
  t.mVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  t.mIndices.resize(65535 * 3);
  for (u32 i = 0; i < t.mIndices.size(); ++i) t.mIndices[i] = i % 3;
  t.mNodeStore.push_back({NodeInfo(Tree::kLeaf, 2), QLo(0), QHi(0), 0, 65535, 0, 0, 0});
  std::vector<u16> faces(65535);
  for (u32 i = 0; i < faces.size(); ++i) faces[i] = static_cast<u16>(i);
  Finish(t, faces);
  EXPECT_TRUE(t.Validate(65535));
  EXPECT_FALSE(t.Validate(65534));
}

}  // namespace
}  // namespace qoz::phy::col
