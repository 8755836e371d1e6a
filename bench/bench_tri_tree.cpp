// Rays against a 64,800-triangle terrain through the triangle tree, against Bullet's quantised BVH
// of the same triangles (btBvhTriangleMeshShape) with back faces filtered as the tree filters them.
// Both cast the same 100,000 rays; before timing, the answers are compared ray by ray.
//
// Trees arrive built inside mesh resources, so this file carries a small builder of its own:
// median splits on the widest of the nine axes, four faces per leaf, a narrowing node in front of
// every node that is clearly thinner than its parent on some axis, bounds quantised outward.
// (Node indices are 16-bit: smaller leaves would need more than 65,536 nodes for this mesh.)
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "phy/col/TriTree.h"
#include "support/CTriangleListTree.h"

namespace {
using namespace qoz;
using phy::col::kNumBoundAxes;
using phy::col::ProjectOnBoundAxes;
using phy::col::Ray3f;
using Node = test::CTriangleListTree::Node;

// Reads its arrays directly in the ray test, as the triangle-mesh shape's tree does.
class CMeshTree : public test::CTriangleListTree {
 public:
  s32 Wrapper_ClipRay(Ray3f& ray, const unsigned short* first, const unsigned short* last) const override {
    s32 result = -1;
    for (const unsigned short* f = first; f < last; ++f) {
      const u32* idx = &mIndices[*f * 3u];
      if (phy::col::ClipRayVsTriangle(ray, mVertices[idx[0]], mVertices[idx[1]], mVertices[idx[2]])) result = *f;
    }
    return result;
  }
};
using Tree = CMeshTree;

constexpr u32 kGrid = 180;  // 180 x 180 quads, 64,800 triangles
constexpr u32 kRays = 100000;
constexpr u32 kLeafFaces = 4;
constexpr float kNarrowBelow = 0.9f;

struct TFaceBounds {
  float lo[kNumBoundAxes];
  float hi[kNumBoundAxes];
  float mid[kNumBoundAxes];
};

class CMedianBuilder {
 public:
  explicit CMedianBuilder(Tree& tree) : mTree(tree) {}

  void Build() {
    const u32 numFaces = mTree.GetNumFaces();
    mBounds.resize(numFaces);
    mOrder.resize(numFaces);
    mTree.mVol.SetEmpty();
    for (u32 f = 0; f < numFaces; ++f) {
      GVec3<float> c[3];
      mTree.GetTriangle(f, c[0], c[1], c[2]);
      float p[3][kNumBoundAxes];
      for (u32 k = 0; k < 3; ++k) ProjectOnBoundAxes(c[k], p[k]);
      TFaceBounds& b = mBounds[f];
      for (u32 a = 0; a < kNumBoundAxes; ++a) {
        b.lo[a] = std::min({p[0][a], p[1][a], p[2][a]});
        b.hi[a] = std::max({p[0][a], p[1][a], p[2][a]});
        b.mid[a] = (b.lo[a] + b.hi[a]) * 0.5f;
        mTree.mVol.Extend(a, b.lo[a] - 0.01f, b.hi[a] + 0.01f);
      }
      mOrder[f] = f;
    }
    for (u32 a = 0; a < kNumBoundAxes; ++a) {
      const auto& r = mTree.mVol.mAxis[a];
      mTree.mExp[a] = {r.min, (r.max - r.min) / 65000.0f};
    }
    mNodes.resize(1);
    float lo[kNumBoundAxes], hi[kNumBoundAxes];
    Extent(0, numFaces, lo, hi, false);
    Fill(0, 0, numFaces, 1, lo, hi);
    for (const Node& n : mNodes) mTree.mNodeStore.push_back(n);
    mTree.mNumFaces = numFaces;
    mTree.mNumLevels = mLevels;
    mTree.Publish();
  }

 private:
  u16 QLo(u32 a, float v) const {
    const auto& e = mTree.mExp[a];
    return static_cast<u16>(std::clamp(std::floor((v - e.mBase) / e.mStep) - 1.0f, 0.0f, 65535.0f));
  }
  u16 QHi(u32 a, float v) const {
    const auto& e = mTree.mExp[a];
    return static_cast<u16>(std::clamp(std::ceil((v - e.mBase) / e.mStep) + 1.0f, 0.0f, 65535.0f));
  }

  void Extent(u32 begin, u32 end, float lo[kNumBoundAxes], float hi[kNumBoundAxes], bool ofMids) const {
    for (u32 a = 0; a < kNumBoundAxes; ++a) {
      lo[a] = 1e30f;
      hi[a] = -1e30f;
    }
    for (u32 i = begin; i < end; ++i) {
      const TFaceBounds& b = mBounds[mOrder[i]];
      for (u32 a = 0; a < kNumBoundAxes; ++a) {
        lo[a] = std::min(lo[a], ofMids ? b.mid[a] : b.lo[a]);
        hi[a] = std::max(hi[a], ofMids ? b.mid[a] : b.hi[a]);
      }
    }
  }

