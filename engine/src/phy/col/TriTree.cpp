#include "phy/col/TriTree.h"

#include <cmath>
#include <type_traits>

#include "phy/col/ThickRayVsTriangle.h"
#include "phy/col/Vec3Ops.h"
#include "qot/dtl/fvector.h"

namespace qoz::phy::col {
namespace {

using V = GVec3<float>;

// A direction whose projection on an axis is smaller than this runs parallel to the axis' slabs.
constexpr float kMinProjection = 1e-5f;

inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }

// The cross products of every ordered pair of bounding axes, 81 of them.
struct TAxisCrossTable {
  V mCross[kNumBoundAxes * kNumBoundAxes];

  TAxisCrossTable() {
    for (u32 i = 0; i < kNumBoundAxes; ++i)
      for (u32 j = 0; j < kNumBoundAxes; ++j) mCross[i * kNumBoundAxes + j] = v3::Cross(BoundAxis(i), BoundAxis(j));
  }
  const V& operator()(u32 i, u32 j) const { return mCross[i * kNumBoundAxes + j]; }
};

}  // namespace

template <class I>
TriTree_base<I>::TriTree_base()
    : mNumFaces(0), mNumNodes(0), mFaces(nullptr), mNodes(nullptr), mVol(), mExp(), mNumLevels(0) {
  mVol.SetEmpty();
  for (Dequant& e : mExp) e = {1.0f, 0.0f};
}

namespace {

// Each face of [first, last) through the triangle test, which shortens the ray on a hit; the last
// face hit is the answer.
template <auto Test, class I, class TTree, class TRay>
s32 ClipFaces(const TTree& tree, TRay& ray, const I* first, const I* last) {
  s32 result = -1;
  for (const I* f = first; f < last; ++f) {
    V a, b, c;
    tree.GetTriangle(*f, a, b, c);
    if (Test(ray, a, b, c)) result = *f;
  }
  return result;
}

}  // namespace

template <class I>
s32 TriTree_base<I>::Wrapper_ClipRay(Ray3f& ray, const I* first, const I* last) const {
  return ClipFaces<&ClipRayVsTriangle>(*this, ray, first, last);
}

template <class I>
s32 TriTree_base<I>::Wrapper_ClipThickRay(ThickRay3f& ray, const I* first, const I* last) const {
  return ClipFaces<&ClipThickRayVsTriangle>(*this, ray, first, last);
}

template <class I>
bool TriTree_base<I>::Validate(u32 numFaceSlots) const {
  // HitRay tests a hint below mNumFaces even in a tree without nodes.
  if (mNumFaces > GetNumFaces()) return false;
  if (mNumNodes == 0) return true;
  if (!mNodes) return false;

  // Child indices are 16-bit, so no node past the first 65,536 can be reached.
  const u32 reachable = mNumNodes < 0x10000u ? mNumNodes : 0x10000u;
  dtl::vector<u8> seen;
  if (!seen.resize(reachable, 0)) return false;

  struct TEntry {
    u32 mNode;
    u32 mSplitsAbove;
  };
  dtl::vector<TEntry> pending;
  if (!pending.push_back({0, 0})) return false;
  seen[0] = 1;
  while (!pending.empty()) {
    const TEntry entry = pending.back();
    pending.pop_back();
    const Node& node = mNodes[entry.mNode];
    const u32 kind = node.Kind();
    if (kind > kNarrow || node.Axis() >= kNumBoundAxes) return false;
    if (node.mFirst > node.mEnd || node.mEnd > numFaceSlots) return false;
    if (node.mFirst < node.mEnd && !mFaces) return false;
    for (u32 slot = node.mFirst; slot < node.mEnd; ++slot)
      if (mFaces[slot] >= mNumFaces) return false;
    if (kind == kLeaf) continue;

    const u32 splits = entry.mSplitsAbove + (kind == kSplit ? 1u : 0u);
    // Entering both children of a split node pushes one entry over the one per split above it.
    if (splits + 1 > kStackDepth) return false;
    const u32 children = kind == kSplit ? 2u : 1u;
    if (u32(node.mChild) + children > reachable) return false;
    for (u32 k = 0; k < children; ++k) {
      const u32 child = node.mChild + k;
      if (seen[child]) return false;
      seen[child] = 1;
      if (!pending.push_back({child, splits})) return false;
    }
  }
  return true;
}

