#include "phy/CUniverse.h"

#include "phy/CGeom.h"
#include "phy/TCollisionInfo.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

CUniverse* gFirstUniverse = nullptr;

// The broad phase's objects are the members' IMemberEntity faces.
void* BroadPhaseObject(CGeom* geom) { return static_cast<IMemberEntity*>(geom); }

u32 UniversePairFilter(void* a, void*, void* b, void*) {
  return CollisionFilter(static_cast<IMemberEntity*>(a), static_cast<IMemberEntity*>(b)) ? 1u : 0u;
}

u32 ProxyClassOf(const CGeom* geom) {
  u32 cls = (geom->mFlags & kGeomBoundary) ? u32(bp::BPC_Boundary) : u32(bp::BPC_Regular);
  if (geom->mFlags & kGeomStatic) cls |= bp::BPC_Static;
  return cls;
}

}  // namespace

CUniverse* CUniverse::Create(const TUniverseDescriptor& d) {
  const u64 capacity = u64(d.mMaxGeoms) + d.mExtraProxies;
  if (capacity > 0xFFFFu || d.mInitialPairCapacity > 0xFFFFu) return nullptr;
  bp::IBroadPhase* broadPhase =
      bp::CreateBroadPhase(d.mBroadPhaseType, u16(capacity), d.mGridSize, d.mCellLength, d.mGridFactor);
  if (!broadPhase) return nullptr;
  auto* pairs = cfg::CreateObject<bp::TPairTable>(0, cfg::TMemoryMonitorInfo(), u16(d.mInitialPairCapacity));
  CUniverse* universe = pairs ? cfg::CreateObject<CUniverse>(0) : nullptr;
  CEntityProxy<IEntity>* proxy = universe ? CEntityProxy<IEntity>::Create(universe) : nullptr;
  if (!proxy) {
    cfg::DestroyObject(0, universe);
    cfg::DestroyObject(0, pairs);
    bp::DestroyBroadPhase(broadPhase);
    return nullptr;
  }
  universe->mProxy = proxy;
  universe->mBroadPhase = broadPhase;
  universe->mPairs = pairs;
  universe->mMaxGeoms = d.mMaxGeoms;
  universe->mExtraProxies = d.mExtraProxies;
  // Appended: the module's list is in creation order.
  CUniverse** tail = &gFirstUniverse;
  CUniverse* prev = nullptr;
  while (*tail) {
    prev = *tail;
    tail = &(*tail)->mNextUniverse;
  }
  *tail = universe;
  universe->mPrevUniverse = prev;
  return universe;
}

void CUniverse::Destroy(CUniverse* universe) {
  if (!universe) return;
  if (universe->mPrevUniverse) universe->mPrevUniverse->mNextUniverse = universe->mNextUniverse;
  else gFirstUniverse = universe->mNextUniverse;
  if (universe->mNextUniverse) universe->mNextUniverse->mPrevUniverse = universe->mPrevUniverse;
  cfg::DestroyObject(0, universe);
}

CUniverse* CUniverse::GetFirst() { return gFirstUniverse; }

CUniverse::~CUniverse() {
  for (u32 list = 0; list < kListCount; ++list) {
    while (CGeom* geom = mLists[list].mFirst) {
      Unlink(geom);
      cfg::DestroyObject(0, geom);
    }
  }
  bp::DestroyBroadPhase(mBroadPhase);
  cfg::DestroyObject(0, mPairs);
  if (mProxy) mProxy->Detach();
}

void CUniverse::GetEntity(phyEntity& out) { out = phyEntity(EEntityKind_Universe, mProxy, nullptr, GetProxy()); }

qot::HashStringNS CUniverse::GetName() {
  if (mName.IsEmpty()) mName = MakeEntityName(EEntityKind_Universe, this);
  return mName;
}

void CUniverse::Link(EList list, CGeom* geom) {
  TList& l = mLists[list];
  geom->mNext = nullptr;
  geom->mPrev = l.mLast;
  if (l.mLast) l.mLast->mNext = geom;
  else l.mFirst = geom;
  l.mLast = geom;
  geom->mList = s8(list);
}

void CUniverse::Unlink(CGeom* geom) {
  if (geom->mList < 0) return;
  TList& l = mLists[geom->mList];
  if (geom->mPrev) geom->mPrev->mNext = geom->mNext;
  else l.mFirst = geom->mNext;
  if (geom->mNext) geom->mNext->mPrev = geom->mPrev;
  else l.mLast = geom->mPrev;
  geom->mNext = geom->mPrev = nullptr;
  geom->mList = -1;
}

u32 CUniverse::CountMembers(EList list) const {
  u32 n = 0;
  for (const CGeom* g = mLists[list].mFirst; g; g = g->mNext) ++n;
  return n;
}

template <class TGeom, class... Args>
static CGeom* MakeGeom(CUniverse* universe, Args&&... args) {
  TGeom* geom = cfg::CreateObject<TGeom>(0, cfg::TMemoryMonitorInfo(), universe, static_cast<Args&&>(args)...);
  if (!geom) return nullptr;
  if (!geom->GetProxyObject()) {
    cfg::DestroyObject(0, geom);
    return nullptr;
  }
  universe->AddEntity(geom);
  return geom;
}

CGeom* CUniverse::CreateSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& offset, u32 flags) {
  return MakeGeom<CGeomSphere>(this, radius, pose, offset, flags);
}

CGeom* CUniverse::CreateCapsule(float radius, float height, const GPosQuat<float>& pose,
                                const GPosQuat<float>& offset, u32 flags) {
  return MakeGeom<CGeomCapsule>(this, radius, height, pose, offset, flags);
}

