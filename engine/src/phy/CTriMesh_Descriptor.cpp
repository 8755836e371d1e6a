#include "phy/CTriMesh_Descriptor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "phy/CMaterialManager.h"
#include "phy/DescriptorReads.h"
#include "phy/PhyGlobals.h"
#include "phy/col/ThickRayVsTriangle.h"
#include "phy/col/Vec3Ops.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::phy {
namespace {

using namespace descread;

using V = GVec3<float>;
using Tree = col::TriTree_base<unsigned short>;

bool Aligned(const void* p, u32 alignment) { return (reinterpret_cast<std::uintptr_t>(p) % alignment) == 0; }

// A feature array used in place: whole elements, aligned for its element type.
template <class T>
bool ReadFeatureArray(const resLock& dict, const char* key, const T*& data, u32& count) {
  TBytes b;
  if (!ReadBytes(dict, key, false, b) || b.mSize % sizeof(T) != 0) return false;
  if (b.mSize / sizeof(T) >= res_trimesh::kNoHalfEdge) return false;
  if (b.mData && !Aligned(b.mData, alignof(T))) return false;
  data = reinterpret_cast<const T*>(b.mData);
  count = u32(b.mSize / sizeof(T));
  return true;
}

// The stored triangle test of the tree's thin-ray query, on the records themselves.
s32 ClipRayVsFace(col::Ray3f& ray, const CTriMesh_Descriptor& mesh, u32 face) {
  const TMeshTriangle t = mesh.GetTriangle(face);
  return col::ClipRayVsTriangle(ray, mesh.GetVertexPosition(t.mVertex[0]), mesh.GetVertexPosition(t.mVertex[1]),
                                mesh.GetVertexPosition(t.mVertex[2]));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tree

u32 CTriMeshTree::GetNumFaces() const { return mDescriptor ? mDescriptor->mNumFaces : 0; }

void CTriMeshTree::GetTriangle(u32 face, V& a, V& b, V& c) const {
  const TMeshTriangle t = mDescriptor->GetTriangle(face);
  a = mDescriptor->GetVertexPosition(t.mVertex[0]);
  b = mDescriptor->GetVertexPosition(t.mVertex[1]);
  c = mDescriptor->GetVertexPosition(t.mVertex[2]);
}

s32 CTriMeshTree::Wrapper_ClipRay(col::Ray3f& ray, const unsigned short* first, const unsigned short* last) const {
  s32 result = -1;
  for (const unsigned short* f = first; f < last; ++f) {
    if (ClipRayVsFace(ray, *mDescriptor, *f)) result = *f;
  }
  return result;
}

s32 CTriMeshTree::Wrapper_ClipThickRay(col::ThickRay3f& ray, const unsigned short* first,
                                       const unsigned short* last) const {
  if (ray.mTMin > ray.mTMax) return -1;
  s32 result = -1;
  for (const unsigned short* f = first; f < last; ++f) {
    const TMeshTriangle t = mDescriptor->GetTriangle(*f);
    const V start = col::v3::Mad(ray.mOrigin, ray.mDirection, ray.mTMin);
    col::TRayCollisionData hit;
    if (!col::CollisionThickRayVsTriangle(start, ray.mDirection, ray.mTMax - ray.mTMin, ray.mRadius,
                                          mDescriptor->GetVertexPosition(t.mVertex[0]),
                                          mDescriptor->GetVertexPosition(t.mVertex[1]),
                                          mDescriptor->GetVertexPosition(t.mVertex[2]), t.mNormal, t.mPlaneOffset, 1,
                                          hit))
      continue;
    ray.mTMax = ray.mTMin + hit.mDistance;
    ray.mNormal = hit.mNormal;
    result = *f;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The descriptor

CTriMesh_Descriptor::CTriMesh_Descriptor()
    : mValid(0),
      mNumVertices(0),
      mNumFaces(0),
      mVertexData(nullptr),
      mFaceData(nullptr),
      mFaceLocalMtl(nullptr),
      mPalette(nullptr),
      mPaletteCount(0),
      mVertexColours(nullptr),
      mVertexOids(nullptr),
      mMin(0.0f, 0.0f, 0.0f),
      mMax(0.0f, 0.0f, 0.0f),
      mClosed(0),
      mConnected(0),
      mConvex(0),
      mLocalCom(0.0f, 0.0f, 0.0f),
      mNormalizedInertia(),
      mOuterRadius(0.0f),
      mVolume(0.0f),
      mInnerRadius(0.0f),
      mVertexMapCount(0),
      mVertexMap(nullptr) {}

CTriMesh_Descriptor::~CTriMesh_Descriptor() { Reset(); }

CTriMesh_Descriptor* CTriMesh_Descriptor::Hold(const CTriMesh_Descriptor* mesh) {
  auto* held = const_cast<CTriMesh_Descriptor*>(mesh);
  if (held) ++held->mHolders;
  return held;
}

void CTriMesh_Descriptor::Drop(const CTriMesh_Descriptor* mesh) {
  auto* held = const_cast<CTriMesh_Descriptor*>(mesh);
  if (!held || --held->mHolders > 0) return;
  cfg::DestroyObject(0, held);
}

void CTriMesh_Descriptor::Reset() {
  if (mPalette) cfg::DestroyObjects(0, mPalette);
  mPalette = nullptr;
  mPaletteCount = 0;
  mValid = 0;
  mNumVertices = mNumFaces = 0;
  mVertexData = mFaceData = mFaceLocalMtl = nullptr;
  mVertexColours = mVertexOids = nullptr;
  mMin = mMax = V(0.0f, 0.0f, 0.0f);
  // The tree's own stores are freed; its node and face data lived in the resource.
  mTree.~CTriMeshTree();
  ::new (static_cast<void*>(&mTree)) CTriMeshTree();
  mClosed = mConnected = mConvex = 0;
  mLocalCom = V(0.0f, 0.0f, 0.0f);
  for (float& f : mNormalizedInertia) f = 0.0f;
  mOuterRadius = mVolume = mInnerRadius = 0.0f;
  mSAT = res_trimesh::TConvexSAT();
  mVertexMapCount = 0;
  mVertexMap = nullptr;
  mLock = resLock();
}

bool CTriMesh_Descriptor::Load(const resLock& lock) { return Load(lock, GetMaterialManagerObject()); }

bool CTriMesh_Descriptor::Load(const resLock& lock, CMaterialManager* materials) {
  if (!BeginLoad(lock, mLock, [this] { Reset(); })) return false;
  // Every read below is checked; the first failure drops everything read so far.
  const auto fail = [this]() {
    Reset();
    return false;
  };

  s32 version = 0, closed = 0, convex = 0, connected = 0;
  if (!ReadInt(lock, "version", version) || !ReadInt(lock, "is_closed", closed) ||
      !ReadInt(lock, "is_convex", convex) || !ReadInt(lock, "is_connected", connected))
    return fail();
  (void)version;
  mClosed = closed != 0;
  mConvex = convex != 0;
  mConnected = connected != 0;

  if (!ReadUInt(lock, "num_vertices", mNumVertices) || !ReadUInt(lock, "num_faces", mNumFaces)) return fail();
  // 16-bit indices, with 0xFFFF kept for "no neighbour".
  if (mNumVertices > kMaxRecords || mNumFaces > kMaxRecords) return fail();

  TBytes vertices, faces, faceMtl;
  if (!ReadBytes(lock, "vec_vertex_data", false, vertices) ||
      vertices.mSize != u64(mNumVertices) * kVertexRecordSize)
    return fail();
  if (!ReadBytes(lock, "vec_face_data", false, faces) || faces.mSize != u64(mNumFaces) * kTriangleRecordSize)
    return fail();
  if (!ReadBytes(lock, "vec_face_local_mtl", false, faceMtl)) return fail();
  if (faceMtl.mSize != 0 && faceMtl.mSize != mNumFaces) return fail();
  mVertexData = vertices.mData;
  mFaceData = faces.mData;
  mFaceLocalMtl = faceMtl.mSize ? faceMtl.mData : nullptr;

  for (u32 i = 0; i < mNumVertices; ++i) {
    if (GetVertex(i).mTriangle >= mNumFaces) return fail();
  }
  for (u32 i = 0; i < mNumFaces; ++i) {
    const TMeshTriangle t = GetTriangle(i);
    for (u32 k = 0; k < 3; ++k) {
      if (t.mVertex[k] >= mNumVertices) return fail();
      if (t.mNeighbour[k] != TMeshTriangle::kOpenBorder && t.mNeighbour[k] >= mNumFaces) return fail();
    }
  }

  // The names are resolved last, once the whole descriptor is known good: the material table
  // never shrinks, so a refused descriptor must add nothing to it.
  const resLock palette = lock.DictFind("material_palette");
  u32 paletteCount = 0;
  if (palette.IsValid()) {
    if (palette.GetType() != res::TYPE_ARRAY || (palette.GetSize() && palette.GetElemSize())) return fail();
    paletteCount = palette.GetSize();
    for (u32 i = 0; i < paletteCount; ++i) {
      if (palette.Item(i).GetType() != res::TYPE_ID) return fail();
    }
  }
  if (paletteCount && !materials) return fail();
  for (u32 i = 0; mFaceLocalMtl && i < mNumFaces; ++i) {
    if (mFaceLocalMtl[i] >= paletteCount) return fail();
  }

  TBytes colours, oids;
  if (!ReadBytes(lock, "optional_vec_vertex_color", false, colours) ||
      !ReadBytes(lock, "optional_vec_vertex_oid", false, oids))
    return fail();
  mVertexColours = colours.mData;
  mVertexOids = oids.mData;

  float bounds[6];
  if (!ReadFloats(lock, "aabb_min", bounds, 3) || !ReadFloats(lock, "aabb_max", bounds + 3, 3)) return fail();
  {
    const V lo(bounds[0], bounds[1], bounds[2]);
    const V hi(bounds[3], bounds[4], bounds[5]);
    const V centre = col::v3::Mul(col::v3::Add(lo, hi), 0.5f);
    const V half = col::v3::Mul(col::v3::Mul(col::v3::Sub(hi, lo), 0.5f), 1.01f);
    mMin = col::v3::Sub(centre, half);
    mMax = col::v3::Add(centre, half);
  }
  float com[3];
  if (!ReadFloats(lock, "local_com", com, 3)) return fail();
  mLocalCom = V(com[0], com[1], com[2]);
  if (!ReadFloats(lock, "normalized_local_inertia", mNormalizedInertia, 9)) return fail();
  if (!ReadFloat(lock, "outer_radius_ccd", mOuterRadius)) return fail();

  if (mClosed) {
    const resLock closedSpecific = lock.DictFind("closed_specific");
    if (closedSpecific.IsValid()) {
      if (closedSpecific.GetType() != res::TYPE_DICT || !ReadFloat(closedSpecific, "volume", mVolume)) return fail();
    }
  }

  struct {
    const res_trimesh::TPolygonSAT* mPolygons = nullptr;
    const res_trimesh::TVertexSAT* mVertices = nullptr;
    const res_trimesh::THalfEdgeSAT* mHalfEdges = nullptr;
    const res_trimesh::TEdgeDirectionSAT* mDirections = nullptr;
    u32 mPolygonCount = 0, mVertexCount = 0, mHalfEdgeCount = 0, mDirectionCount = 0;
    bool mPresent = false;
  } sat;
  if (mConvex) {
    const resLock convexSpecific = lock.DictFind("convex_specific");
    if (convexSpecific.IsValid()) {
      if (convexSpecific.GetType() != res::TYPE_DICT || !ReadFloat(convexSpecific, "inner_radius_ccd", mInnerRadius))
        return fail();
      const resLock satSpecific = convexSpecific.DictFind("sat_specific");
      if (satSpecific.IsValid()) {
        if (satSpecific.GetType() != res::TYPE_DICT ||
            !ReadFeatureArray(satSpecific, "vec_p", sat.mPolygons, sat.mPolygonCount) ||
            !ReadFeatureArray(satSpecific, "vec_v", sat.mVertices, sat.mVertexCount) ||
            !ReadFeatureArray(satSpecific, "vec_he", sat.mHalfEdges, sat.mHalfEdgeCount) ||
            !ReadFeatureArray(satSpecific, "vec_ed", sat.mDirections, sat.mDirectionCount) ||
            !res_trimesh::TConvexSAT::Validate(sat.mPolygonCount, sat.mPolygons, sat.mVertexCount, sat.mVertices,
                                               sat.mHalfEdgeCount, sat.mHalfEdges, sat.mDirectionCount,
                                               sat.mDirections))
          return fail();
        sat.mPresent = true;
      }
    }
  }

  TBytes vertexMap;
  if (!ReadBytes(lock, "optional_map_vertices_o2f", false, vertexMap)) return fail();
  if (vertexMap.mPresent) {
    const resLock map = lock.DictFind("optional_map_vertices_o2f");
    mVertexMapCount = map.GetSize();
    mVertexMap = vertexMap.mData;
  }

  // The stored tree, used in place: its nodes and face slots must be whole and aligned.
  const resLock tree = lock.DictFind("tri_tree");
  if (tree.GetType() != res::TYPE_DICT) return fail();
  u32 treeFaces = 0, numNodes = 0, numLevels = 0;
  TBytes slots, nodes;
  float vol[2 * col::kNumBoundAxes], exp[2 * col::kNumBoundAxes];
  if (!ReadUInt(tree, "num_faces", treeFaces) || !ReadBytes(tree, "vec_face_data", true, slots) ||
      !ReadUInt(tree, "num_nodes", numNodes) || !ReadBytes(tree, "vec_nodes", true, nodes) ||
      !ReadFloats(tree, "vol", vol, 2 * col::kNumBoundAxes) || !ReadFloats(tree, "exp", exp, 2 * col::kNumBoundAxes) ||
      !ReadUInt(tree, "num_levels", numLevels))
    return fail();
  if (slots.mSize % sizeof(unsigned short) != 0 || nodes.mSize != u64(numNodes) * sizeof(Tree::Node)) return fail();
  if ((slots.mData && !Aligned(slots.mData, alignof(unsigned short))) ||
      (nodes.mData && !Aligned(nodes.mData, alignof(Tree::Node))))
    return fail();
  mTree.mNumFaces = treeFaces;
  mTree.mFaces = reinterpret_cast<const unsigned short*>(slots.mData);
  mTree.mNumNodes = numNodes;
  mTree.mNodes = reinterpret_cast<const Tree::Node*>(nodes.mData);
  for (u32 a = 0; a < col::kNumBoundAxes; ++a) {
    mTree.mVol.mAxis[a] = {vol[2 * a], vol[2 * a + 1]};
    mTree.mExp[a] = {exp[2 * a], exp[2 * a + 1]};
  }
  mTree.mNumLevels = numLevels;
  mTree.mDescriptor = this;
  if (!mTree.Validate(u32(slots.mSize / sizeof(unsigned short)))) return fail();

  if (paletteCount) {
    mPalette = cfg::CreateObjects<s32>(0, paletteCount);
    if (!mPalette) return fail();
    mPaletteCount = paletteCount;
    for (u32 i = 0; i < paletteCount; ++i) {
      // A full material table answers -1; such a face keeps the default material rather than
      // indexing outside the table.
      const s32 index = materials->FindOrAdd(palette.Item(i).GetId());
      mPalette[i] = index < 0 ? 0 : index;
    }
  }
  if (sat.mPresent) {
    mSAT.Set(sat.mPolygonCount, sat.mPolygons, sat.mVertexCount, sat.mVertices, sat.mHalfEdgeCount, sat.mHalfEdges,
             sat.mDirectionCount, sat.mDirections, mLocalCom.x, mLocalCom.y, mLocalCom.z, mInnerRadius, mOuterRadius);
  }
  mValid = 1;
  return true;
}

TMeshVertex CTriMesh_Descriptor::GetVertex(u32 index) const {
  const u8* p = mVertexData + u64(index) * kVertexRecordSize;
  return {LoadU16(p), LoadU16(p + 2), LoadVec3(p + 4)};
}

V CTriMesh_Descriptor::GetVertexPosition(u32 index) const {
  return LoadVec3(mVertexData + u64(index) * kVertexRecordSize + 4);
}

TMeshTriangle CTriMesh_Descriptor::GetTriangle(u32 index) const {
  const u8* p = mFaceData + u64(index) * kTriangleRecordSize;
  TMeshTriangle t;
  for (u32 k = 0; k < 3; ++k) {
    t.mVertex[k] = LoadU16(p + 2 * k);
    t.mNeighbour[k] = LoadU16(p + 6 + 2 * k);
  }
  t.mEdgeFlags = LoadU16(p + 12);
  t.mUnused = LoadU16(p + 14);
  t.mNormal = LoadVec3(p + 16);
  t.mPlaneOffset = LoadFloat(p + 28);
  return t;
}

bool CTriMesh_Descriptor::IsInsideTrianglePrism(const V& p, u32 t) const {
  const TMeshTriangle tri = GetTriangle(t);
  V corner[3];
  for (u32 k = 0; k < 3; ++k) corner[k] = GetVertexPosition(tri.mVertex[k]);
  for (u32 k = 0; k < 3; ++k) {
    const V e = col::v3::Sub(corner[(k + 1) % 3], corner[k]);
    if (col::v3::Dot(col::v3::Cross(tri.mNormal, e), col::v3::Sub(p, corner[k])) < 0.0f) return false;
  }
  return true;
}

bool CTriMesh_Descriptor::IsInsideTriangleVolume(const V& p, u32 t) const {
  if (!IsInsideTrianglePrism(p, t)) return false;
  const TMeshTriangle tri = GetTriangle(t);
  return col::v3::Dot(tri.mNormal, p) + tri.mPlaneOffset >= 0.0f;
}

bool CTriMesh_Descriptor::IsInEdgeRegion(const V& p, u32 t, u32 edge) const {
  const TMeshTriangle tri = GetTriangle(t);
  const u16 neighbour = tri.mNeighbour[edge];
  if (neighbour == TMeshTriangle::kOpenBorder) return true;
  const V a = GetVertexPosition(tri.mVertex[edge]);
  const V b = GetVertexPosition(tri.mVertex[(edge + 1) % 3]);
  const V e = col::v3::Sub(b, a);
  const V ap = col::v3::Sub(p, a);
  const V c = col::v3::Cross(tri.mNormal, e);
  const float cLengthSq = col::v3::LengthSq(c);
  const V cHat = cLengthSq > 0.0f ? col::v3::Mul(c, 1.0f / std::sqrt(cLengthSq)) : c;
  if (!(col::v3::Dot(cHat, ap) < 0.0f)) return false;
  const V cOther = col::v3::Mul(col::v3::Cross(GetTriangle(neighbour).mNormal, e), -1.0f);
  if (!(col::v3::Dot(cOther, ap) < 0.0f)) return false;
  return col::v3::Dot(ap, e) > 0.0f && col::v3::Dot(col::v3::Sub(b, p), e) > 0.0f;
}

float CTriMesh_Descriptor::RayHitDistance(const V& origin, const V& direction) const {
  constexpr float kMinDeterminant = 0.0001f;
  const float reach = 2.0f * mOuterRadius;
  for (u32 f = 0; f < mNumFaces; ++f) {
    const TMeshTriangle tri = GetTriangle(f);
    const V a = GetVertexPosition(tri.mVertex[0]);
    const V e1 = col::v3::Sub(GetVertexPosition(tri.mVertex[1]), a);
    const V e2 = col::v3::Sub(GetVertexPosition(tri.mVertex[2]), a);
    const V pv = col::v3::Cross(direction, e2);
    const float det = col::v3::Dot(e1, pv);
    if (std::fabs(det) < kMinDeterminant) continue;
    const float inv = 1.0f / det;
    const V tv = col::v3::Sub(origin, a);
    const float u = col::v3::Dot(tv, pv) * inv;
    if (u < 0.0f || u > 1.0f) continue;
    const V qv = col::v3::Cross(tv, e1);
    const float v = col::v3::Dot(direction, qv) * inv;
    if (v < 0.0f || u + v > 1.0f) continue;
    const float t = col::v3::Dot(e2, qv) * inv;
    if (t >= 0.0f && t < reach) return t;
  }
  return 0.0f;
}

u32 CTriMesh_Descriptor::SupportVertex(const V& direction) const {
  if (mNumVertices < 2) return 0;
  u32 best = 0;
  float bestDot = col::v3::Dot(direction, GetVertexPosition(0));
  for (u32 i = 1; i < mNumVertices; ++i) {
    const float d = col::v3::Dot(direction, GetVertexPosition(i));
    if (d > bestDot) {
      bestDot = d;
      best = i;
    }
  }
  return best;
}

void CTriMesh_Descriptor::ExtremeVertices(const V& direction, u32& minIndex, u32& maxIndex) const {
  minIndex = maxIndex = 0;
  if (mNumVertices == 0) return;
  float lo = col::v3::Dot(direction, GetVertexPosition(0));
  float hi = lo;
  for (u32 i = 1; i < mNumVertices; ++i) {
    const float d = col::v3::Dot(direction, GetVertexPosition(i));
    if (d < lo) {
      lo = d;
      minIndex = i;
    }
    if (d > hi) {
      hi = d;
      maxIndex = i;
    }
  }
}

}  // namespace qoz::phy
