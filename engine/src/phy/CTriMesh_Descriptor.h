#pragma once
// The shared description of a triangle-mesh shape, read from a "phyMesh_Descriptor" resource entry:
// vertices and triangles with their adjacency, per-face materials, bounds, mass properties, the
// stored triangle tree and, for convex meshes, the separating-axis features. The records stay in
// the resource (kept loaded by the lock); only the material palette is the descriptor's own.
//
// The resource is outside input: Load checks every count, index and array length before anything
// is kept, and refuses a malformed descriptor whole.
#include "numeric/GVec.h"
#include "phy/col/TConvexSAT.h"
#include "phy/col/TriTree.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::phy {

class CMaterialManager;
class CTriMesh_Descriptor;

// One vertex record (16 bytes in the resource).
struct TMeshVertex {
  u16 mTriangle;  // one triangle using the vertex
  u16 mFlags;     // bits 0-1: the vertex's convexity flag
  GVec3<float> mPosition;
};

// One triangle record (32 bytes in the resource). Edge k joins corner k and corner (k + 1) mod 3.
struct TMeshTriangle {
  static constexpr u16 kOpenBorder = 0xFFFF;

  u16 mVertex[3];
  u16 mNeighbour[3];  // kOpenBorder where the edge has no neighbour
  u16 mEdgeFlags;     // edge k in bits 3k to 3k + 2, its two low bits the edge's convexity flag
  u16 mUnused;
  GVec3<float> mNormal;
  float mPlaneOffset;  // n.p + mPlaneOffset = 0 on the plane

  u32 EdgeFlags(u32 edge) const { return (mEdgeFlags >> (3 * edge)) & 7u; }
};

// The mesh's stored tree, answering its face tests from the mesh's own records.
class CTriMeshTree : public col::CEditableTriTree_base<unsigned short> {
 public:
  u32 GetNumFaces() const override;
  void GetTriangle(u32 face, GVec3<float>& a, GVec3<float>& b, GVec3<float>& c) const override;
  s32 Wrapper_ClipRay(col::Ray3f& ray, const unsigned short* first, const unsigned short* last) const override;
  s32 Wrapper_ClipThickRay(col::ThickRay3f& ray, const unsigned short* first,
                           const unsigned short* last) const override;

  const CTriMesh_Descriptor* mDescriptor = nullptr;
};

class CTriMesh_Descriptor {
 public:
  static constexpr u32 kVertexRecordSize = 16;
  static constexpr u32 kTriangleRecordSize = 32;
  static constexpr u32 kMaxRecords = 0xFFFF;

  CTriMesh_Descriptor();
  ~CTriMesh_Descriptor();
  CTriMesh_Descriptor(const CTriMesh_Descriptor&) = delete;
  CTriMesh_Descriptor& operator=(const CTriMesh_Descriptor&) = delete;

  // Reads the descriptor the lock designates, resolving its material names through the module's
  // material manager. False, with the descriptor left as constructed, for an invalid lock, a
  // malformed descriptor or a palette that needs a material manager while none exists.
  bool Load(const resLock& lock);
  // The same with the given material manager (null: only a descriptor without palette loads).
  bool Load(const resLock& lock, CMaterialManager* materials);

  TMeshVertex GetVertex(u32 index) const;
  GVec3<float> GetVertexPosition(u32 index) const;
  TMeshTriangle GetTriangle(u32 index) const;

  // p within the prism over triangle t: (n x e_k).(p - corner k) >= 0 on every edge.
  bool IsInsideTrianglePrism(const GVec3<float>& p, u32 t) const;
  // The prism test and p on or in front of the plane.
  bool IsInsideTriangleVolume(const GVec3<float>& p, u32 t) const;
  // p in the region beyond edge k shared by t and its neighbour; always true at an open border.
  bool IsInEdgeRegion(const GVec3<float>& p, u32 t, u32 edge) const;
  // The distance of the first triangle (in record order) the line o + t.u crosses with
  // 0 <= t < 2 x outer radius, either side facing; 0 when none does.
  float RayHitDistance(const GVec3<float>& origin, const GVec3<float>& direction) const;
  // The vertex furthest along u (the earliest on ties); 0 with fewer than two vertices.
  u32 SupportVertex(const GVec3<float>& direction) const;
  void ExtremeVertices(const GVec3<float>& direction, u32& minIndex, u32& maxIndex) const;

  resLock mLock;
  s32 mValid;
  u32 mNumVertices;
  u32 mNumFaces;
  const u8* mVertexData;
  const u8* mFaceData;
  const u8* mFaceLocalMtl;  // one palette index per face; null when the resource has none
  s32* mPalette;            // material indices
  u32 mPaletteCount;
  const u8* mVertexColours;
  const u8* mVertexOids;
  GVec3<float> mMin;
  GVec3<float> mMax;
  CTriMeshTree mTree;
  u8 mClosed;
  u8 mConnected;
  u8 mConvex;
  GVec3<float> mLocalCom;
  float mNormalizedInertia[9];
  float mOuterRadius;
  float mVolume;
  float mInnerRadius;
  res_trimesh::TConvexSAT mSAT;
  u32 mVertexMapCount;
  const u8* mVertexMap;

  // The descriptor's holders: the shape manager's record and each geometry over it. A geometry may
  // outlive the module (and its shape manager): the descriptor goes with its last holder.
  static CTriMesh_Descriptor* Hold(const CTriMesh_Descriptor* mesh);
  static void Drop(const CTriMesh_Descriptor* mesh);
  u32 GetHolderCount() const { return mHolders; }

 private:
  u32 mHolders = 1;

  // Back to the state of a new descriptor.
  void Reset();
};

}  // namespace qoz::phy