namespace {

// The walk shared by the thin and the thick ray. A thick ray widens every bound by its radius.
template <class I, class TTree, class TRay>
s32 WalkRay(const TTree& tree, TRay& ray, float sweepRadius, s32 result, float& tHit, u32* faceTests,
            u32* nodeVisits) {
  using Node = typename TTree::Node;
  constexpr bool kThick = std::is_same_v<TRay, ThickRay3f>;
  // A plain ray widens nothing: a constant zero lets every widening fold away.
  const float radius = kThick ? sweepRadius : 0.0f;

  float d[kNumBoundAxes], o[kNumBoundAxes], inv[kNumBoundAxes];
  ProjectOnBoundAxes(ray.mDirection, d);
  ProjectOnBoundAxes(ray.mOrigin, o);
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    if (std::fabs(d[a]) >= kMinProjection) {
      inv[a] = 1.0f / d[a];
    } else {
      d[a] = 0.0f;
      inv[a] = 0.0f;
    }
  }
  if (tree.mNumNodes == 0) return result;

  TRay work = ray;
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    if (d[a] == 0.0f) continue;
    float nearB = tree.mVol.mAxis[a].min - radius;
    float farB = tree.mVol.mAxis[a].max + radius;
    if (inv[a] < 0.0f) {
      const float swap = nearB;
      nearB = farB;
      farB = swap;
    }
    const float t0 = inv[a] * (nearB - o[a]);
    const float t1 = inv[a] * (farB - o[a]);
    if (t0 > work.mTMax || t1 < work.mTMin) return -1;
    work.mTMin = Max(work.mTMin, t0);
    work.mTMax = Min(work.mTMax, t1);
  }

  // A quantised bound q on axis a is crossed at t = tBase[a] + tStep[a] * q; widening a slab by the
  // radius widens its crossing interval by tPad[a]. Nodes are then tested in t directly: one
  // multiply-add per bound, and every node narrows the interval its subtree is walked with.
  float tBase[kNumBoundAxes], tStep[kNumBoundAxes], tPad[kNumBoundAxes];
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    const typename TTree::Dequant& q = tree.mExp[a];
    tBase[a] = (q.mBase - o[a]) * inv[a];
    tStep[a] = q.mStep * inv[a];
    tPad[a] = radius * std::fabs(inv[a]);
  }

  // The node being walked is kept in cur and the far children still to walk on the stack: together
  // the walk's kStackDepth entries.
  RayNodeInfo stack[TTree::kStackDepth - 1];
  u32 depth = 0;
  RayNodeInfo cur{0, work.mTMin, work.mTMax};

  // A face range's test; the working ray's tMax comes down to any hit.
  auto testFaces = [&](const Node& node, float t0, float t1) {
    if (faceTests) *faceTests += u32(node.mEnd) - u32(node.mFirst) + 1u;
    if (node.mFirst >= node.mEnd) return;
    // A swept sphere's face test judges a face it already touches by where it starts, so it starts
    // where the ray does: a node's entry can fall exactly on a first touch (a face on the node's
    // bound), and rounding must not turn that touch into a start inside the face.
    if constexpr (kThick) work.mTMin = ray.mTMin;
    else work.mTMin = t0;
    work.mTMax = t1;
    const I* first = tree.mFaces + node.mFirst;
    const I* last = tree.mFaces + node.mEnd;
    s32 face;
    if constexpr (kThick) face = tree.Wrapper_ClipThickRay(work, first, last);
    else face = tree.Wrapper_ClipRay(work, first, last);
    if (face >= 0) {
      tHit = work.mTMax;
      result = face;
      if constexpr (kThick) ray.mNormal = work.mNormal;
    }
  };

  for (;;) {
    if (nodeVisits) ++*nodeVisits;
    const float t0 = cur.mT0;
    const float t1 = Min(cur.mT1, tHit);
    const Node& node = tree.mNodes[cur.mNode];
    // The walk goes on into this node's children next (both share a line): start fetching them
    // while this node is tested.
    __builtin_prefetch(tree.mNodes + node.mChild);
    const u32 a = node.Axis();
    const bool moves = d[a] != 0.0f;
    // [n0, n1]: the part of [t0, t1] inside the node's slab on its axis. An empty part (the ray
    // reaching the node only beyond the nearest hit included) leaves the node.
    float n0 = t0, n1 = t1;
    bool enter = t0 <= t1;
    if (moves) {
      const float ta = tBase[a] + tStep[a] * float(node.mLo);
      const float tb = tBase[a] + tStep[a] * float(node.mHi);
      n0 = Max(t0, Min(ta, tb) - tPad[a]);
      n1 = Min(t1, Max(ta, tb) + tPad[a]);
      enter = n0 <= n1;
    } else if (enter) {
      // Across the axis: the ray's one coordinate must lie in the slab.
      const typename TTree::Dequant& q = tree.mExp[a];
      enter = !(o[a] < q.mBase + q.mStep * float(node.mLo) - radius ||
                o[a] > q.mBase + q.mStep * float(node.mHi) + radius);
    }

    if (enter) {
      const u32 kind = node.Kind();
      if (kind == TTree::kNarrow) {
        cur = {node.mChild, n0, n1};
        continue;
      }
      if (kind == TTree::kLeaf) {
        testFaces(node, t0, t1);
      } else if (kind == TTree::kSplit) {
        testFaces(node, t0, t1);
        n1 = Min(n1, tHit);
        bool enterFirst, enterSecond, firstNear;
        RayNodeInfo first{node.mChild, n0, n1}, second{node.mChild + 1u, n0, n1};
        if (moves) {
          // The first child lies at or below its upper bound, the second at or above its lower one.
          const float sign = inv[a] > 0.0f ? 1.0f : -1.0f;
          const float tLeft = tBase[a] + tStep[a] * float(node.mLeftMax) + sign * tPad[a];
          const float tRight = tBase[a] + tStep[a] * float(node.mRightMin) - sign * tPad[a];
          firstNear = sign > 0.0f;
          if (firstNear) {
            enterFirst = n0 <= tLeft;
            enterSecond = tRight <= n1;
            first.mT1 = Min(n1, tLeft);
            second.mT0 = Max(n0, tRight);
          } else {
            enterFirst = tLeft <= n1;
            enterSecond = n0 <= tRight;
            first.mT0 = Max(n0, tLeft);
            second.mT1 = Min(n1, tRight);
          }
        } else {
          const typename TTree::Dequant& q = tree.mExp[a];
          enterFirst = o[a] <= q.mBase + q.mStep * float(node.mLeftMax) + radius;
          enterSecond = o[a] >= q.mBase + q.mStep * float(node.mRightMin) - radius;
          firstNear = false;
        }
        if (enterFirst && enterSecond) {
          // Front to back: the child the ray reaches first is walked now, the other later.
          if (depth == TTree::kStackDepth - 1) {
            // Only a tree Validate refuses gets here; answer as for a miss.
            tHit = ray.mTMax;
            return -1;
          }
          stack[depth++] = firstNear ? second : first;
          cur = firstNear ? first : second;
          continue;
        }
        if (enterFirst || enterSecond) {
          cur = enterFirst ? first : second;
          continue;
        }
      }
    }
    if (depth == 0) break;
    cur = stack[--depth];
  }
  return result;
}

}  // namespace