CGeom* CUniverse::CreateBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                            const GPosQuat<float>& offset, u32 flags) {
  return MakeGeom<CGeomBox>(this, halfSizes, pose, offset, flags);
}

CGeom* CUniverse::CreatePlane(const GVec3<float>& point, const GVec3<float>& normal, u8 halfSpace) {
  numeric::TQuaternion<float> orientation;
  float offset;
  // A zero normal has no direction to face: no plane rather than a division by zero.
  if (!PlaneOrientation(point, normal, orientation, offset)) return nullptr;
  return MakeGeom<CGeomPlane>(this, point, normal, halfSpace);
}

void CUniverse::DestroyGeom(CGeom* geom) {
  if (!geom || geom->GetUniverse() != this) return;
  RemoveEntity(geom);
  cfg::DestroyObject(0, geom);
}

void CUniverse::AddEntity(IEntity* entity) {
  CGeom* geom = AsGeom(entity);
  // Systems join with the rigid and particle systems; nothing else lives in a universe.
  if (!geom || geom->mList >= 0) return;
  if (!geom->IsEnabled()) {
    Link(kDisabled, geom);
    return;
  }
  if (geom->mFlags & kGeomStatic) {
    Link(kStatic, geom);
    mStaticRebuild = 1;
  } else {
    Link(kMoving, geom);
  }
  mBoundsRebuild = 1;
  geom->mBroadPhaseProxy = mBroadPhase->AddProxy(BroadPhaseObject(geom), nullptr, geom->GetVolume(), ProxyClassOf(geom));
}

void CUniverse::DropPairsOf(void* proxy) {
  // Geometry pairs carry no extension chain until the systems hand them out.
  mPairs->DropPairsOf(reinterpret_cast<bp::TPair::TKey>(proxy), [](bp::TPair*) {});
}

void CUniverse::RemoveEntity(IEntity* entity) {
  CGeom* geom = AsGeom(entity);
  if (!geom || geom->mList < 0) return;
  const bool wasEnabled = geom->mList != kDisabled;
  if (wasEnabled && geom->mList == kStatic) mStaticRebuild = 1;
  Unlink(geom);
  if (!wasEnabled) return;
  mBoundsRebuild = 1;
  if (geom->mBroadPhaseProxy) {
    void* proxy = geom->mBroadPhaseProxy;
    geom->mBroadPhaseProxy = nullptr;
    mBroadPhase->RemoveProxy(proxy);
    DropPairsOf(proxy);
  }
}

void CUniverse::EntityMoved(IEntity* entity) {
  CGeom* geom = AsGeom(entity);
  if (!geom) return;
  if (geom->mList == kStatic) {
    // A static geometry is expected to stay: it leaves, the pairs settle, and it joins again.
    RemoveEntity(geom);
    UpdateCollisions();
    AddEntity(geom);
  }
  ++mMovedCount;
  if (++mBoundsMerges > 50) {
    mBoundsRebuild = 1;
    mBoundsMerges = 0;
    return;
  }
  if (geom->IsEnabled()) col::Merge(mBounds, geom->GetVolume());
}

void CUniverse::RefreshProxyVolumes() {
  if (mMovedCount == 0) return;
  for (CGeom* g = mLists[kMoving].mFirst; g; g = g->mNext) {
    if (g->mBroadPhaseProxy) mBroadPhase->SetProxyVolume(g->mBroadPhaseProxy, g->GetVolume());
  }
  mMovedCount = 0;
}

void CUniverse::UpdateCollisions() {
  RefreshProxyVolumes();
  mPairs->Update();
  mBroadPhase->Update();
  mBroadPhase->TestAll(*mPairs, &UniversePairFilter,
                       bp::BPT_RegularPairs | bp::BPT_CrossPairs | bp::BPT_Persistent);
}

void CUniverse::Update(float dt, const phyReportCollector&) {
  const float scaled = dt * mScale[2];
  UpdateCollisions();
  // The rigid and particle systems step here once they exist; then the scripted motion.
  for (CGeom* g = mLists[kMoving].mFirst; g; g = g->mNext) g->Advance(scaled);
}

void CUniverse::GetBounds(col::TBoundingVolume& out) {
  if (mStaticRebuild) {
    mStaticBounds = col::TBoundingVolume::OfKind(col::EVolumeKind_Empty);
    for (CGeom* g = mLists[kStatic].mFirst; g; g = g->mNext) {
      if (mStaticBounds.mKind == col::EVolumeKind_Empty) {
        GVec3<float> lo, hi;
        col::GetBox(g->GetVolume(), lo, hi);
        mStaticBounds = col::TBoundingVolume::Box(lo, hi);
      } else {
        col::Merge(mStaticBounds, g->GetVolume());
      }
    }
    mStaticRebuild = 0;
  }
  out = mStaticBounds;
  for (CGeom* g = mLists[kMoving].mFirst; g; g = g->mNext) col::Merge(out, g->GetVolume());
}

const col::TBoundingVolume& CUniverse::GetCachedBounds() {
  if (mBoundsRebuild) {
    GetBounds(mBounds);
    mBoundsRebuild = 0;
    mBoundsMerges = 0;
  }
  return mBounds;
}

CUniverse* AsUniverse(IEntity* entity) {
  return entity && entity->GetType() == EEntityKind_Universe ? static_cast<CUniverse*>(entity) : nullptr;
}

}  // namespace qoz::phy
