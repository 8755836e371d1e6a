#pragma once
// The drawable mesh resource: a range of vertices and 16-bit indices in a geometry buffer, divided
// into subsets that each name a material, with the skin poses of a skinned mesh, a bounding volume, a
// map of welded vertices and the per-vertex table physics reads ("MapF2O").
//
// Its loader reads a mesh description:
//   { .Format Float .VertexFormat 2 .Subsets [ { .MtlID Stone .RangeIdx [ 0 3 ] .RangeVtx [ 0 3 ] } ]
//     .Indices [!2 000001000200 ] .Vertices [!12 ...three positions... ]
//     .BV { .Min [ 0 0 0 ] .Max [ 1 1 0 ] .Sphere [ 0.5 0.5 0 0.71 ] } }
// "Format" "Compressed" stores each attribute as its own stream (normals, tangents, texture
// coordinates and weights as half floats, the bitangent as a sign byte) and the indices delta-coded.
#include "gal/CGeometryBuffer.h"
#include "gal/CResource.h"
#include "numeric/GVec.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz::gal {

// Vertex-format bits (bit s for stream s of the geometry buffer).
namespace VertexFormat {
enum : u32 {
  kPosition = 0x2,
  kNormal = 0x4,
  kTangent = 0x8,
  kBiTangent = 0x10,
  kColor0 = 0x20,
  kTexUV0 = 0x40,
  kTexUV1 = 0x80,
  kBone = 0x100,
  kWeight = 0x200,
  kCustom0 = 0x400,
  kCustom1 = 0x800,
  kCustom2 = 0x1000,
  kSkinned = 0x300,
};
}  // namespace VertexFormat

class CSubSet {
 public:
  qot::HashStringNS mMaterial;
  // Relative to the geometry's range.
  u32 mFirstIndex = 0;
  u32 mEndIndex = 0;
  u32 mFirstVertex = 0;
  u32 mEndVertex = 0;
  u32 mIndexCapacity = 0;
  u32 mVertexCapacity = 0;
  u8 mSingleBone = 0;
  // Bone indices of the subset's vertices to skin-pose indices; empty: they are skin-pose indices.
  dtl::vector<u8> mPalette;

  u32 GetIndexCount() const { return mEndIndex - mFirstIndex; }
  u32 GetVertexCount() const { return mEndVertex - mFirstVertex; }
};

class CGeometry : public CResource {
 public:
  using TRef = dtl::CRefPtr<CGeometry>;

  struct TSkinPose {
    qot::HashStringNS mBoneName;
    float mXForm[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // 3 rows of 4, translation last
    float mRotation[4] = {0, 0, 0, 1};
    float mPosition[3] = {0, 0, 0};
    float mBV[4] = {0, 0, 0, -1};  // centre and radius; -1 when no vertex is bound to the pose
  };

  // What the description loader reads: the root of a mesh description and the attributes wanted.
  struct TDescription {
    resLock mRoot;
    u32 mFormatMask = 0xFFFFFFFFu;
  };

  enum EBoundingVolume : u32 { kBVKeep = 0, kBVCompute = 1, kBVInfinite = 2, kBVGiven = 3 };

  explicit CGeometry(const qot::HashStringNS& name);
  ~CGeometry() override;

  static TRef Create(const qot::HashStringNS& name, const TResourceLoader& loader, const dtl::any& argument,
                     bool loadNow);
  static CGeometry* Find(const qot::HashStringNS& name);
  static bool ReloadAll();
  static bool InvalidateAll();
  static u32 GetLiveCount();
  // At the last reference: destroyed and given back to the kind's pool.
  void Destroy() override;
  // A loader delegate over LoadDescription; its argument is a TDescription.
  static bool DescriptionLoader(CResource* resource, const dtl::any& argument);

  // Empties the geometry into a new buffer of that format. Always 1.
  int Setup(u32 primitiveType, u32 vertexFormat, u32 usage);
  // The new subset's index; it starts where the range ends.
  u32 AddSubSet(const qot::HashStringNS& material, const u8* palette, u32 paletteLength);
  int ResizeSubSet(u32 subset, u32 vertexCount, u32 indexCount);
  // subset -1: the whole range. Modes of CGeometryBuffer (2 read, 4 write).
  int Lock(u32 mode, s32 subset);
  int LockRead(s32 subset);
  int Unlock(u32 boundingVolume, float minX, float minY, float minZ, float maxX, float maxY, float maxZ, float radius);
  void SetBoundingVolume(u32 kind, float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                         float radius);
  // The streams of the current lock; null without a buffer.
  CGeometryData* GetVertexFormat();
  u32 GetFirstVertex() const;
  u32 GetVertexCount() const;
  u32 GetFirstIndex() const;
  u32 GetIndexCount() const;

  static TRef Clone(const CGeometry& source, u32 addFormat, u32 removeFormat, u32 usage);
  // Fills the geometry from a mesh description; mask limits the attributes that reach the buffer.
  bool LoadDescription(const resLock& root, u32 formatMask);

  // The sphere whose radius is the mean distance of the points to a centre moved towards it.
  static void FitSphere(const GVec3<float>* points, u32 count, u32 iterations, GVec3<float>& centre, float& radius);
  void BuildWeldMap();
  void ComputeSkinPoseBounds();

  u32 GetMemorySize() const override;
  void Unload() override;

  CGeometryBuffer* GetBuffer() const { return mBuffer.get(); }
  s32 GetRange() const { return mRange; }
  u32 GetPrimitiveType() const { return mPrimitiveType; }
  u32 GetFormat() const { return mVertexFormat; }
  u32 GetSubSetCount() const { return mSubSets.size(); }
  const CSubSet& GetSubSet(u32 i) const { return mSubSets[i]; }
  u32 GetSkinPoseCount() const { return mSkinPoses.size(); }
  const TSkinPose& GetSkinPose(u32 i) const { return mSkinPoses[i]; }
  const dtl::vector<u32>& GetWeldMap() const { return mWeldMap; }
  const float* GetBoxMin() const { return mBoxMin; }
  const float* GetBoxMax() const { return mBoxMax; }
  const float* GetSphere() const { return mSphere; }
  // The physics table and its length (what the description held).
  const u32* GetMapF2O() const { return mMapF2O; }
  u32 GetMapF2OCount() const { return mMapF2OCount; }
  bool HasSharedRange() const { return mSharedRange != 0; }

 private:
  void ResetBounds();
  void SetMapF2O(const u32* values, u32 count);

  CGeometryBuffer::TRef mBuffer;
  dtl::vector<TSkinPose> mSkinPoses;
  dtl::vector<CSubSet> mSubSets;
  u32 mPrimitiveType = 0;
  u32 mVertexFormat = 0;
  dtl::vector<u32> mWeldMap;
  s32 mRange = -1;
  float mBoxMin[3];
  float mBoxMax[3];
  float mSphere[4];
  u32* mMapF2O = nullptr;
  u32 mMapF2OCount = 0;
  u8 mSharedRange = 0;
};

}  // namespace qoz::gal
