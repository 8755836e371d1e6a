#include "phy/CConstrainedRigidSystem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "phy/CJoint.h"
#include "phy/CMaterialManager.h"
#include "phy/CReportCollector.h"
#include "phy/CShapeManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/CUniverse.h"
#include "phy/PhyGlobals.h"
#include "phy/ReportMakers.h"
#include "phy/StepCount.h"
#include "phy/TGeomExt.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/TimeOfImpact.h"
#include "phy/phyReportCollector.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

constexpr float kMaxAngularSpeedSqTimesDt = 8.907318f;

u16 Hint(s64 n) { return n <= 0 ? u16(0) : n >= 0xFFFF ? u16(0xFFFF) : u16(n); }

u32 SystemPairFilter(void* a, void*, void* b, void*) {
  return CollisionFilter(static_cast<IMemberEntity*>(a), static_cast<IMemberEntity*>(b)) ? 1u : 0u;
}

// The external record's time lives in its first receiver word.
float ExtTime(const TGeomExt* ext) {
  float t;
  std::memcpy(&t, &ext->mUser[0], sizeof t);
  return t;
}
void SetExtTime(TGeomExt* ext, float t) { std::memcpy(&ext->mUser[0], &t, sizeof t); }

bool IsGround(const CGeom* g) { return g->GetShape()->GetKind() == kShapeGroundTriMesh; }

const TMaterial* MaterialOf(const CGeom* g) {
  const CMaterialManager* m = GetMaterialManagerObject();
  if (!m || m->mCount <= 0 || !m->mEntries) return nullptr;
  s32 i = s32(g->GetCollisionInfo().mMaterial);
  if (i < 0 || i >= m->mCount) i = 0;
  return &m->mEntries[i];
}

}  // namespace

CConstrainedRigidSystem* CConstrainedRigidSystem::Create(CUniverse* universe, const TCRSSettings& s) {
  // A step of no length would never end an update, and a negative one would run it backwards.
  if (!universe || !(s.mFixedDt > 0.0f) || !std::isfinite(s.mFixedDt)) return nullptr;
  if (s.mBroadPhaseType > bp::BPType_VolTree) return nullptr;
  auto* system = cfg::CreateObject<CConstrainedRigidSystem>(0, cfg::TMemoryMonitorInfo(), universe, s);
  if (!system) return nullptr;
  if (!system->mProxy || !system->mBroadPhase || !system->mPairs) {
    cfg::DestroyObject(0, system);
    return nullptr;
  }
  return system;
}

CConstrainedRigidSystem::CConstrainedRigidSystem(CUniverse* universe, const TCRSSettings& s)
    : mUniverse(universe),
      mMaxBodies(s.mMaxBodies),
      mMaxConstraints(s.mMaxConstraints),
      mGravity(universe->GetGravity()),
      mFixedDt(s.mFixedDt),
      mRequiresCCD(s.mRequiresCCD),
      mMaxAngularSq(kMaxAngularSpeedSqTimesDt / s.mFixedDt),
      mBodyPool(Hint(s.mMaxBodies)),
      mPairStatePool(Hint(8 * s64(s.mMaxBodies))),
      mContactPool(Hint(16 * s64(s.mMaxBodies))),
      mLayerCount(u32(s.mMaxBodies > 0 ? s.mMaxBodies : 0) + 1) {
  mProxy = CEntityProxy<IEntity>::Create(static_cast<IEntity*>(static_cast<ISystemEntity*>(this)));
  mCollisionInfo.mOwner = mCollisionInfo.mIntersectionOwner = GetProxy();
  mCollisionInfo.mCollisionResponseMask = 0xFFFFFFFFu;
  mCollisionInfo.mIntersectionResponse = 0;
  SetFixedDT(s.mFixedDt);
  mContactSettings.mVelIter = s.mVelIter;
  mContactSettings.mVelSubIter = s.mVelSubIter;
  mContactSettings.mPosIter = s.mPosIter;
  const u16 capacity = Hint(s64(s.mMaxBodies > 0 ? s.mMaxBodies : 0) + 10);
  mBroadPhase = bp::CreateBroadPhase(s.mBroadPhaseType, capacity, s.mGridSize, s.mCellLength, s.mGridFactor);
  mPairs = cfg::CreateObject<bp::TPairTable>(0, cfg::TMemoryMonitorInfo(), Hint(s.mPairCapacity));
  (void)mConstraintList.reserve(u32(s.mMaxConstraints > 0 ? s.mMaxConstraints : 0));
  (void)mLayers.resize(mLayerCount);
}

CConstrainedRigidSystem::~CConstrainedRigidSystem() {
  for (dtl::vector<u16>* list : mTriangleLists) cfg::DestroyObject(0, list);
  mTriangleLists.clear();
  if (mBroadPhase && mPairs) Clear();
  for (u32 h = 0; h < mBuilt.size(); ++h)
    if (mBuilt[h]) mBodyPool.Get(u16(h))->~CRigid();
  LeaveGroup(this);
  bp::DestroyBroadPhase(mBroadPhase);
  cfg::DestroyObject(0, mPairs);
  mCollisionInfo.ReleaseDiscards();
  mName = qot::HashStringNS();
  if (mProxy) mProxy->Detach();
}

bool CConstrainedRigidSystem::Stepping() {
  if (mUniverse && mUniverse->IsStepping()) {
    if (mUniverse->DeferUntilStepEnd(this)) return true;
    QOZ_ASSERT_MSG(false, "CConstrainedRigidSystem: no memory to defer a removal; refused");
    return true;
  }
  return mStepping != 0;
}

void CConstrainedRigidSystem::Destroy() {
  // Another system stepping may hold this one's bodies as its externals.
  if (Stepping()) {
    mDestroyAfterStep = true;
    return;
  }
  cfg::DestroyObject(0, this);
}

void CConstrainedRigidSystem::GetEntity(phyEntity& out) {
  out = phyEntity(EEntityKind_CRS, mProxy, nullptr, GetProxy());
}

qot::HashStringNS CConstrainedRigidSystem::GetName() {
  if (mName.IsEmpty()) mName = MakeEntityName(EEntityKind_CRS, this);
  return mName;
}

void CConstrainedRigidSystem::WakeAll() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    w.Get()->mFreezeTimer = 0.0f;
    w.Get()->mFrozen = 0;
  }
}

void CConstrainedRigidSystem::SetFixedDT(float dt) {
  mFixedDt = dt;
  WakeAll();
  mContactSettings.mCERPOverDt = mContactSettings.mCERP / dt;
  mJointSettings.mJERPOverDt = mJointSettings.mJERP / dt;
}

void CConstrainedRigidSystem::SetGravity(const V3& gravity) {
  mGravity = gravity;
  WakeAll();
}