template <class I>
s32 TriTree_base<I>::HitRay(const Ray3f& ray, s32 hint, float& tHit, u32* faceTests, u32* nodeVisits) const {
  if (faceTests) *faceTests = 0;
  if (nodeVisits) *nodeVisits = 0;
  // Only a face that was tested and hit is ever answered: a hint outside the faces answers -1.
  s32 result = -1;
  if (hint >= 0 && u32(hint) < mNumFaces && u32(hint) <= I(~I(0))) {
    Ray3f single = ray;
    const I face = I(hint);
    if (Wrapper_ClipRay(single, &face, &face + 1) >= 0) {
      tHit = single.mTMax;
      result = hint;
    }
  } else {
    tHit = ray.mTMax;
  }
  Ray3f copy = ray;
  return WalkRay<I>(*this, copy, 0.0f, result, tHit, faceTests, nodeVisits);
}

template <class I>
s32 TriTree_base<I>::HitThickRay(ThickRay3f& ray, s32 hint, float& tHit, u32* faceTests, u32* nodeVisits) const {
  if (faceTests) *faceTests = 0;
  if (nodeVisits) *nodeVisits = 0;
  // The hint face is not tested here, so it cannot stand for a hit either.
  (void)hint;
  tHit = ray.mTMax;
  return WalkRay<I>(*this, ray, ray.mRadius, -1, tHit, faceTests, nodeVisits);
}

