#include "phy/CUniverse.h"

#include <cmath>

#include "phy/CConstrainedParticleSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "phy/CShapeManager.h"
#include "phy/PhyGlobals.h"
#include "phy/TCollisionInfo.h"
#include "phy/phyReportCollector.h"
#include "qot/debug/assert.h"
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
  // The geometries go first: no joint may keep one.
  for (u32 list : {kEnabledCRS, kDisabledCRS})
    for (ISystemEntity* system : mSystems[list])
      if (auto* crs = dynamic_cast<CConstrainedRigidSystem*>(system)) crs->DestroyGeomJoints();
  for (u32 list = 0; list < kListCount; ++list) {
    while (CGeom* geom = mLists[list].mFirst) {
      Unlink(geom);
      cfg::DestroyObject(0, geom);
    }
  }
  for (u32 list = 0; list < kSystemListCount; ++list) {
    dtl::vector<ISystemEntity*>& systems = mSystems[list];
    while (!systems.empty()) {
      ISystemEntity* system = systems.back();
      systems.pop_back();
      system->Destroy();
    }
  }
  // The members went first, each leaving its group; the groups go empty.
  while (CGroup* group = mFirstGroup) {
    RemoveGroup(group);
    CGroup::Release(group);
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

template <class TGeom, class... Args>
static CGeom* MakeMeshGeom(CUniverse* universe, TShape_Descriptor* descriptor, Args&&... args) {
  CShapeManager* manager = GetShapeManagerObject();
  if (!manager || !manager->IsLive(descriptor) || !descriptor->mMesh) return nullptr;
  TGeom* geom =
      cfg::CreateObject<TGeom>(0, cfg::TMemoryMonitorInfo(), universe, descriptor, static_cast<Args&&>(args)...);
  if (!geom) return nullptr;
  // The geometry's reference, released by its destructor, also when it cannot stay.
  manager->AddRef(descriptor);
  if (!geom->GetProxyObject()) {
    cfg::DestroyObject(0, geom);
    return nullptr;
  }
  universe->AddEntity(geom);
  return geom;
}

CGeom* CUniverse::CreateConvexMesh(TShape_Descriptor* descriptor, const GPosQuat<float>& pose, u32 flags) {
  return MakeMeshGeom<CGeomConvexTriMesh>(this, descriptor, pose, flags);
}

CGeom* CUniverse::CreateFullMesh(TShape_Descriptor* descriptor, const GPosQuat<float>& pose, u32 flags) {
  return MakeMeshGeom<CGeomFullTriMesh>(this, descriptor, pose, flags);
}

CGeom* CUniverse::CreateGroundMesh(TShape_Descriptor* descriptor) {
  return MakeMeshGeom<CGeomGroundTriMesh>(this, descriptor);
}

CGroup* CUniverse::CreateGroup(const qot::HashStringNS& name) {
  CGroup* group = CGroup::Create(this, name);
  if (!group) return nullptr;
  group->mPrev = mLastGroup;
  if (mLastGroup) mLastGroup->mNext = group;
  else mFirstGroup = group;
  mLastGroup = group;
  return group;
}

void CUniverse::RemoveGroup(CGroup* group) {
  if (!group || group->GetUniverse() != this) return;
  if (group->mPrev) group->mPrev->mNext = group->mNext;
  else if (mFirstGroup == group) mFirstGroup = group->mNext;
  if (group->mNext) group->mNext->mPrev = group->mPrev;
  else if (mLastGroup == group) mLastGroup = group->mPrev;
  group->mNext = group->mPrev = nullptr;
}

void CUniverse::DestroyGeom(CGeom* geom) {
  if (!geom || geom->GetUniverse() != this) return;
  if (mStepDepth) {
    for (const CGeom* doomed : mDoomedGeoms)
      if (doomed == geom) return;
    if (!mDoomedGeoms.push_back(geom)) QOZ_ASSERT_MSG(false, "CUniverse: no memory to defer a geometry's removal; refused");
    return;
  }
  // Joints tied to the geometry go with it, as they go with a body.
  for (u32 list : {kEnabledCRS, kDisabledCRS})
    for (ISystemEntity* system : mSystems[list])
      if (auto* crs = dynamic_cast<CConstrainedRigidSystem*>(system)) crs->DestroyJointsOf(geom);
  RemoveEntity(geom);
  cfg::DestroyObject(0, geom);
}

void CUniverse::AddEntity(IEntity* entity) {
  if (ISystemEntity* system = AsSystem(entity)) {
    AddSystem(system);
    return;
  }
  CGeom* geom = AsGeom(entity);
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
  // Without memory for the list the ground still collides through the broad phase; only the
  // continuous tests, which look it up here, miss it.
  if (geom->GetShape()->GetKind() == kShapeGroundTriMesh) (void)mGroundMeshes.push_back(geom);
}

void CUniverse::DropPairsOf(void* proxy) {
  mPairs->DropPairsOf(reinterpret_cast<bp::TPair::TKey>(proxy), [this](bp::TPair* pair) { ReleaseChainOf(pair); });
}

ISystemEntity* CUniverse::CreateCRS(const TCRSSettings& settings) {
  CConstrainedRigidSystem* system = CConstrainedRigidSystem::Create(this, settings);
  if (system) AddEntity(system);
  return system;
}

ISystemEntity* CUniverse::CreateCPS(const resLock& descriptor) {
  CConstrainedParticleSystem* system = CConstrainedParticleSystem::Create(this, descriptor);
  if (system) AddEntity(system);
  return system;
}

ISystemEntity* CUniverse::GetFirstCRS() const {
  const dtl::vector<ISystemEntity*>& list = mSystems[kEnabledCRS];
  return list.empty() ? nullptr : list[0];
}

ISystemEntity* CUniverse::GetNextCRS(const ISystemEntity* system) const {
  const dtl::vector<ISystemEntity*>& list = mSystems[kEnabledCRS];
  for (u32 i = 0; i + 1 < list.size(); ++i)
    if (list[i] == system) return list[i + 1];
  return nullptr;
}

void CUniverse::SetGravity(const GVec3<float>& g) {
  if (!(std::fabs(g.x) <= kMaxGravity && std::fabs(g.y) <= kMaxGravity && std::fabs(g.z) <= kMaxGravity)) {
    QOZ_ASSERT_MSG(false, "CUniverse: gravity not finite or past 1e18 refused");
    return;
  }
  mGravity = g;
  for (ISystemEntity* system : mSystems[kEnabledCRS]) system->SetGravity(g);
  for (ISystemEntity* system : mSystems[kEnabledCPS]) system->SetGravity(g);
}

namespace {
bool Contains(const dtl::vector<ISystemEntity*>& list, const ISystemEntity* system) {
  for (const ISystemEntity* s : list)
    if (s == system) return true;
  return false;
}
}  // namespace

void CUniverse::AddSystem(ISystemEntity* system) {
  const bool rigid = system->GetType() == EEntityKind_CRS;
  const ESystemList enabled = rigid ? kEnabledCRS : kEnabledCPS;
  const ESystemList disabled = rigid ? kDisabledCRS : kDisabledCPS;
  if (Contains(mSystems[enabled], system) || Contains(mSystems[disabled], system)) return;
  if (!system->IsEnabled()) {
    if (!mSystems[disabled].push_back(system)) QOZ_ASSERT_MSG(false, "CUniverse: no memory for a system list");
    return;
  }
  if (!mSystems[enabled].push_back(system)) {
    QOZ_ASSERT_MSG(false, "CUniverse: no memory for a system list");
    return;
  }
  mBoundsRebuild = 1;
  system->SetGravity(mGravity);
  system->SetBroadPhaseProxy(mBroadPhase->AddProxy(static_cast<IMemberEntity*>(system), nullptr, system->GetVolume(),
                                                   bp::BPC_Regular));
}

void CUniverse::RemoveSystem(ISystemEntity* system) {
  // A stepping system may hold this one's bodies as externals: its chains go when the step ends.
  if (mStepDepth) {
    for (const ISystemEntity* s : mLeavingSystems)
      if (s == system) return;
    if (mLeavingSystems.push_back(system)) return;
    QOZ_ASSERT_MSG(false, "CUniverse: no memory to defer a system's removal");
  }
  ++mRemovals;
  const bool rigid = system->GetType() == EEntityKind_CRS;
  for (const ESystemList list : {rigid ? kEnabledCRS : kEnabledCPS, rigid ? kDisabledCRS : kDisabledCPS}) {
    dtl::vector<ISystemEntity*>& systems = mSystems[list];
    for (u32 i = 0; i < systems.size(); ++i) {
      if (systems[i] != system) continue;
      // Kept in order: the systems step in the order they joined.
      for (u32 j = i + 1; j < systems.size(); ++j) systems[j - 1] = systems[j];
      systems.pop_back();
      if (list == kEnabledCRS || list == kEnabledCPS) {
        mBoundsRebuild = 1;
        if (void* proxy = system->GetBroadPhaseProxy()) {
          system->SetBroadPhaseProxy(nullptr);
          mBroadPhase->RemoveProxy(proxy);
          DropPairsOf(proxy);
        }
      }
      return;
    }
  }
}

IMemberEntity* CUniverse::EntityOfKey(bp::TPair::TKey key) const {
  return static_cast<IMemberEntity*>(mBroadPhase->GetProxyObject(reinterpret_cast<void*>(key)));
}

namespace {

bool IsSystem(const IEntity* e) { return e->GetType() == EEntityKind_CRS || e->GetType() == EEntityKind_CPS; }

// The pair's entities ordered by kind (lo first); the first of the pair when the kinds are equal.
void OrderByKind(IMemberEntity*& lo, IMemberEntity*& hi) {
  if (hi->GetType() < lo->GetType()) {
    IMemberEntity* t = lo;
    lo = hi;
    hi = t;
  }
}

// For two systems: which one hands its bodies to which. A particle system always receives; of two
// rigid systems the one of lower priority provides, and on a tie the pair's first one.
void ProviderAndReceiver(IMemberEntity* lo, IMemberEntity* hi, ISystemEntity*& provider, ISystemEntity*& receiver) {
  auto* a = static_cast<ISystemEntity*>(lo);
  auto* b = static_cast<ISystemEntity*>(hi);
  if (b->GetType() == EEntityKind_CRS && b->GetPriority() < a->GetPriority()) {
    provider = b;
    receiver = a;
  } else {
    provider = a;
    receiver = b;
  }
}

}  // namespace

TGeomExt* CUniverse::BuildChain(IMemberEntity* e1, IMemberEntity* e2) {
  IMemberEntity* lo = e1;
  IMemberEntity* hi = e2;
  OrderByKind(lo, hi);
  if (IsSystem(lo) && hi->GetType() == EEntityKind_Geom) {
    TGeomExt* ext = mExtensions.New();
    if (!ext) return nullptr;
    *ext = TGeomExt{AsGeom(hi), lo, nullptr, 0, {0, 0, 0}};
    static_cast<ISystemEntity*>(lo)->AddExternal(ext);
    return ext;
  }
  if (lo->GetType() != EEntityKind_CRS || !IsSystem(hi)) return nullptr;
  ISystemEntity *provider, *receiver;
  ProviderAndReceiver(lo, hi, provider, receiver);
  const u32 bodies = provider->GetBodyGeomCount();
  const u32 version = provider->GetBodiesVersion();
  TGeomExt* first = nullptr;
  TGeomExt* last = nullptr;
  for (u32 i = 0; i < bodies; ++i) {
    TGeomExt* ext = mExtensions.New();
    // Out of records: the chain holds the bodies handed so far.
    if (!ext) break;
    *ext = TGeomExt{provider->GetBodyGeom(i), receiver, nullptr, version, {0, 0, 0}};
    if (last) last->mNext = ext;
    else first = ext;
    last = ext;
    receiver->AddExternal(ext);
  }
  return first;
}

TGeomExt* CUniverse::UpdateChain(IMemberEntity* e1, IMemberEntity* e2, TGeomExt* chain) {
  IMemberEntity* lo = e1;
  IMemberEntity* hi = e2;
  OrderByKind(lo, hi);
  if (IsSystem(lo) && hi->GetType() == EEntityKind_Geom) {
    static_cast<ISystemEntity*>(lo)->UpdateExternal(chain);
    return chain;
  }
  if (lo->GetType() != EEntityKind_CRS || !IsSystem(hi)) return chain;
  ISystemEntity *provider, *receiver;
  ProviderAndReceiver(lo, hi, provider, receiver);
  if (provider->GetBodiesVersion() != chain->mVersion) {
    // The provider gained or lost bodies: the receiver gets the new set.
    ReleaseChain(e1, e2, chain);
    return BuildChain(e1, e2);
  }
  for (TGeomExt* ext = chain; ext; ext = ext->mNext) receiver->UpdateExternal(ext);
  return chain;
}

void CUniverse::ReleaseChain(IMemberEntity* e1, IMemberEntity* e2, TGeomExt* chain) {
  if (!chain) return;
  IEntity* receiver = chain->mSystem;
  if (receiver == e1 || receiver == e2)
    for (TGeomExt* ext = chain; ext; ext = ext->mNext) static_cast<ISystemEntity*>(receiver)->RemoveExternal(ext);
  while (chain) {
    TGeomExt* next = chain->mNext;
    mExtensions.Delete(chain);
    chain = next;
  }
}

void CUniverse::ReleaseChainOf(bp::TPair* pair) {
  if (!pair->mUser) return;
  ReleaseChain(EntityOfKey(pair->mProxyA), EntityOfKey(pair->mProxyB), reinterpret_cast<TGeomExt*>(pair->mUser));
  pair->mUser = 0;
}

void CUniverse::RemoveEntity(IEntity* entity) {
  if (ISystemEntity* system = AsSystem(entity)) {
    RemoveSystem(system);
    return;
  }
  CGeom* geom = AsGeom(entity);
  if (!geom || geom->mList < 0) return;
  ++mRemovals;
  const bool wasEnabled = geom->mList != kDisabled;
  if (wasEnabled && geom->mList == kStatic) mStaticRebuild = 1;
  Unlink(geom);
  if (!wasEnabled) return;
  mBoundsRebuild = 1;
  if (geom->GetShape()->GetKind() == kShapeGroundTriMesh) {
    for (u32 i = 0; i < mGroundMeshes.size(); ++i)
      if (mGroundMeshes[i] == geom) {
        mGroundMeshes[i] = mGroundMeshes.back();
        mGroundMeshes.pop_back();
        break;
      }
  }
  if (geom->mBroadPhaseProxy) {
    void* proxy = geom->mBroadPhaseProxy;
    geom->mBroadPhaseProxy = nullptr;
    mBroadPhase->RemoveProxy(proxy);
    DropPairsOf(proxy);
  }
}

void CUniverse::EntityMoved(IEntity* entity) {
  ISystemEntity* system = AsSystem(entity);
  CGeom* geom = AsGeom(entity);
  if (!system && !geom) return;
  if (geom && geom->mList == kStatic) {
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
  if (entity->IsEnabled()) col::Merge(mBounds, system ? system->GetVolume() : geom->GetVolume());
}

void CUniverse::RefreshProxyVolumes() {
  if (mMovedCount == 0) return;
  for (CGeom* g = mLists[kMoving].mFirst; g; g = g->mNext) {
    if (g->mBroadPhaseProxy) mBroadPhase->SetProxyVolume(g->mBroadPhaseProxy, g->GetVolume());
  }
  for (const ESystemList list : {kEnabledCRS, kEnabledCPS})
    for (ISystemEntity* system : mSystems[list])
      if (void* proxy = system->GetBroadPhaseProxy()) mBroadPhase->SetProxyVolume(proxy, system->GetVolume());
  mMovedCount = 0;
}

void CUniverse::UpdateCollisions() {
  RefreshProxyVolumes();
  mPairs->Update();
  mBroadPhase->Update();
  mBroadPhase->TestAll(*mPairs, &UniversePairFilter,
                       bp::BPT_RegularPairs | bp::BPT_CrossPairs | bp::BPT_Persistent);
  // Ended pairs give their systems' records back first, so that new chains can use them.
  for (bp::TPairTable::TPool::TWalk w(mPairs->GetPairs()); w; w.Next())
    if (w.Get()->mState == bp::EPairState_Ended) ReleaseChainOf(w.Get());
  for (bp::TPairTable::TPool::TWalk w(mPairs->GetPairs()); w; w.Next()) {
    bp::TPair* pair = w.Get();
    if (pair->mState != bp::EPairState_New && pair->mState != bp::EPairState_Persisting) continue;
    IMemberEntity* a = EntityOfKey(pair->mProxyA);
    IMemberEntity* b = EntityOfKey(pair->mProxyB);
    // Two geometries never make a chain: skip the work of finding that out.
    if (a->GetType() == EEntityKind_Geom && b->GetType() == EEntityKind_Geom) continue;
    auto* chain = reinterpret_cast<TGeomExt*>(pair->mUser);
    chain = (pair->mState == bp::EPairState_Persisting && chain) ? UpdateChain(a, b, chain) : BuildChain(a, b);
    pair->mUser = reinterpret_cast<std::uintptr_t>(chain);
  }
}

void CUniverse::EndStep() {
  if (!mStepDepth || --mStepDepth) return;
  dtl::vector<ISystemEntity*> leaving;
  leaving.swap(mLeavingSystems);
  for (ISystemEntity* system : leaving) RemoveSystem(system);
  dtl::vector<ISystemEntity*> ending;
  ending.swap(mDoomedSystems);
  for (ISystemEntity* system : ending) system->Destroy();
  dtl::vector<CConstrainedRigidSystem*> systems;
  systems.swap(mDeferredSystems);
  for (CConstrainedRigidSystem* system : systems) system->FinishDeferred();
  dtl::vector<CGeom*> doomed;
  doomed.swap(mDoomedGeoms);
  for (CGeom* geom : doomed) DestroyGeom(geom);
}

bool CUniverse::DestroyAfterStep(ISystemEntity* system) {
  if (!mStepDepth) return false;
  for (const ISystemEntity* s : mDoomedSystems)
    if (s == system) return true;
  if (mDoomedSystems.push_back(system)) return true;
  QOZ_ASSERT_MSG(false, "CUniverse: no memory to defer a system's destruction");
  return true;
}

bool CUniverse::DeferUntilStepEnd(CConstrainedRigidSystem* system) {
  for (const CConstrainedRigidSystem* s : mDeferredSystems)
    if (s == system) return true;
  return mDeferredSystems.push_back(system);
}

void CUniverse::ReleaseChainsOf(ISystemEntity* system) {
  void* proxy = system->GetBroadPhaseProxy();
  if (!proxy) return;
  const auto key = reinterpret_cast<bp::TPair::TKey>(proxy);
  for (bp::TPairTable::TPool::TWalk w(mPairs->GetPairs()); w; w.Next()) {
    bp::TPair* pair = w.Get();
    if (!pair->mUser || (pair->mProxyA != key && pair->mProxyB != key)) continue;
    if (IsSystem(EntityOfKey(pair->mProxyA)) && IsSystem(EntityOfKey(pair->mProxyB))) ReleaseChainOf(pair);
  }
}

void CUniverse::Update(float dt, const phyReportCollector& collector) {
  const float scaled = dt * mScale[2];
  UpdateCollisions();
  BeginStep();
  // A callback may remove systems (its own included) from the list: the next one to step is the
  // one after the last that stepped, wherever the list moved it.
  for (const ESystemList list : {kEnabledCRS, kEnabledCPS}) {
    const phyReportCollector none;
    for (u32 i = 0; i < mSystems[list].size();) {
      ISystemEntity* system = mSystems[list][i];
      system->Step(scaled, list == kEnabledCRS ? collector : none);
      if (i < mSystems[list].size() && mSystems[list][i] == system) ++i;
    }
  }
  for (CGeom* g = mLists[kMoving].mFirst; g; g = g->mNext) g->Advance(scaled);
  // The receivers' per-frame words.
  for (decltype(mExtensions)::TWalk w(mExtensions); w; w.Next()) w.Get()->mUser[0] = 0;
  EndStep();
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
  for (const ESystemList list : {kEnabledCRS, kEnabledCPS})
    for (ISystemEntity* system : mSystems[list]) col::Merge(out, system->GetVolume());
}

const col::TBoundingVolume& CUniverse::GetCachedBounds() {
  if (mBoundsRebuild) {
    GetBounds(mBounds);
    mBoundsRebuild = 0;
    mBoundsMerges = 0;
  }
  return mBounds;
}

ISystemEntity* AsSystem(IEntity* entity) {
  return entity && (entity->GetType() == EEntityKind_CRS || entity->GetType() == EEntityKind_CPS)
             ? static_cast<ISystemEntity*>(static_cast<IMemberEntity*>(entity))
             : nullptr;
}

CUniverse* AsUniverse(IEntity* entity) {
  return entity && entity->GetType() == EEntityKind_Universe ? static_cast<CUniverse*>(entity) : nullptr;
}

}  // namespace qoz::phy