void CConstrainedRigidSystem::SetJointCorrection(float jrp, float jrr, float jerp) {
  auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v < 1.0f ? v : 1.0f); };
  mJointSettings.mJRP = clamp(jrp);
  mJointSettings.mJRR = clamp(jrr);
  mJointSettings.mJERP = clamp(jerp);
  mJointSettings.mJERPOverDt = mJointSettings.mJERP / mFixedDt;
}

void CConstrainedRigidSystem::SetEnabled(bool enabled) {
  if (enabled == mEnabled) return;
  if (!enabled) {
    // Ended before the universe takes the records back, so that their end reports still go out.
    for (bp::TPairTable::TPool::TWalk w(mPairs->GetPairs()); w; w.Next()) {
      bp::TPair* pair = w.Get();
      if (EntityOfKey(pair->mProxyA)->GetType() == EEntityKind_Geom ||
          EntityOfKey(pair->mProxyB)->GetType() == EEntityKind_Geom)
        RemovePair(pair);
    }
  }
  mUniverse->RemoveEntity(this);
  mEnabled = enabled;
  if (!enabled) {
    dtl::vector<void*> proxies;
    mBroadPhase->ForEachProxy(
        bp::BPC_Boundary,
        [](void* proxy, void* context) { (void)static_cast<dtl::vector<void*>*>(context)->push_back(proxy); },
        &proxies);
    for (void* proxy : proxies) RemovePairsOfProxy(proxy);
    mBroadPhase->RemoveProxies(bp::BPC_Boundary);
  }
  mUniverse->AddEntity(this);
}

IMemberEntity* CConstrainedRigidSystem::EntityOfKey(bp::TPair::TKey key) const {
  return static_cast<IMemberEntity*>(mBroadPhase->GetProxyObject(reinterpret_cast<void*>(key)));
}

// ---------------------------------------------------------------------------------------------
// Bodies

bool CConstrainedRigidSystem::HoldsBody(const CRigid* body) const {
  if (!body || !mBodyPool.Holds(body)) return false;
  // A free record keeps its last system word cleared by Detach.
  return body->mSystem == this;
}

u32 CConstrainedRigidSystem::GetGeneration(const CRigid* body) const {
  const u16 h = GDynamicIterablePool<CRigid, 5>::GetHandle(body);
  return h < mGenerations.size() ? mGenerations[h] : 0u;
}

CRigid* CConstrainedRigidSystem::CreateRigid() {
  void* storage = mBodyPool.New();
  // A full pool refuses: no body rather than a record written past the handles.
  if (!storage) return nullptr;
  const u16 h = GDynamicIterablePool<CRigid, 5>::GetHandle(static_cast<CRigid*>(storage));
  while (mGenerations.size() <= h || mBuilt.size() <= h) {
    const bool grown =
        mGenerations.size() <= h ? mGenerations.push_back(0u) != nullptr : mBuilt.push_back(u8(0)) != nullptr;
    if (!grown) {
      mBodyPool.Delete(static_cast<CRigid*>(storage));
      return nullptr;
    }
  }
  // A record stays built once made, so that a handle on a destroyed body still reads a body
  // (one no system holds) rather than raw storage.
  CRigid* body = mBuilt[h] ? static_cast<CRigid*>(storage) : new (storage) CRigid();
  mBuilt[h] = 1;
  body->Reset();
  body->mSystem = this;
  body->mFlags = kRigidCanFreeze;
  (void)body->SetMass(1.0f, false);
  body->SetLocalInertia(GMat3x3<float>::Identity());
  body->mOrientation = TQuat::Identity();
  body->mPosition = body->mLinearVelocity = body->mAngularVelocity = V3();
  body->ClearAccumulators();
  body->mFrozen = 0;
  body->mFreezeTimer = 0.0f;
  body->mGeneration = GetGeneration(body);
  const u32 wanted = u32(mBodyPool.GetCount()) + 1;
  if (mLayerCount < wanted) mLayerCount = wanted;
  body->mGraphLayer = mLayerCount - 1;
  ++mBodiesVersion;
  return body;
}

CRigid* CConstrainedRigidSystem::FinishShapedBody(CRigid* body, CGeom* geom) {
  if (!geom || !geom->GetProxyObject()) {
    cfg::DestroyObject(0, geom);
    body->Detach();
    ++mGenerations[GDynamicIterablePool<CRigid, 5>::GetHandle(body)];
    mBodyPool.Delete(body);
    ++mBodiesVersion;
    return nullptr;
  }
  body->AttachGeom(geom);
  geom->SetMaterial(mDefaultMaterial);
  body->UpdateDerived();
  body->mBroadPhaseProxy =
      mBroadPhase->AddProxy(static_cast<IMemberEntity*>(body), nullptr, geom->GetVolume(), bp::BPC_Regular);
  if (!body->mBroadPhaseProxy) {
    (void)DestroyRigid(body);
    return nullptr;
  }
  if (mBoundsStale) (void)GetVolume();
  else col::Merge(mBounds, geom->GetVolume());
  // The universe's proxy of the system grows with it before the next step: a ray cast in between
  // finds the new body.
  TellUniverse();
  return body;
}

CRigid* CConstrainedRigidSystem::CreateSphereRigid(float radius, const TPose& pose, const TPose& placement) {
  CRigid* body = CreateRigid();
  if (!body) return nullptr;
  return FinishShapedBody(body, cfg::CreateObject<CGeomSphere>(0, cfg::TMemoryMonitorInfo(), body, radius, pose, placement, 0u));
}

CRigid* CConstrainedRigidSystem::CreateCapsuleRigid(float radius, float height, const TPose& pose, const TPose& placement) {
  CRigid* body = CreateRigid();
  if (!body) return nullptr;
  return FinishShapedBody(
      body, cfg::CreateObject<CGeomCapsule>(0, cfg::TMemoryMonitorInfo(), body, radius, height, pose, placement, 0u));
}

CRigid* CConstrainedRigidSystem::CreateBoxRigid(const V3& halfSizes, const TPose& pose, const TPose& placement) {
  CRigid* body = CreateRigid();
  if (!body) return nullptr;
  return FinishShapedBody(body,
                          cfg::CreateObject<CGeomBox>(0, cfg::TMemoryMonitorInfo(), body, halfSizes, pose, placement, 0u));
}

CRigid* CConstrainedRigidSystem::CreateMeshRigid(TShape_Descriptor* descriptor, const TPose& pose, const TPose&) {
  CShapeManager* manager = GetShapeManagerObject();
  if (!manager || !manager->IsLive(descriptor) || !descriptor->mMesh) return nullptr;
  CRigid* body = CreateRigid();
  if (!body) return nullptr;
  auto* geom = cfg::CreateObject<CGeomConvexTriMesh>(0, cfg::TMemoryMonitorInfo(), body, descriptor, pose, 0u);
  if (geom) manager->AddRef(descriptor);
  return FinishShapedBody(body, geom);
}

