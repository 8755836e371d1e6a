#pragma once
// The triangle tree of every triangle-mesh shape: which face a ray or a swept sphere hits first, and
// which faces may overlap a sphere, a box, a capsule or any 18-sided volume. Nodes split space along
// one of the nine bounding axes and keep their bounds quantised to 16 bits.
//
// Trees arrive built inside mesh resources. Whoever points a tree at outside data calls Validate
// before the first query: the queries follow child indices, face ranges and face indices as they
// stand.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "phy/col/FixedVol.h"
#include "phy/col/Vec3Ops.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy::col {

// The ray queries' face test: Moeller-Trumbore with back faces (the ray running along
// (B - A) x (C - A)) and near-parallel faces culled, and no division before acceptance. On a hit
// within [tMin, tMax] the ray's tMax becomes its distance (1); a tie is accepted again.
inline s32 ClipRayVsTriangle(Ray3f& ray, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c) {
  constexpr float kMinDeterminant = 1e-5f;  // 0x3727C5AC
  const GVec3<float> e1 = v3::Sub(b, a);
  const GVec3<float> e2 = v3::Sub(c, a);
  const GVec3<float> p = v3::Cross(ray.mDirection, e2);
  const float det = v3::Dot(e1, p);
  if (det < kMinDeterminant) return 0;
  const GVec3<float> tv = v3::Sub(ray.mOrigin, a);
  const float u = v3::Dot(tv, p);
  if (u < 0.0f || u > det) return 0;
  const GVec3<float> q = v3::Cross(tv, e1);
  const float v = v3::Dot(ray.mDirection, q);
  if (v < 0.0f || u + v > det) return 0;
  const float t = v3::Dot(e2, q) / det;
  if (t < ray.mTMin || t > ray.mTMax) return 0;
  ray.mTMax = t;
  return 1;
}

// Entries of the traversal stacks.
struct RayNodeInfo {
  u32 mNode;
  float mT0;
  float mT1;
};

struct VolNodeInfo {
  u32 mNode;
  FixedVol<float> mVol;
};

template <class I>
class TriTree_base {
 public:
  enum EKind : u16 { kLeaf = 0, kSplit = 1, kNarrow = 2 };

  // The stored node, 16 bytes.
  struct Node {
    u16 mInfo;  // bits 0-3 kind, bits 4-7 axis
    u16 mLo;    // the node's extent along its axis
    u16 mHi;
    u16 mFirst;  // face slots [mFirst, mEnd)
    u16 mEnd;
    u16 mChild;     // the child, or the first of two at mChild and mChild + 1
    u16 mRightMin;  // split: the second child's lower bound
    u16 mLeftMax;   // split: the first child's upper bound

    u32 Kind() const { return mInfo & 0xFu; }
    u32 Axis() const { return (mInfo >> 4) & 0xFu; }
  };

  // A quantised value q on an axis stands for mBase + mStep * q.
  struct Dequant {
    float mBase;
    float mStep;
  };

  // The traversal stacks hold this many entries; a walk grows its stack only at split nodes whose
  // two children it enters, so Validate refuses a tree with more split nodes than that on one path.
  static constexpr u32 kStackDepth = 32;

  TriTree_base();
  virtual ~TriTree_base() = default;

  virtual u32 GetNumFaces() const = 0;
  virtual void GetTriangle(u32 face, GVec3<float>& a, GVec3<float>& b, GVec3<float>& c) const = 0;
  // The face tests of the ray queries over the face slots [first, last): each returns the last
  // accepted face or -1, with the ray's tMax at its distance. These fetch each face through
  // GetTriangle; a mesh that holds its arrays overrides them with the same tests on its arrays.
  virtual s32 Wrapper_ClipRay(Ray3f& ray, const I* first, const I* last) const;
  virtual s32 Wrapper_ClipThickRay(ThickRay3f& ray, const I* first, const I* last) const;

  // Whether the tree may be queried: node kinds and axes known, children and face ranges inside
  // their arrays (the face-index list holds numFaceSlots entries), face indices below both face
  // counts, every node reached once from the root, and no path needing more than kStackDepth
  // stack entries. An empty tree (no nodes) is valid.
  bool Validate(u32 numFaceSlots) const;

  // The nearest face the ray hits from its front side within [tMin, tMax], or -1; tHit gets its
  // distance. A hint face in range is tested first.
  s32 HitRay(const Ray3f& ray, s32 hint, float& tHit, u32* faceTests = nullptr, u32* nodeVisits = nullptr) const;
  // The same for a sphere swept along the ray; also writes the hit normal into the ray.
  s32 HitThickRay(ThickRay3f& ray, s32 hint, float& tHit, u32* faceTests = nullptr,
                  u32* nodeVisits = nullptr) const;
  // Appends to out (never cleared) the faces of every leaf and split node whose bounds overlap vol;
  // answers whether out holds anything. Without out it answers whether any leaf is reached.
  bool HitVol(const FixedVol<float>& vol, dtl::vector<I>* out, u32* nodeHits = nullptr) const;
  bool HitSph(const GVec3<float>& centre, float radius, dtl::vector<I>* out, u32* nodeHits = nullptr) const;
  // frame: columns 0-2 the box's axes, column 3 its centre.
  bool HitBox(const GMat3x4<float>& frame, const GVec3<float>& halfExtents, dtl::vector<I>* out) const;
  bool HitCap(const GVec3<float>& centre, const GVec3<float>& axis, float radius, float length,
              dtl::vector<I>* out) const;

  // The eight corners of the parallelepiped cut out by slabs on three bounding axes; false (nothing
  // written) when the axes are dependent.
  static bool GetSlabCorners(u32 a, u32 b, u32 c, const Range<float>& ra, const Range<float>& rb,
                             const Range<float>& rc, GVec3<float> out[8]);

  u32 mNumFaces;
  u32 mNumNodes;
  const I* mFaces;
  const Node* mNodes;
  FixedVol<float> mVol;
  Dequant mExp[kNumBoundAxes];
  u32 mNumLevels;
};

// A tree with storage of its own for nodes and face indices; the mesh loader fills it and points
// mNodes and mFaces at the stores or at resource data.
template <class I>
class CEditableTriTree_base : public TriTree_base<I> {
 public:
  CEditableTriTree_base() = default;

  dtl::vector<typename TriTree_base<I>::Node> mNodeStore;
  dtl::vector<I> mFaceStore;
};

extern template class TriTree_base<unsigned short>;

}  // namespace qoz::phy::col
