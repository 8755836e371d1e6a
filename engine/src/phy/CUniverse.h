#pragma once
// qoz::phy::CUniverse: one independent physics world. It owns its geometries, one broad phase and
// one persistent pair table; each step refreshes the moved members' volumes, finds the overlapping
// pairs and advances every scripted motion.
#include "numeric/GVec.h"
#include "phy/CEntityProxy.h"
#include "phy/GDynamicIterablePool.h"
#include "phy/IEntity.h"
#include "phy/TGeomExt.h"
#include "phy/col/BoundingVolume.h"
#include "phy/col/bp/IBroadPhase.h"
#include "phy/phyUniverse.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz {
class phyReportCollector;
}

namespace qoz::phy {

class CConstrainedRigidSystem;

class CGeom;
class CGroup;
struct TShape_Descriptor;

class CUniverse final : public IEntity {
 public:
  // Null (with nothing made) for a broad-phase type outside 0-3, grid parameters the spatial hash
  // refuses, a capacity past the broad phases' 16-bit limit, or no memory.
  static CUniverse* Create(const TUniverseDescriptor& descriptor);
  // Destroys every member, then the universe; unlinks it from the module's list.
  static void Destroy(CUniverse* universe);
  static CUniverse* GetFirst();
  CUniverse* GetNext() const { return mNextUniverse; }

  // IEntity
  EEntityKind GetType() const override { return EEntityKind_Universe; }
  void GetEntity(phyEntity& out) override;
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(mProxy); }
  qot::HashStringNS GetName() override;
  void* GetUserData() const override { return mUserData; }
  bool IsEnabled() const override { return true; }
  void SetGroup(CGroup*) override {}
  CGroup* GetGroup() const override { return nullptr; }

  CEntityProxy<IEntity>* GetProxyObject() const { return mProxy; }
  void SetName(const qot::HashStringNS& name) { mName = name; }
  // Every enabled system gets it at once; disabled ones when they are enabled again.
  void SetGravity(const GVec3<float>& g);
  const GVec3<float>& GetGravity() const { return mGravity; }
  void SetTimeScale(float scale) { mScale[2] = scale; }
  float GetTimeScale() const { return mScale[2]; }