bool CConstrainedRigidSystem::DestroyRigid(CRigid* body) {
  if (!HoldsBody(body)) return false;
  if (Stepping()) {
    for (const CRigid* doomed : mDoomedBodies)
      if (doomed == body) return true;
    if (!mDoomedBodies.push_back(body)) {
      QOZ_ASSERT_MSG(false, "CConstrainedRigidSystem: no memory to defer a body's removal; refused");
      return false;
    }
    return true;
  }
  CGeom* geom = body->mGeom;
  if (body->mBroadPhaseProxy) {
    void* proxy = body->mBroadPhaseProxy;
    body->mBroadPhaseProxy = nullptr;
    mBroadPhase->RemoveProxy(proxy);
    RemoveContactsOf(body, geom);
    RemovePairsOfProxy(proxy);
  } else {
    RemoveContactsOf(body, geom);
  }
  DestroyJointsOf(body);
  if (geom) DestroyJointsOf(geom);
  cfg::DestroyObject(0, geom);
  body->Detach();
  body->mName = qot::HashStringNS();
  ++mGenerations[GDynamicIterablePool<CRigid, 5>::GetHandle(body)];
  mBodyPool.Delete(body);
  if (mLayerCount > 1) --mLayerCount;
  mGraphDirty = true;
  mBoundsStale = true;
  TellUniverse();
  ++mBodiesVersion;
  if (mUniverse) mUniverse->ReleaseChainsOf(this);
  return true;
}

void CConstrainedRigidSystem::Clear() {
  ClearJoints();
  ++mRemovedSinceBuild;
  mGraphDirty = true;
  ResetContacts();
  mBroadPhase->RemoveProxies(bp::BPC_Regular);
  // The records go back one by one rather than with their buckets: they stay built for the
  // handles that still name them.
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w;) {
    CRigid* body = w.Get();
    cfg::DestroyObject(0, body->mGeom);
    body->Detach();
    body->mBroadPhaseProxy = nullptr;
    body->mName = qot::HashStringNS();
    ++mGenerations[GDynamicIterablePool<CRigid, 5>::GetHandle(body)];
    w.DeleteCurrent();
  }
  mGraphDirty = true;
  mBoundsStale = true;
  TellUniverse();
  ++mBodiesVersion;
}

void CConstrainedRigidSystem::DropRigidContacts(CRigid* body) {
  RemoveContactsOf(body, body->mGeom);
  mGraphDirty = true;
}

u32 CConstrainedRigidSystem::GetBodyGeomCount() const { return mBodyPool.GetCount(); }

CGeom* CConstrainedRigidSystem::GetBodyGeom(u32 index) const {
  if (mGeomCacheVersion != mBodiesVersion) {
    mGeomCache.clear();
    auto& pool = const_cast<GDynamicIterablePool<CRigid, 5>&>(mBodyPool);
    for (GDynamicIterablePool<CRigid, 5>::TWalk w(pool); w; w.Next())
      if (!mGeomCache.push_back(w.Get()->mGeom)) break;
    mGeomCacheVersion = mBodiesVersion;
  }
  return index < mGeomCache.size() ? mGeomCache[index] : nullptr;
}

void CConstrainedRigidSystem::TellUniverse() {
  if (mUniverse && mUniverseProxy) mUniverse->EntityMoved(this);
}

// ---------------------------------------------------------------------------------------------
// Bounds and proxies

void CConstrainedRigidSystem::ComputeBounds(float out[6]) {
  bool any = false;
  V3 lo, hi;
  float maxSq = 0.0f;
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    CRigid* body = w.Get();
    if (!body->mGeom) continue;
    V3 a, b;
    col::GetBox(body->mGeom->GetVolume(), a, b);
    if (!any) {
      lo = a;
      hi = b;
      any = true;
    } else {
      lo = V3(std::fmin(lo.x, a.x), std::fmin(lo.y, a.y), std::fmin(lo.z, a.z));
      hi = V3(std::fmax(hi.x, b.x), std::fmax(hi.y, b.y), std::fmax(hi.z, b.z));
    }
    const float v = LengthSq(body->mLinearVelocity);
    if (v > maxSq) maxSq = v;
  }
  if (!any) {
    for (u32 i = 0; i < 3; ++i) {
      out[i] = -0.1f;
      out[i + 3] = 0.1f;
    }
    return;
  }
  const V3 c = (lo + hi) * 0.5f;
  const float grow = std::sqrt(maxSq) * mFixedDt;
  const V3 h = (hi - lo) * 0.5f + V3(grow, grow, grow);
  out[0] = c.x - h.x;
  out[1] = c.y - h.y;
  out[2] = c.z - h.z;
  out[3] = c.x + h.x;
  out[4] = c.y + h.y;
  out[5] = c.z + h.z;
}

const col::TBoundingVolume& CConstrainedRigidSystem::GetVolume() {
  if (mBoundsStale) {
    float b[6];
    ComputeBounds(b);
    mBounds = col::TBoundingVolume::Box(V3(b[0], b[1], b[2]), V3(b[3], b[4], b[5]));
    mBoundsStale = false;
  }
  return mBounds;
}

void CConstrainedRigidSystem::UpdateProxies() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    CRigid* body = w.Get();
    if (body->mGeom && body->mBroadPhaseProxy) mBroadPhase->SetProxyVolume(body->mBroadPhaseProxy, body->mGeom->GetVolume());
  }
}

void CConstrainedRigidSystem::PredictPoses(float dt) {
  if (mRequiresCCD) {
    struct TCtx {
      CConstrainedRigidSystem* self;
      float dt;
    } ctx{this, dt};
    mBroadPhase->ForEachProxy(
        bp::BPC_Boundary,
        [](void* proxy, void* context) {
          auto* c = static_cast<TCtx*>(context);
          auto* ext = static_cast<TGeomExt*>(static_cast<bp::TProxyHeader*>(proxy)->mUserData);
          if (!ext) return;
          const float t = ExtTime(ext);
          c->self->mBroadPhase->SetProxyVolume(proxy, ext->mGeom->GetSweptVolume(t, t + c->dt));
        },
        &ctx);
  }
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next())
    if (!w.Get()->mFrozen) w.Get()->PredictPose(dt);
}

// ---------------------------------------------------------------------------------------------
// External geometries