  static u32 Widest(const float lo[kNumBoundAxes], const float hi[kNumBoundAxes]) {
    u32 best = 0;
    for (u32 a = 1; a < kNumBoundAxes; ++a)
      if (hi[a] - lo[a] > hi[best] - lo[best]) best = a;
    return best;
  }

  // The axis on which these bounds cut the most off the parent's, and the fraction they keep.
  static u32 Tightest(const float lo[kNumBoundAxes], const float hi[kNumBoundAxes], const float plo[kNumBoundAxes],
                      const float phi[kNumBoundAxes], float& kept) {
    u32 best = 0;
    kept = 2.0f;
    for (u32 a = 0; a < kNumBoundAxes; ++a) {
      const float parent = phi[a] - plo[a];
      const float k = parent > 0.0f ? (hi[a] - lo[a]) / parent : 1.0f;
      if (k < kept) {
        kept = k;
        best = a;
      }
    }
    return best;
  }

  void Fill(u32 index, u32 begin, u32 end, u32 level, const float plo[kNumBoundAxes], const float phi[kNumBoundAxes]) {
    float lo[kNumBoundAxes], hi[kNumBoundAxes];
    Extent(begin, end, lo, hi, false);
    // A narrowing node in front where the faces sit in a much thinner slab than the parent's
    // region on some axis (terrain under a high ray: the vertical).
    float kept;
    const u32 tight = Tightest(lo, hi, plo, phi, kept);
    const u16 here = static_cast<u16>(mTree.mFaceStore.size());
    if (kept < kNarrowBelow) {
      const u32 inner = static_cast<u32>(mNodes.size());
      mNodes.resize(inner + 1);
      mNodes[index] = {test::NodeInfo(Tree::kNarrow, tight), QLo(tight, lo[tight]), QHi(tight, hi[tight]), here, here,
                       static_cast<u16>(inner), 0, 0};
      index = inner;
      ++level;
    }
    mLevels = std::max(mLevels, level);
    if (end - begin <= kLeafFaces) {
      const u32 a = Widest(lo, hi);
      for (u32 i = begin; i < end; ++i) mTree.mFaceStore.push_back(static_cast<u16>(mOrder[i]));
      mNodes[index] = {test::NodeInfo(Tree::kLeaf, a), QLo(a, lo[a]), QHi(a, hi[a]), here,
                       static_cast<u16>(mTree.mFaceStore.size()), 0, 0, 0};
      return;
    }
    float mlo[kNumBoundAxes], mhi[kNumBoundAxes];
    Extent(begin, end, mlo, mhi, true);
    const u32 a = Widest(mlo, mhi);
    const u32 mid = begin + (end - begin) / 2;
    std::nth_element(mOrder.begin() + begin, mOrder.begin() + mid, mOrder.begin() + end,
                     [&](u32 x, u32 y) { return mBounds[x].mid[a] < mBounds[y].mid[a]; });
    float leftHi = -1e30f, rightLo = 1e30f;
    for (u32 i = begin; i < mid; ++i) leftHi = std::max(leftHi, mBounds[mOrder[i]].hi[a]);
    for (u32 i = mid; i < end; ++i) rightLo = std::min(rightLo, mBounds[mOrder[i]].lo[a]);
    const u32 child = static_cast<u32>(mNodes.size());
    mNodes.resize(child + 2);
    mNodes[index] = {test::NodeInfo(Tree::kSplit, a), QLo(a, lo[a]), QHi(a, hi[a]), here, here,
                     static_cast<u16>(child), QLo(a, rightLo), QHi(a, leftHi)};
    Fill(child, begin, mid, level + 1, lo, hi);
    Fill(child + 1, mid, end, level + 1, lo, hi);
  }

  Tree& mTree;
  std::vector<TFaceBounds> mBounds;
  std::vector<u32> mOrder;
  std::vector<Node> mNodes;
  u32 mLevels = 0;
};

struct TScene {
  Tree tree;
  std::vector<int> bulletIndices;
  std::vector<btScalar> bulletVertices;
  btTriangleIndexVertexArray* bulletMesh = nullptr;
  btBvhTriangleMeshShape* bulletShape = nullptr;
  std::vector<Ray3f> rays;
  bool ready = false;
};

float Height(float x, float y) {
  return 3.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f) + 1.5f * std::sin(x * 0.23f + y * 0.31f) +
         0.4f * std::cos(x * 1.3f - y * 0.9f);
}

