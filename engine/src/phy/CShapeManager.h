#pragma once
// qoz::phy::CShapeManager: the physics module's shape manager, one per module, created by Init. It
// keeps the triangle-mesh descriptors that mesh geometries share, each in a counted record, and the
// one shared box description that box-against-convex tests rescale to each box in turn.
#include "phy/GDynamicIterablePool.h"
#include "phy/col/TConvexSAT.h"
#include "res/resLock.h"

namespace qoz::phy {

class CTriMesh_Descriptor;

struct TShape_Descriptor {
  enum EKind : u32 {
    kReleased = 0,
    // The record owns a triangle-mesh descriptor.
    kTriMesh = 2,
  };
  u32 mKind;
  CTriMesh_Descriptor* mMesh;
  u32 mRefCount;
  // Non-zero: the record survives a count of 0.
  u32 mKeep;
  u32 mUser;
};

class CShapeManager {
 public:
  CShapeManager() = default;
  ~CShapeManager();
  CShapeManager(const CShapeManager&) = delete;
  CShapeManager& operator=(const CShapeManager&) = delete;

  // A new record (count 0) over a new descriptor read from the dictionary's "phyMesh_Descriptor"
  // entry; nothing is shared between loads. Null when the entry is missing, the reader refuses it or
  // no memory is left.
  TShape_Descriptor* LoadMeshDescriptor(const resLock& lock, u32 keep, u32 user);
  TShape_Descriptor* AddRef(TShape_Descriptor* record);
  // One reference fewer; at 0 (without the keep word) the descriptor is destroyed and the record
  // goes back to the pool. A record that is not a live one of this manager is left alone.
  void Release(TShape_Descriptor* record);
  // Destroys every descriptor; every record handed out is gone.
  void Clear();
  // The record is one this manager handed out and has not taken back.
  bool IsLive(const TShape_Descriptor* record) const;
  u32 GetRecordCount() const { return mDescriptors.GetCount(); }

  // Each caller rescales it with SetHalfExtents before use, so these tests run on one thread.
  res_trimesh::TBoxSAT* GetBoxSAT() { return &mBoxSAT; }

 private:
  void Destroy(TShape_Descriptor* record);

  GDynamicIterablePool<TShape_Descriptor, 5> mDescriptors{100};
  res_trimesh::TBoxSAT mBoxSAT;
};

}  // namespace qoz::phy