void CConstrainedRigidSystem::AddExternal(TGeomExt* ext) {
  CGeom* geom = ext->mGeom;
  const u32 cls = bp::BPC_Boundary | ((geom->mFlags & kGeomStatic) ? u32(bp::BPC_Static) : 0u);
  void* proxy = mBroadPhase->AddProxy(static_cast<IMemberEntity*>(geom), ext, geom->GetVolume(), cls);
  // The record's third word carries nothing else: it keeps the proxy's address split in two.
  const auto bits = reinterpret_cast<std::uintptr_t>(proxy);
  ext->mUser[1] = u32(bits & 0xFFFFFFFFu);
  ext->mUser[2] = u32(u64(bits) >> 32);
  ext->mTriangles = nullptr;
  if (!proxy || !IsGround(geom)) return;
  // Only a mesh far larger than the space the bodies take is cut down; a smaller one is cheap to
  // walk whole through its tree.
  V3 gLo, gHi, sLo, sHi;
  col::GetBox(geom->GetVolume(), gLo, gHi);
  col::GetBox(GetVolume(), sLo, sHi);
  const V3 g = gHi - gLo, b = sHi - sLo;
  if (!(g.x * g.y * g.z > 1000.0f * (b.x * b.y * b.z))) return;
  auto* list = cfg::CreateObject<dtl::vector<u16>>(0, cfg::TMemoryMonitorInfo());
  if (!list) return;
  if (!mTriangleLists.push_back(list)) {
    cfg::DestroyObject(0, list);
    return;
  }
  ext->mTriangles = list;
  CollectMeshTriangles(static_cast<const TShapeGroundTriMesh*>(geom->GetShape()), *list);
}

void CConstrainedRigidSystem::CollectMeshTriangles(const TShapeGroundTriMesh* mesh, dtl::vector<u16>& list) {
  list.clear();
  if (!mesh || !mesh->mMesh) return;
  const CTriMesh_Descriptor& m = *mesh->mMesh;
  V3 lo, hi;
  col::GetBox(GetVolume(), lo, hi);
  GMat3x4<float> box = GMat3x4<float>::Identity();
  box.SetTranslation((lo + hi) * 0.5f);
  if (!m.mTree.HitBox(box, (hi - lo) * 0.5f, &list)) return;
  // The tree answers by whole leaves: keep only the triangles whose own box reaches the bodies.
  for (u32 i = 0; i < list.size();) {
    V3 a, b, c;
    m.mTree.GetTriangle(list[i], a, b, c);
    bool apart = false;
    for (u32 k = 0; k < 3 && !apart; ++k)
      apart = std::fmax(a[k], std::fmax(b[k], c[k])) < lo[k] || std::fmin(a[k], std::fmin(b[k], c[k])) > hi[k];
    if (!apart) {
      ++i;
      continue;
    }
    list[i] = list[list.size() - 1];
    list.pop_back();
  }
}

namespace {
void* ProxyOfExt(const TGeomExt* ext) {
  const std::uintptr_t bits = std::uintptr_t(ext->mUser[1]) | (std::uintptr_t(u64(ext->mUser[2]) << 32));
  return reinterpret_cast<void*>(bits);
}
}  // namespace

void CConstrainedRigidSystem::UpdateExternal(TGeomExt* ext) {
  void* proxy = ProxyOfExt(ext);
  if (proxy && !(ext->mGeom->mFlags & kGeomStatic)) mBroadPhase->SetProxyVolume(proxy, ext->mGeom->GetVolume());
  if (mActive && ext->mTriangles)
    CollectMeshTriangles(static_cast<const TShapeGroundTriMesh*>(ext->mGeom->GetShape()), *ext->mTriangles);
}