struct TBulletClosest : btTriangleRaycastCallback {
  TBulletClosest(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
  btScalar reportHit(const btVector3&, btScalar fraction, int, int triangle) override {
    face = triangle;
    return fraction;
  }
  int face = -1;
};

int CastBullet(const TScene& s, const Ray3f& r) {
  const btVector3 from(r.mOrigin.x, r.mOrigin.y, r.mOrigin.z);
  const btVector3 to(r.mOrigin.x + r.mDirection.x * r.mTMax, r.mOrigin.y + r.mDirection.y * r.mTMax,
                     r.mOrigin.z + r.mDirection.z * r.mTMax);
  TBulletClosest cb(from, to);
  s.bulletShape->performRaycast(&cb, from, to);
  return cb.face;
}

int CastTree(const TScene& s, const Ray3f& r) {
  float tHit = r.mTMax;
  return s.tree.HitRay(r, -1, tHit);
}

TScene& Scene() {
  static TScene s;
  if (s.ready) return s;
  const u32 side = kGrid + 1;
  for (u32 y = 0; y < side; ++y)
    for (u32 x = 0; x < side; ++x) s.tree.mVertices.push_back(GVec3<float>(float(x), float(y), Height(float(x), float(y))));
  for (u32 y = 0; y < kGrid; ++y) {
    for (u32 x = 0; x < kGrid; ++x) {
      const u32 v = y * side + x;
      // Counter-clockwise seen from above: every face looks up.
      for (u32 i : {v, v + 1, v + side + 1, v, v + side + 1, v + side}) s.tree.mIndices.push_back(i);
    }
  }
  CMedianBuilder(s.tree).Build();
  if (!s.tree.Validate(s.tree.mFaceStore.size())) std::fprintf(stderr, "bench_tri_tree: the built tree is not valid\n");

  for (u32 i : s.tree.mIndices) s.bulletIndices.push_back(int(i));
  for (const auto& v : s.tree.mVertices) {
    s.bulletVertices.push_back(v.x);
    s.bulletVertices.push_back(v.y);
    s.bulletVertices.push_back(v.z);
  }
  s.bulletMesh = new btTriangleIndexVertexArray(int(s.tree.GetNumFaces()), s.bulletIndices.data(), 3 * sizeof(int),
                                                int(s.tree.mVertices.size()), s.bulletVertices.data(),
                                                3 * sizeof(btScalar));
  s.bulletShape = new btBvhTriangleMeshShape(s.bulletMesh, true);

  // Shots from above at every angle down to grazing, some upward (they only meet back faces), of
  // lengths that stop short of the ground as well as reach past it.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> ux(-10.0f, kGrid + 10.0f), uz(6.0f, 30.0f), uLen(5.0f, 250.0f), uAng(0, 6.2831853f),
      uDown(0.05f, 1.0f), uAny(0, 1);
  for (u32 i = 0; i < kRays; ++i) {
    Ray3f r;
    r.mOrigin = GVec3<float>(ux(rng), ux(rng), uz(rng));
    const float down = uAny(rng) < 0.1f ? -uDown(rng) : uDown(rng);
    const float flat = std::sqrt(1.0f - down * down);
    const float ang = uAng(rng);
    r.mDirection = GVec3<float>(flat * std::cos(ang), flat * std::sin(ang), -down);
    r.mTMin = 0.0f;
    r.mTMax = uLen(rng);
    s.rays.push_back(r);
  }
  s.ready = true;
  return s;
}

// Both answer every ray before either is timed; a hit on an edge shared by two faces may go to
// either of them, so only a miss on one side and a hit on the other counts as disagreement.
void CompareAnswers(benchmark::State& state) {
  const TScene& s = Scene();
  u32 hits = 0, disagree = 0, otherFace = 0;
  for (const Ray3f& r : s.rays) {
    const int a = CastTree(s, r);
    const int b = CastBullet(s, r);
    hits += a >= 0;
    if ((a >= 0) != (b >= 0)) ++disagree;
    else if (a != b) ++otherFace;
  }
  state.counters["hits"] = hits;
  {
    u64 ft = 0, nv = 0;
    for (const Ray3f& r : s.rays) {
      float tHit;
      u32 a, b;
      s.tree.HitRay(r, -1, tHit, &a, &b);
      ft += a;
      nv += b;
    }
    state.counters["faceTests"] = double(ft) / kRays;
    state.counters["nodeVisits"] = double(nv) / kRays;
    state.counters["levels"] = s.tree.mNumLevels;
  }
  state.counters["disagree"] = disagree;
  state.counters["otherFace"] = otherFace;
  if (disagree > kRays / 1000) state.SkipWithError("the tree and Bullet answer differently");
}

void BM_TriTreeRays(benchmark::State& state) {
  CompareAnswers(state);
  const TScene& s = Scene();
  for (auto _ : state) {
    int hits = 0;
    for (const Ray3f& r : s.rays) hits += CastTree(s, r) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_TriTreeRays)->Unit(benchmark::kMillisecond);

void BM_BulletRays(benchmark::State& state) {
  CompareAnswers(state);
  const TScene& s = Scene();
  for (auto _ : state) {
    int hits = 0;
    for (const Ray3f& r : s.rays) hits += CastBullet(s, r) >= 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_BulletRays)->Unit(benchmark::kMillisecond);

}  // namespace