  // Geometries made here are added at once; null when no memory is left (or, for a plane, the
  // normal is zero).
  CGeom* CreateSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& offset, u32 flags);
  CGeom* CreateCapsule(float radius, float height, const GPosQuat<float>& pose, const GPosQuat<float>& offset,
                       u32 flags);
  CGeom* CreateBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose, const GPosQuat<float>& offset,
                   u32 flags);
  CGeom* CreatePlane(const GVec3<float>& point, const GVec3<float>& normal, u8 halfSpace);
  // Mesh geometries over a live shape record of the module's shape manager, which they take one
  // reference on; null for any other record. The ground is placed where its triangles are.
  CGeom* CreateConvexMesh(TShape_Descriptor* descriptor, const GPosQuat<float>& pose, u32 flags);
  CGeom* CreateFullMesh(TShape_Descriptor* descriptor, const GPosQuat<float>& pose, u32 flags);
  CGeom* CreateGroundMesh(TShape_Descriptor* descriptor);
  // Removes and destroys a geometry of this universe.
  void DestroyGeom(CGeom* geom);

  // A constrained rigid system added to the universe; null when the settings are refused or no
  // memory is left.
  ISystemEntity* CreateCRS(const TCRSSettings& settings);
  // The enabled rigid systems in order; null at the end.
  ISystemEntity* GetFirstCRS() const;
  ISystemEntity* GetNextCRS(const ISystemEntity* system) const;
  // A particle system read from its descriptor (the dictionary the lock designates) and added to
  // the universe; null, with nothing built, when the descriptor is refused or no memory is left.
  ISystemEntity* CreateCPS(const resLock& descriptor);

  // A new empty group at the end of the group list; null when no memory is left.
  CGroup* CreateGroup(const qot::HashStringNS& name);
  // Unlinks the group (a group of another universe is left alone).
  void RemoveGroup(CGroup* group);
  CGroup* GetFirstGroup() const { return mFirstGroup; }

  void AddEntity(IEntity* entity);
  void RemoveEntity(IEntity* entity);
  void EntityMoved(IEntity* entity);
  void UpdateCollisions();
  // dt scaled by the time scale; the report collector goes to the rigid systems.
  void Update(float dt, const phyReportCollector& collector);
  // Held while any of its systems steps: geometries destroyed meanwhile (from a response
  // callback) go when the last step ends, since the pass still walks their pairs.
  void BeginStep() { ++mStepDepth; }
  void EndStep();
  bool IsStepping() const { return mStepDepth != 0; }
  // A rigid system with removals waiting for the step's end; each is told once at the end.
  bool DeferUntilStepEnd(CConstrainedRigidSystem* system);
  // The records a system handed out of its bodies go at once when its bodies change: the
  // receiving systems must not keep the geometry of a destroyed body until the next collision pass.
  void ReleaseChainsOf(ISystemEntity* system);
  // True when the universe steps and will destroy the system at the step's end.
  bool DestroyAfterStep(ISystemEntity* system);
  // The bounds of all enabled members.
  void GetBounds(col::TBoundingVolume& out);
  // Moved members' volumes into the broad phase, then the broad phase's own update.
  void RefreshProxyVolumes();
  // The bounds cache, rebuilt first when marked.
  const col::TBoundingVolume& GetCachedBounds();

  bp::IBroadPhase* GetBroadPhase() const { return mBroadPhase; }
  bp::TPairTable* GetPairTable() const { return mPairs; }
  // The lists: enabled moving, enabled static and disabled geometries, in order of addition.
  enum EList { kMoving, kStatic, kDisabled, kListCount };
  CGeom* First(EList list) const { return mLists[list].mFirst; }
  u32 CountMembers(EList list) const;
  // The systems' lists, each in order of addition.
  enum ESystemList { kEnabledCRS, kDisabledCRS, kEnabledCPS, kDisabledCPS, kSystemListCount };
  const dtl::vector<ISystemEntity*>& GetSystems(ESystemList list) const { return mSystems[list]; }
  u32 GetExtensionCount() const { return mExtensions.GetCount(); }
  // Counts every member and system that left: whoever keeps pointers to members across calls (an
  // intersection query's pairs) sees from it whether they may have gone.
  u32 GetRemovalCount() const { return mRemovals; }
  // The enabled ground-mesh geometries.
  const dtl::vector<CGeom*>& GetGroundMeshes() const { return mGroundMeshes; }

  // Made and ended only through Create and Destroy.
  CUniverse() = default;
  ~CUniverse() override;
  CUniverse(const CUniverse&) = delete;
  CUniverse& operator=(const CUniverse&) = delete;

 private:

  struct TList {
    CGeom* mFirst = nullptr;
    CGeom* mLast = nullptr;
  };
  void Link(EList list, CGeom* geom);
  void Unlink(CGeom* geom);
  void DropPairsOf(void* proxy);
  void AddSystem(ISystemEntity* system);
  void RemoveSystem(ISystemEntity* system);
  // The pair's chain of extensions: the records its systems are handed for it (Algorithms).
  IMemberEntity* EntityOfKey(bp::TPair::TKey key) const;
  TGeomExt* BuildChain(IMemberEntity* e1, IMemberEntity* e2);
  TGeomExt* UpdateChain(IMemberEntity* e1, IMemberEntity* e2, TGeomExt* chain);
  void ReleaseChain(IMemberEntity* e1, IMemberEntity* e2, TGeomExt* chain);
  void ReleaseChainOf(bp::TPair* pair);

  CUniverse* mNextUniverse = nullptr;
  CUniverse* mPrevUniverse = nullptr;
  void* mUserData = nullptr;
  u32 mMaxGeoms = 0;
  u32 mExtraProxies = 0;
  float mScale[3] = {1.0f, 1.0f, 1.0f};
  GVec3<float> mGravity{0.0f, 0.0f, -9.8f};
  TList mLists[kListCount];
  dtl::vector<ISystemEntity*> mSystems[kSystemListCount];
  dtl::vector<CGeom*> mGroundMeshes;
  GDynamicIterablePool<TGeomExt, 5> mExtensions{0};
  u32 mMovedCount = 0;
  CGroup* mFirstGroup = nullptr;
  CGroup* mLastGroup = nullptr;
  u32 mRemovals = 0;
  u32 mStepDepth = 0;
  dtl::vector<CGeom*> mDoomedGeoms;
  dtl::vector<CConstrainedRigidSystem*> mDeferredSystems;
  dtl::vector<ISystemEntity*> mLeavingSystems;
  dtl::vector<ISystemEntity*> mDoomedSystems;
  bp::IBroadPhase* mBroadPhase = nullptr;
  bp::TPairTable* mPairs = nullptr;
  col::TBoundingVolume mBounds = col::TBoundingVolume::OfKind(col::EVolumeKind_Box);
  u8 mBoundsRebuild = 1;
  u32 mBoundsMerges = 0;
  col::TBoundingVolume mStaticBounds = col::TBoundingVolume::OfKind(col::EVolumeKind_Box);
  u8 mStaticRebuild = 1;
  CEntityProxy<IEntity>* mProxy = nullptr;
  qot::HashStringNS mName;
};

// The system behind an entity (a rigid or particle system), null for any other.
ISystemEntity* AsSystem(IEntity* entity);
// The universe behind an entity, null when it is none or gone.
CUniverse* AsUniverse(IEntity* entity);

}  // namespace qoz::phy