void CConstrainedRigidSystem::RemoveExternal(TGeomExt* ext) {
  void* proxy = ProxyOfExt(ext);
  if (!proxy) return;
  mBroadPhase->RemoveProxy(proxy);
  RemoveContactsOf(nullptr, ext->mGeom);
  RemovePairsOfProxy(proxy);
  ext->mUser[1] = ext->mUser[2] = 0;
  if (dtl::vector<u16>* list = ext->mTriangles) {
    for (u32 i = 0; i < mTriangleLists.size(); ++i)
      if (mTriangleLists[i] == list) {
        mTriangleLists[i] = mTriangleLists[mTriangleLists.size() - 1];
        mTriangleLists.pop_back();
        break;
      }
    cfg::DestroyObject(0, list);
    ext->mTriangles = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Pairs and contacts

void CConstrainedRigidSystem::ReleaseContact(TPairMP& state) {
  CContact* c = state.mContact;
  if (!c) return;
  c->Detach(mLayerCount ? mLayerCount - 1 : 0);
  c->~CContact();
  mContactPool.Delete(c);
  state.mContact = nullptr;
  mGraphDirty = true;
  ++mRemovedSinceBuild;
}

CContact* CConstrainedRigidSystem::NewContact() {
  void* storage = mContactPool.New();
  if (!storage) return nullptr;
  mGraphDirty = true;
  return new (storage) CContact();
}

void CConstrainedRigidSystem::RemovePair(bp::TPair* pair) {
  auto* state = reinterpret_cast<TPairMP*>(pair->mUser);
  if (state) {
    if (state->mContact) {
      const bool wanted = ReportWanted(EntityOfKey(pair->mProxyA), EntityOfKey(pair->mProxyB));
      if (mCollector || wanted)
        EndReport(EntityOfKey(pair->mProxyA), EntityOfKey(pair->mProxyB), float(state->mAge) * mFixedDt, wanted);
      ReleaseContact(*state);
    }
    state->~TPairMP();
    mPairStatePool.Delete(state);
  }
  pair->mUser = 0;
}

void CConstrainedRigidSystem::RemoveContactsOf(const CRigid* body, const CGeom* geom) {
  for (GDynamicIterablePool<TPairMP, 5>::TWalk w(mPairStatePool); w; w.Next()) {
    TPairMP* state = w.Get();
    const CContact* c = state->mContact;
    if (!c) continue;
    const bool hit = (body && (c->mBody1 == body || (c->mKind == kContactTwoBodies && c->mObject2 == body))) ||
                     (geom && c->mKind == kContactBodyGeom && c->mObject2 == geom);
    if (hit) ReleaseContact(*state);
  }
}

void CConstrainedRigidSystem::RemovePairsOfProxy(void* proxy) {
  mPairs->DropPairsOf(reinterpret_cast<bp::TPair::TKey>(proxy), [this](bp::TPair* pair) {
    if (auto* state = reinterpret_cast<TPairMP*>(pair->mUser)) {
      // Contacts of the proxy's object are gone already; any left are released quietly.
      ReleaseContact(*state);
      state->~TPairMP();
      mPairStatePool.Delete(state);
      pair->mUser = 0;
    }
  });
}

void CConstrainedRigidSystem::ResetContacts() {
  mRemovedSinceBuild += mContactPool.GetCount();
  mPairStatePool.Reset();
  mContactPool.Reset();
  mPairs->Clear();
  mGraphDirty = true;
  mConstraintUsed = 0;
}

bool CConstrainedRigidSystem::ReportWanted(IMemberEntity* a, IMemberEntity* b) const {
  if (!mResponseFn) return false;
  const TCollisionInfo& ia = a->GetCollisionInfo();
  const TCollisionInfo& ib = b->GetCollisionInfo();
  return ((ia.mCollisionFilter & ia.mCollisionResponseMask & ib.mCollisionClass) |
          (ib.mCollisionFilter & ib.mCollisionResponseMask & ia.mCollisionClass)) != 0;
}

u32 CConstrainedRigidSystem::Report(CGeom* ga, CGeom* gb, const col::TContactManifold& manifold, s32 state, float time,
                                    bool wanted) {
  Make_phyContactReport_G2G(mReport, ga, gb, manifold);
  mReport.mState = state;
  mReport.mTime = time;
  if (mCollector) (void)mCollector->Add(mReport, mFixedDt);
  return wanted ? mResponseFn(mResponseObject, mReport, mResponse) : 0u;
}

void CConstrainedRigidSystem::EndReport(IEntity* a, IEntity* b, float time, bool wanted) {
  mReport.Reset();
  a->GetEntity(mReport.mEntityA);
  b->GetEntity(mReport.mEntityB);
  mReport.mState = 3;
  mReport.mTime = time;
  mReport.mUserDataA = a->GetUserData();
  mReport.mUserDataB = b->GetUserData();
  if (mCollector) (void)mCollector->Add(mReport, mFixedDt);
  if (wanted) (void)mResponseFn(mResponseObject, mReport, mResponse);
}

void CConstrainedRigidSystem::TurnRound(col::TContactManifold& m) {
  m.mNormal = -m.mNormal;
  const u32 n = m.mCount < col::TContactManifold::kMaxContacts ? m.mCount : col::TContactManifold::kMaxContacts;
  for (u32 i = 0; i < n; ++i) {
    col::TContactPoint& p = m.mPoints[i];
    p.mNormal = -p.mNormal;
    const V3 t = p.mPointA;
    p.mPointA = p.mPointB;
    p.mPointB = t;
  }
}

void CConstrainedRigidSystem::ApplyNormal(col::TContactManifold& m) const {
  m.mNormal = mResponse.mNormal;
  const u32 n = m.mCount < col::TContactManifold::kMaxContacts ? m.mCount : col::TContactManifold::kMaxContacts;
  for (u32 i = 0; i < n; ++i) m.mPoints[i].mNormal = mResponse.mNormal;
}

void CConstrainedRigidSystem::Coefficients(CContact& c, CGeom* g1, CGeom* g2, u32 flags) const {
  if (flags & kResponseOwnCoefficients) {
    c.mRestitution = mResponse.mRestitution;
    c.mDynamicFriction = mResponse.mDynamicFriction;
    c.mStaticFriction = mResponse.mStaticFriction;
    return;
  }
  const TMaterial* a = MaterialOf(g1);
  const TMaterial* b = MaterialOf(g2);
  if (!a || !b) {
    // Without a material table: the default material's coefficients.
    c.mRestitution = 0.0f;
    c.mDynamicFriction = 0.75f;
    c.mStaticFriction = 1.0f;
    return;
  }
  const TMaterialCombination m = CombineMaterials(*a, *b);
  c.mRestitution = m.mRestitution;
  c.mDynamicFriction = m.mDynamicFriction;
  c.mStaticFriction = m.mStaticFriction;
}

CConstrainedRigidSystem::TPairMP* CConstrainedRigidSystem::StateOf(bp::TPair* pair, CGeom* g1, CGeom* g2) {
  if (pair->mUser) return reinterpret_cast<TPairMP*>(pair->mUser);
  void* storage = mPairStatePool.New();
  // A full pool refuses: the pair waits for a later pass rather than having a record made up.
  if (!storage) return nullptr;
  auto* state = new (storage) TPairMP{};
  const TGenPairEntry* entry = GenPairEntry(g1->GetShape()->GetKind(), g2->GetShape()->GetKind());
  state->mRoutine = entry ? entry->mContact : nullptr;
  state->mImpactLower = 0.0f;
  state->mImpactTime = -1.0f;
  pair->mUser = reinterpret_cast<std::uintptr_t>(state);
  return state;
}

bool CConstrainedRigidSystem::CollideDiscrete(CGeom* g1, float t1, CGeom* g2, float t2, TPairMP& state,
                                              col::TContactManifold& manifold) {
  state.mImpactLower = 0.0f;
  state.mImpactTime = -1.0f;
  GMat3x4<float> f1, f2;
  g1->GetWorldTransformAt(t1, f1);
  g2->GetWorldTransformAt(t2, f2);
  if (IsGround(g2) && state.mTriangles) {
    if (state.mTriangles->empty()) return false;
    return g1->GetShape()->CollideGroundMesh(f1, static_cast<const TShapeGroundTriMesh*>(g2->GetShape()),
                                             state.mTriangles->data(), state.mTriangles->size(), &manifold,
                                             &state.mCache);
  }
  if (!state.mRoutine) return false;
  return state.mRoutine(g1->GetShape(), f1, g2->GetShape(), f2, &manifold, &state.mCache);
}

bool CConstrainedRigidSystem::CollideContinuous(CGeom* g1, float t1, CGeom* g2, float t2, TPairMP& state,
                                                col::TContactManifold& manifold) {
  state.mImpactLower = 0.0f;
  state.mImpactTime = mFixedDt;
  col::Range<float> interval{0.0f, mFixedDt};
  u32 tests = 0;
  const float tolerance = mFixedDt * mImpactToleranceFactor;
  const bool ground = IsGround(g2);
  if (ground) {
    if (!col::GroundCandidates(*g1, t1, *g2, interval, mScratchTriangles)) return false;
    if (!col::TimeOfImpactGround(*g1, t1, *g2, mScratchTriangles, interval, tolerance, tests)) return false;
  } else {
    if (!col::OverlapInterval(*g1, t1, *g2, t2, interval)) return false;
    if (!col::TimeOfImpact(*g1, t1, *g2, t2, interval, tolerance, tests, &state.mCache)) return false;
  }
  state.mImpactLower = interval.min;
  state.mImpactTime = interval.max;
  GMat3x4<float> f1, f2;
  g1->GetWorldTransformAt(t1 + interval.max, f1);
  g2->GetWorldTransformAt(t2 + interval.max, f2);
  const bool touch =
      ground ? g1->GetShape()->CollideGroundMesh(f1, static_cast<const TShapeGroundTriMesh*>(g2->GetShape()),
                                                 mScratchTriangles.data(), mScratchTriangles.size(), &manifold,
                                                 &state.mCache)
             : (state.mRoutine && state.mRoutine(g1->GetShape(), f1, g2->GetShape(), f2, &manifold, &state.mCache));
  if (!touch) return false;
  state.mGeom1 = g1;
  state.mGeom2 = g2;
  state.mPose1 = f1;
  state.mPose2 = f2;
  state.mPosition1 = g1->GetPositionAt(t1 + interval.max);
  state.mPosition2 = g2->GetPositionAt(t2 + interval.max);
  return true;
}

bool CConstrainedRigidSystem::RespondToPair(TPairMP& state, IMemberEntity* a, IMemberEntity* b, CGeom* g1, CGeom* g2,
                                            const CRigid* rigidA, const CRigid* rigidB, bool touch,
                                            col::TContactManifold& manifold, u32& flags) {
  flags = 0;
  const bool wanted = ReportWanted(a, b);
  if (!touch) {
    if (state.mContact) {
      if (mCollector || wanted) EndReport(a, b, float(state.mAge) * mFixedDt, wanted);
      ReleaseContact(state);
    }
    return false;
  }
  if (mCollector || wanted)
    flags = Report(g1, g2, manifold, state.mContact ? 2 : 1, state.mContact ? float(state.mAge) * mFixedDt : 0.0f,
                   wanted);
  if (CContact* c = state.mContact) {
    ++state.mAge;
    if (flags & kResponseOwnNormal) ApplyNormal(manifold);
    // A kinematic first body's contact is held by the second one: its manifold seen from there.
    if (rigidA && rigidB && rigidA->mKinematic && !rigidB->mKinematic) TurnRound(manifold);
    if (mContactSettings.mWarmStarting) c->MatchManifold(manifold, mContactSettings.mMargin, mContactSettings.mNormalTolerance);
    else c->SetFromManifold(manifold);
    return false;
  }
  state.mAge = 0;
  return !(flags & kResponseNoContact);
}

void CConstrainedRigidSystem::FillContact(CContact& contact, CGeom* g1, CGeom* g2, u32 flags,
                                          col::TContactManifold& manifold) {
  Coefficients(contact, g1, g2, flags);
  if (flags & kResponseOwnNormal) ApplyNormal(manifold);
  contact.mSettings = &mContactSettings;
}

void CConstrainedRigidSystem::RelaxPairContact(TPairMP& state) {
  if (CContact* c = state.mContact) {
    const bool was = c->IsActive();
    c->UpdateGraphLayer();
    if (was != c->IsActive()) mGraphDirty = true;
  }
}

void CConstrainedRigidSystem::HandleBodyPair(bp::TPair* pair, CRigid* a, CRigid* b) {
  CGeom* ga = a->mGeom;
  CGeom* gb = b->mGeom;
  if (!ga || !gb) return;
  TPairMP* state = StateOf(pair, ga, gb);
  if (!state) return;
  if (a->mFrozen && b->mFrozen) return;
  col::TContactManifold manifold{};
  const bool touch = (mRequiresCCD && (ga->mContinuous || gb->mContinuous))
                         ? CollideContinuous(ga, 0.0f, gb, 0.0f, *state, manifold)
                         : CollideDiscrete(ga, 0.0f, gb, 0.0f, *state, manifold);
  u32 flags;
  if (RespondToPair(*state, a, b, ga, gb, a, b, touch, manifold, flags)) {
    bool madeA = false, madeB = false;
    if ((flags & kResponseKinematicA) && !a->mKinematic) {
      a->SetKinematic(true);
      madeA = true;
    }
    if (!madeA && (flags & kResponseDynamicA) && a->mKinematic) a->SetKinematic(false);
    if ((flags & kResponseKinematicB) && !b->mKinematic) {
      b->SetKinematic(true);
      madeB = true;
    }
    if (!madeB && (flags & kResponseDynamicB) && b->mKinematic) b->SetKinematic(false);
    if (a->mKinematic && b->mKinematic) return;
    CContact* fresh = NewContact();
    if (!fresh) return;
    if (flags & kResponseStopA) a->mLinearVelocity = a->mAngularVelocity = V3();
    if (flags & kResponseStopB) b->mLinearVelocity = b->mAngularVelocity = V3();
    FillContact(*fresh, ga, gb, flags, manifold);
    if (!a->mKinematic && !b->mKinematic) {
      fresh->mKind = kContactTwoBodies;
      fresh->mBody1 = a;
      fresh->mObject2 = b;
    } else if (a->mKinematic) {
      TurnRound(manifold);
      fresh->mKind = kContactBodyGeom;
      fresh->mBody1 = b;
      fresh->mObject2 = ga;
    } else {
      fresh->mKind = kContactBodyGeom;
      fresh->mBody1 = a;
      fresh->mObject2 = gb;
    }
    fresh->SetFromManifold(manifold);
    state->mContact = fresh;
  }
  RelaxPairContact(*state);
}

void CConstrainedRigidSystem::HandleExternalPair(bp::TPair* pair, CGeom* ext, TGeomExt* record, CRigid* body) {
  CGeom* gb = body->mGeom;
  if (!gb) return;
  // The body's geometry goes first: the manifold's normal then pushes the body off the geometry.
  TPairMP* state = StateOf(pair, gb, ext);
  if (!state) return;
  if (body->mFrozen && ext->IsAtRest()) return;
  state->mTriangles = record ? record->mTriangles : nullptr;
  const float t = record ? ExtTime(record) : 0.0f;
  col::TContactManifold manifold{};
  const bool touch = (mRequiresCCD && (gb->mContinuous || ext->mContinuous))
                         ? CollideContinuous(gb, 0.0f, ext, t, *state, manifold)
                         : CollideDiscrete(gb, 0.0f, ext, t, *state, manifold);
  u32 flags;
  if (RespondToPair(*state, ext, body, gb, ext, nullptr, nullptr, touch, manifold, flags)) {
    if ((flags & kResponseKinematicA) && !body->mKinematic) body->SetKinematic(true);
    else if ((flags & kResponseDynamicA) && body->mKinematic) body->SetKinematic(false);
    if (body->mKinematic) return;
    CContact* fresh = NewContact();
    if (!fresh) return;
    if (flags & kResponseStopA) body->mLinearVelocity = body->mAngularVelocity = V3();
    FillContact(*fresh, gb, ext, flags, manifold);
    fresh->mKind = kContactBodyGeom;
    fresh->mBody1 = body;
    fresh->mObject2 = ext;
    fresh->SetFromManifold(manifold);
    state->mContact = fresh;
  }
  RelaxPairContact(*state);
}

void CConstrainedRigidSystem::Collide() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    CRigid* body = w.Get();
    if (body->mGeom && body->mBroadPhaseProxy) mBroadPhase->SetProxyVolume(body->mBroadPhaseProxy, body->mGeom->GetVolume());
  }
  mPairs->Update();
  mBroadPhase->Update();
  u32 flags = bp::BPT_Persistent;
  if (mInternalCollisions) flags |= bp::BPT_RegularPairs;
  if (mExternalCollisions) flags |= bp::BPT_CrossPairs;
  mBroadPhase->TestAll(*mPairs, &SystemPairFilter, flags);
  for (bp::TPairTable::TPool::TWalk w(mPairs->GetPairs()); w; w.Next())
    if (w.Get()->mState == bp::EPairState_Ended) RemovePair(w.Get());
  for (bp::TPairTable::TPool::TWalk w(mPairs->GetPairs()); w; w.Next()) {
    bp::TPair* pair = w.Get();
    if (pair->mState != bp::EPairState_New && pair->mState != bp::EPairState_Persisting) continue;
    IMemberEntity* ea = EntityOfKey(pair->mProxyA);
    IMemberEntity* eb = EntityOfKey(pair->mProxyB);
    CRigid* ra = AsRigid(ea);
    CRigid* rb = AsRigid(eb);
    if (ra && rb) {
      HandleBodyPair(pair, ra, rb);
      continue;
    }
    if (ea->GetType() == EEntityKind_Geom && rb) {
      auto* record = static_cast<TGeomExt*>(static_cast<bp::TProxyHeader*>(reinterpret_cast<void*>(pair->mProxyA))->mUserData);
      HandleExternalPair(pair, static_cast<CGeom*>(ea), record, rb);
    } else if (eb->GetType() == EEntityKind_Geom && ra) {
      auto* record = static_cast<TGeomExt*>(static_cast<bp::TProxyHeader*>(reinterpret_cast<void*>(pair->mProxyB))->mUserData);
      HandleExternalPair(pair, static_cast<CGeom*>(eb), record, ra);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Stepping

float CConstrainedRigidSystem::Update(float dt, const phyReportCollector& collector) {
  if (!mActive) return 0.0f;
  // A time that is not a finite non-negative number would never end the loop or poison the
  // remainder for good.
  if (!(dt >= 0.0f) || !std::isfinite(dt)) return 0.0f;
  mCollector = collector.Get();
  ++mStepping;
  if (mUniverse) mUniverse->BeginStep();
  const float r = dt + mRemainder;
  u64 steps = WholeSteps(r, mFixedDt);
  if (steps > kMaxStepsPerUpdate) {
    QOZ_ASSERT_MSG(false, "CConstrainedRigidSystem: an update of more than 2^20 sub-steps refused");
    steps = 0;
  }
  u64 run = 0;
  for (; run < steps && !mDestroyAfterStep; ++run) {
    if (mRequiresCCD) SubStepCCD();
    else SubStep();
  }
  const float done = float(double(run) * mFixedDt);
  mRemainder = float(double(r) - double(run) * mFixedDt);
  mCollector = nullptr;
  --mStepping;
  // The universe's step end carries out what waited (and may end this system): nothing of it is
  // read afterwards.
  if (mUniverse) mUniverse->EndStep();
  else if (!mStepping) FinishDeferred();
  return done;
}

void CConstrainedRigidSystem::FinishDeferred() {
  if (mDestroyAfterStep) {
    cfg::DestroyObject(0, this);
    return;
  }
  dtl::vector<CRigid*> doomed;
  doomed.swap(mDoomedBodies);
  for (CRigid* body : doomed) DestroyRigid(body);
}

void CConstrainedRigidSystem::SubStep() {
  IntegrateVelocities();
  if (mPredict) PredictPoses(mFixedDt);
  Collide();
  UpdateGraphLayers();
  if (mGraphDirty) BuildConstraintLayers();
  for (u32 i = 0; i < mConstraintUsed; ++i) mConstraintList[i]->Prepare();
  SolveVelocities();
  IntegratePositions();
  ProjectPositions();
  UpdateFreezing();
  mBoundsStale = true;
  TellUniverse();
}

void CConstrainedRigidSystem::SubStepCCD() {
  IntegrateVelocities();
  PredictPoses(mFixedDt);
  Collide();
  ClampToImpact();
  IntegratePositions();
  UpdateGraphLayers();
  if (mGraphDirty) BuildConstraintLayers();
  for (u32 i = 0; i < mConstraintUsed; ++i) mConstraintList[i]->Prepare();
  SolveVelocities();
  ProjectPositions();
  UpdateFreezing();
  mBoundsStale = true;
  TellUniverse();
}

void CConstrainedRigidSystem::IntegrateVelocities() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    CRigid* body = w.Get();
    if (body->mFrozen) continue;
    body->mForce += mGravity * body->mMass;
    body->IntegrateVelocity(mFixedDt, mLinearDrag, mAngularDrag);
    body->ClampVelocities(mMaxLinearSq, mMaxAngularSq);
  }
}

void CConstrainedRigidSystem::ClampToImpact() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next())
    w.Get()->mImpactTime = w.Get()->mFallbackImpactTime = mFixedDt;
  for (GDynamicIterablePool<TPairMP, 5>::TWalk w(mPairStatePool); w; w.Next()) {
    TPairMP* s = w.Get();
    if (!s->mContact || s->mImpactTime < s->mImpactLower) continue;
    s->mContact->ClampToImpact(mFixedDt, s->mImpactTime, s->mPosition1, s->mPosition2);
  }
}