template <class I>
bool TriTree_base<I>::HitVol(const FixedVol<float>& vol, dtl::vector<I>* out, u32* nodeHits) const {
  if (nodeHits) *nodeHits = 0;
  if (mNumNodes == 0) return false;
  VolNodeInfo entry;
  entry.mNode = 0;
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    const Range<float>& q = vol.mAxis[a];
    const Range<float>& m = mVol.mAxis[a];
    if (q.min > m.max || q.max < m.min) return false;
    entry.mVol.mAxis[a] = {Max(q.min, m.min), Min(q.max, m.max)};
  }

  dtl::fvector<VolNodeInfo, kStackDepth> stack;
  stack.push_back(entry);
  bool result = false;
  auto report = [&](const Node& node) {
    // The vector's own growth rule keeps many small appends from reallocating each time.
    if (node.mFirst < node.mEnd) out->insert(out->end(), mFaces + node.mFirst, mFaces + node.mEnd);
    result = !out->empty();
  };

  while (!stack.empty()) {
    VolNodeInfo& top = stack.back();
    const Node& node = mNodes[top.mNode];
    const u32 a = node.Axis();
    const Dequant& q = mExp[a];
    const float lo = q.mBase + q.mStep * float(node.mLo);
    const float hi = q.mBase + q.mStep * float(node.mHi);
    Range<float>& r = top.mVol.mAxis[a];
    if (r.max < lo || r.min > hi) {
      stack.pop_back();
      continue;
    }
    if (nodeHits) ++*nodeHits;
    const float m = Max(r.min, lo);
    const float M = Min(r.max, hi);

    switch (node.Kind()) {
      case kLeaf:
        if (!out) return true;
        report(node);
        stack.pop_back();
        break;

      case kNarrow:
        r = {m, M};
        top.mNode = node.mChild;
        break;

      case kSplit: {
        if (out) report(node);
        const float left = q.mBase + q.mStep * float(node.mLeftMax);
        const float right = q.mBase + q.mStep * float(node.mRightMin);
        const bool enterFirst = m <= left;
        const bool enterSecond = right <= M;
        if (enterFirst && enterSecond) {
          VolNodeInfo first = top;
          first.mNode = node.mChild;
          first.mVol.mAxis[a] = {m, Min(left, M)};
          r = {Max(right, m), M};
          top.mNode = node.mChild + 1u;
          if (!stack.push_back(first)) return false;  // only a tree Validate refuses
        } else if (enterFirst) {
          r = {m, Min(left, M)};
          top.mNode = node.mChild;
        } else if (enterSecond) {
          r = {Max(right, m), M};
          top.mNode = node.mChild + 1u;
        } else {
          stack.pop_back();
        }
        break;
      }

      default:
        stack.pop_back();
        break;
    }
  }
  return result;
}

template <class I>
bool TriTree_base<I>::HitSph(const V& centre, float radius, dtl::vector<I>* out, u32* nodeHits) const {
  float c[kNumBoundAxes];
  ProjectOnBoundAxes(centre, c);
  FixedVol<float> vol;
  for (u32 a = 0; a < kNumBoundAxes; ++a) vol.mAxis[a] = {c[a] - radius, c[a] + radius};
  return HitVol(vol, out, nodeHits);
}

template <class I>
bool TriTree_base<I>::HitBox(const GMat3x4<float>& frame, const V& halfExtents, dtl::vector<I>* out) const {
  float c[kNumBoundAxes];
  ProjectOnBoundAxes(V(frame[3], frame[7], frame[11]), c);
  float along[3][kNumBoundAxes];
  for (u32 j = 0; j < 3; ++j) ProjectOnBoundAxes(V(frame[j], frame[4 + j], frame[8 + j]), along[j]);
  FixedVol<float> vol;
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    const float e = halfExtents.x * std::fabs(along[0][a]) + halfExtents.y * std::fabs(along[1][a]) +
                    halfExtents.z * std::fabs(along[2][a]);
    vol.mAxis[a] = {c[a] - e, c[a] + e};
  }
  return HitVol(vol, out, nullptr);
}

template <class I>
bool TriTree_base<I>::HitCap(const V& centre, const V& axis, float radius, float length, dtl::vector<I>* out) const {
  float c[kNumBoundAxes], along[kNumBoundAxes];
  ProjectOnBoundAxes(centre, c);
  ProjectOnBoundAxes(axis, along);
  FixedVol<float> vol;
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    const float e = radius + 0.5f * length * std::fabs(along[a]);
    vol.mAxis[a] = {c[a] - e, c[a] + e};
  }
  return HitVol(vol, out, nullptr);
}

template <class I>
bool TriTree_base<I>::GetSlabCorners(u32 a, u32 b, u32 c, const Range<float>& ra, const Range<float>& rb,
                                     const Range<float>& rc, V out[8]) {
  if (a >= kNumBoundAxes || b >= kNumBoundAxes || c >= kNumBoundAxes) return false;
  static const TAxisCrossTable gCross;
  const V& bc = gCross(b, c);
  const V& ca = gCross(c, a);
  const V& ab = gCross(a, b);
  const float det = v3::Dot(BoundAxis(a), bc);
  if (std::fabs(det) <= 1e-6f) return false;
  for (u32 k = 0; k < 8; ++k) {
    const float da = (k & 4) ? ra.max : ra.min;
    const float db = (k & 2) ? rb.max : rb.min;
    const float dc = (k & 1) ? rc.max : rc.min;
    const V sum = v3::Add(v3::Add(v3::Mul(bc, da), v3::Mul(ca, db)), v3::Mul(ab, dc));
    out[k] = V(sum.x / det, sum.y / det, sum.z / det);
  }
  return true;
}

template class TriTree_base<unsigned short>;

}  // namespace qoz::phy::col