void CConstrainedRigidSystem::IntegratePositions() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    CRigid* body = w.Get();
    if (body->mFrozen) continue;
    if (mRequiresCCD) body->IntegratePositionCCD();
    else body->IntegratePosition(mFixedDt);
  }
}

void CConstrainedRigidSystem::UpdateGraphLayers() {
  if (mRemovedSinceBuild) {
    const u32 reset = mLayerCount ? mLayerCount - 1 : 0;
    for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) w.Get()->mGraphLayer = reset;
  }
  for (s32 pass = 0; pass < mContactSettings.mVelIter; ++pass) {
    bool changed = false;
    for (GDynamicIterablePool<CContact, 5>::TWalk w(mContactPool); w; w.Next()) {
      CContact* c = w.Get();
      const bool was = c->IsActive();
      changed |= c->RelaxGraphLayer();
      if (was != c->IsActive()) mGraphDirty = true;
    }
    for (CJoint* j = mFirstJoint; j; j = j->mNext) j->UpdateGraphLayer();
    // A pass that changed nothing leaves the state every further pass would start from: they
    // would change nothing either. Joints do not say what they changed, so with joints all run.
    if (!changed && mJointCount == 0) break;
  }
}

void CConstrainedRigidSystem::BuildConstraintLayers() {
  const u32 total = mJointCount + mContactPool.GetCount();
  if (mConstraintList.size() < total && !mConstraintList.resize(2 * total)) return;
  if (mConstraintIsContact.size() < mConstraintList.size() && !mConstraintIsContact.resize(mConstraintList.size()))
    return;
  // Sized by the highest layer present: destroyed bodies lower the layer count while older
  // bodies may still sit on higher layers.
  u32 highest = 0;
  for (GDynamicIterablePool<CContact, 5>::TWalk w(mContactPool); w; w.Next())
    if (w.Get()->IsActive() && w.Get()->mGraphLayer > highest) highest = w.Get()->mGraphLayer;
  for (CJoint* j = mFirstJoint; j; j = j->mNext)
    if (j->IsActive() && j->mGraphLayer > highest) highest = j->mGraphLayer;
  const u32 needed = (mLayerCount > highest + 1 ? mLayerCount : highest + 1);
  if (mLayers.size() < needed && !mLayers.resize(2 * needed)) return;
  for (TConstraintGraphLayer& layer : mLayers) layer = TConstraintGraphLayer{};
  mConstraintUsed = 0;
  for (GDynamicIterablePool<CContact, 5>::TWalk w(mContactPool); w; w.Next()) {
    if (!w.Get()->IsActive()) continue;
    ++mLayers[w.Get()->mGraphLayer].mCount;
    ++mConstraintUsed;
  }
  for (CJoint* j = mFirstJoint; j; j = j->mNext) {
    if (!j->IsActive()) continue;
    ++mLayers[j->mGraphLayer].mCount;
    ++mConstraintUsed;
  }
  IConstraint** cursor = mConstraintList.data();
  for (u32 i = 0; i <= highest; ++i) {
    mLayers[i].mFirst = cursor;
    cursor += mLayers[i].mCount;
  }
  // Joints go first inside each layer.
  IConstraint** const list = mConstraintList.data();
  for (CJoint* j = mFirstJoint; j; j = j->mNext)
    if (j->IsActive()) {
      mConstraintIsContact[u32(mLayers[j->mGraphLayer].mFirst - list)] = 0;
      *mLayers[j->mGraphLayer].mFirst++ = j;
    }
  for (GDynamicIterablePool<CContact, 5>::TWalk w(mContactPool); w; w.Next()) {
    if (!w.Get()->IsActive()) continue;
    mConstraintIsContact[u32(mLayers[w.Get()->mGraphLayer].mFirst - list)] = 1;
    *mLayers[w.Get()->mGraphLayer].mFirst++ = w.Get();
  }
  mGraphDirty = false;
  mRemovedSinceBuild = 0;
}

void CConstrainedRigidSystem::SolveVelocities() {
  const TContactSettings& s = mContactSettings;
  for (GDynamicIterablePool<CContact, 5>::TWalk w(mContactPool); w; w.Next()) {
    CContact* c = w.Get();
    if (!s.mWarmStarting) c->ResetImpulses(true, true);
    else if (!s.mKeepPartialImpulses && c->IsActive()) c->ResetImpulses(false, true);
  }
  if (s.mWarmStarting)
    for (GDynamicIterablePool<CContact, 5>::TWalk w(mContactPool); w; w.Next())
      if (w.Get()->IsActive()) w.Get()->WarmStart();
  mVelocityError[0] = mVelocityError[1] = 100000.0f;
  const u32 subIter = s.mVelSubIter > 0 ? u32(s.mVelSubIter) : 0u;
  if (mBatch.Build(mConstraintList.data(), mConstraintIsContact.data(), mConstraintUsed, subIter)) {
    for (s32 i = 0; i < s.mVelIter; ++i) {
      float sum[2] = {0.0f, 0.0f};
      mBatch.Iterate(s.mAlternateDirection && (i & 1), sum);
      mVelocityError[0] = sum[0];
      mVelocityError[1] = sum[1];
    }
    mBatch.Finish();
  } else {
    SolveVelocitiesOneByOne(subIter);
  }
  for (s32 p = 0; p < s.mExtraPasses; ++p)
    for (u32 k = 0; k < mConstraintUsed; ++k) mConstraintList[k]->SolveShock();
}

void CConstrainedRigidSystem::SolveVelocitiesOneByOne(u32 subIter) {
  const TContactSettings& s = mContactSettings;
  for (s32 i = 0; i < s.mVelIter; ++i) {
    float sum[2] = {0.0f, 0.0f};
    const bool backwards = s.mAlternateDirection && (i & 1);
    for (u32 k = 0; k < mConstraintUsed; ++k) {
      CContactBatch::SolveOne(mConstraintList[backwards ? mConstraintUsed - 1 - k : k], subIter, sum);
    }
    mVelocityError[0] = sum[0];
    mVelocityError[1] = sum[1];
  }
}

void CConstrainedRigidSystem::ProjectPositions() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) w.Get()->mProjectionStart = w.Get()->mPosition;
  TContactSettings& s = mContactSettings;
  if (s.mPosIter == 0) return;
  for (u32 k = 0; k < mConstraintUsed; ++k) mConstraintList[k]->BeginPositionPass();
  for (s32 i = 0; i < s.mPosIter; ++i)
    for (u32 k = 0; k < mConstraintUsed; ++k) mConstraintList[k]->SolvePosition();
  for (GDynamicIterablePool<CContact, 5>::TWalk w(mContactPool); w; w.Next()) {
    CContact* c = w.Get();
    if (c->mKind != kContactBodyGeom || !IsGround(c->GetGeom2()) || c->mBody1->mKinematic) continue;
    const float crp = s.mCRP;
    s.mCRP = 1.0f;
    c->SolvePosition();
    c->SolvePosition();
    s.mCRP = crp;
  }
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    CRigid* body = w.Get();
    if (body->mFrozen) continue;
    const float e0 = s.mEnergyLimit ? body->GetPotentialEnergy() : 0.0f;
    if (!body->mKinematic) {
      body->mPosition += body->mPositionCorrection;
      body->mPositionCorrection = V3();
      body->mOrientation = numeric::Normalized(body->mOrientationCorrection * body->mOrientation);
      body->mOrientationCorrection = TQuat::Identity();
    }
    const float v2 = LengthSq(body->mLinearVelocity);
    if (s.mEnergyLimit && v2 > 0.0f) {
      const float e1 = body->GetPotentialEnergy();
      const float f = 1.0f + 2.0f * (e1 - e0) / (body->mMass * v2);
      if (f > 0.0f && f < 1.0f) body->mLinearVelocity = body->mLinearVelocity * std::sqrt(f);
    }
  }
}

void CConstrainedRigidSystem::UpdateFreezing() {
  for (GDynamicIterablePool<CRigid, 5>::TWalk w(mBodyPool); w; w.Next()) {
    CRigid* body = w.Get();
    body->SyncGeom();
    // The projection moves a body without giving it velocity: a body it is still pushing out of an
    // overlap (a shape grown or a body placed inside another) must not fall asleep half way.
    if (mFreezing) (void)body->UpdateFreezing(mFixedDt, LengthSq(body->mPosition - body->mProjectionStart) / (mFixedDt * mFixedDt));
    body->ClearAccumulators();
  }
  if (mRequiresCCD) {
    mBroadPhase->ForEachProxy(
        bp::BPC_Boundary,
        [](void* proxy, void* context) {
          auto* ext = static_cast<TGeomExt*>(static_cast<bp::TProxyHeader*>(proxy)->mUserData);
          if (ext) SetExtTime(ext, ExtTime(ext) + *static_cast<float*>(context));
        },
        &mFixedDt);
  }
}

}  // namespace qoz::phy
