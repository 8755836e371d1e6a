#include "phy/CIntersectionQuery.h"

#include "phy/CRigid.h"
#include "phy/CUniverse.h"
#include "phy/GenPairTable.h"
#include "phy/ReportMakers.h"
#include "phy/TCollisionInfo.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/TimeOfImpact.h"
#include "phy/phyIntersectionQuery.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

using TPose = GPosQuat<float>;

const TPose kIdentity(GVec3<float>(), numeric::TQuaternion<float>::Identity());

u32 QueryPairFilter(void* a, void*, void* b, void*) {
  return IntersectionFilter(static_cast<IMemberEntity*>(a), static_cast<IMemberEntity*>(b)) ? 1u : 0u;
}

// Every broad phase's proxy record, and the query's own, starts with the header: a pair's key
// leads to its user object.
IMemberEntity* EntityOfKey(bp::TPair::TKey key) {
  return static_cast<IMemberEntity*>(reinterpret_cast<const bp::TProxyHeader*>(key)->mObject);
}

bool IsGeomOrBody(const IEntity* e) { return e->GetType() == EEntityKind_Geom || e->GetType() == EEntityKind_Rigid; }

// A rigid body takes part through its geometry.
CGeom* GeomOf(IEntity* e) {
  if (CGeom* geom = AsGeom(e)) return geom;
  if (CRigid* body = AsRigid(e)) return body->mGeom;
  return nullptr;
}

bool DetailsWanted(const CGeom* a, const CGeom* b) {
  const TCollisionInfo& p = a->GetCollisionInfo();
  const TCollisionInfo& q = b->GetCollisionInfo();
  return ((p.mIntersectionFilter & p.mIntersectionResponse & q.mIntersectionClass) |
          (q.mIntersectionFilter & q.mIntersectionResponse & p.mIntersectionClass)) != 0;
}

bool IsGround(const CGeom* g) { return g->GetShape()->GetKind() == kShapeGroundTriMesh; }

void Hold(CEntityProxy<IEntity>*& slot, CEntityProxy<IEntity>* proxy) {
  if (proxy) proxy->AddRef();
  if (slot) slot->Release();
  slot = proxy;
}

}  // namespace

CIntersectionQuery* CIntersectionQuery::Create(u16 pairCapacity) {
  auto* query = cfg::CreateObject<CIntersectionQuery>(0, cfg::TMemoryMonitorInfo(), pairCapacity);
  if (query && !query->IsComplete()) {
    cfg::DestroyObject(0, query);
    return nullptr;
  }
  return query;
}

CIntersectionQuery::CIntersectionQuery(u16 pairCapacity)
    : mSphere(nullptr, 0.001f, kIdentity, kIdentity, 0),
      mCapsule(nullptr, 1.0f, 1.0f, kIdentity, kIdentity, 0),
      mBox(nullptr, GVec3<float>(1.0f, 1.0f, 1.0f), kIdentity, kIdentity, 0) {
  mPairs = cfg::CreateObject<bp::TPairTable>(0, cfg::TMemoryMonitorInfo(), pairCapacity);
}

CIntersectionQuery::~CIntersectionQuery() {
  cfg::DestroyObject(0, mPairs);
  Hold(mUniverse, nullptr);
  Hold(mGeom, nullptr);
  // The three geometries go with the object, after the table.
}

bool CIntersectionQuery::IsComplete() const {
  return mPairs && mSphere.GetProxyObject() && mCapsule.GetProxyObject() && mBox.GetProxyObject();
}

u32 CIntersectionQuery::BodiesVersionSum(CUniverse* universe) const {
  u32 sum = 0;
  for (const ISystemEntity* system : universe->GetSystems(CUniverse::kEnabledCRS)) sum += system->GetBodiesVersion();
  return sum;
}

s32 CIntersectionQuery::Run(CUniverse* universe, void* context, CGeom* geom, float dt, float tolerance,
                            float tolerance2) {
  if (!universe || !geom || !mPairs) return 0;
  mQueryProxy.mObject = static_cast<IMemberEntity*>(geom);
  mQueryProxy.mClass = 2;
  mContext = context;
  mDt = dt;
  mTolerance = tolerance;
  mTolerance2 = tolerance2;
  ++mRuns;
  mPairs->Clear();
  mCursorPool = nullptr;
  mCursor = kNoHandle;
  Hold(mUniverse, universe->GetProxyObject());
  Hold(mGeom, geom->GetProxyObject());

  // The systems' steps never add or remove systems, so the list can be walked as it stands.
  for (ISystemEntity* system : universe->GetSystems(CUniverse::kEnabledCRS)) {
    if (dt > 0.0f) {
      system->PredictPoses(dt);
      system->MarkMoved();
    }
    system->UpdateProxies();
    if (bp::IBroadPhase* bodies = system->GetBodyBroadPhase()) bodies->Update();
  }
  universe->RefreshProxyVolumes();
  bp::IBroadPhase* broadPhase = universe->GetBroadPhase();
  broadPhase->Update();
  const col::TBoundingVolume volume = geom->GetVolume();
  broadPhase->TestSingle(mQueryProxy, volume, *mPairs, &QueryPairFilter, bp::BPT_RegularPairs | bp::BPT_BoundaryPairs);

  // The rigid systems found hand over their bodies. Only the pairs of the universe's test are
  // looked at: those added here pair the query with bodies, never with a system.
  bp::TPairTable::TPool& pool = mPairs->GetPairs();
  const u32 found = pool.GetCount();
  u16 h = pool.GetFirstUsed();
  for (u32 i = 0; i < found && h != kNoHandle; ++i) {
    const bp::TPair* pair = pool.Get(h);
    h = bp::TPairTable::TPool::GetNext(pair);
    for (const bp::TPair::TKey key : {pair->mProxyA, pair->mProxyB}) {
      IMemberEntity* e = EntityOfKey(key);
      if (e->GetType() != EEntityKind_CRS) continue;
      if (bp::IBroadPhase* bodies = static_cast<ISystemEntity*>(e)->GetBodyBroadPhase())
        bodies->TestSingle(mQueryProxy, volume, *mPairs, &QueryPairFilter, bp::BPT_RegularPairs);
    }
  }
  mRemovals = universe->GetRemovalCount();
  mBodiesVersions = BodiesVersionSum(universe);
  return s32(pool.GetCount());
}

s32 CIntersectionQuery::RunCapsule(CUniverse* universe, void* context, const GPosQuat<float>& pose, float radius,
                                   float height, std::uintptr_t owner, u32 cls, u32 filter, u32 response) {
  if (!universe) return 0;
  mCapsule.SetRadius(radius);
  mCapsule.SetHeight(height);
  mCapsule.SetPose(pose);
  TCollisionInfo& info = mCapsule.GetCollisionInfo();
  info.mIntersectionOwner = owner;
  info.mIntersectionClass = cls;
  info.mIntersectionFilter = filter;
  info.mIntersectionResponse = response;
  return Run(universe, context, &mCapsule, 0.0f, 0.001f, 0.01f);
}

bool CIntersectionQuery::PairsStillValid() const {
  const CUniverse* universe = mUniverse ? AsUniverse(mUniverse->GetTarget()) : nullptr;
  if (!universe || !mGeom || !mGeom->GetTarget()) return false;
  return universe->GetRemovalCount() == mRemovals &&
         BodiesVersionSum(const_cast<CUniverse*>(universe)) == mBodiesVersions;
}

bool CIntersectionQuery::First(phyIntersectionReport& report) {
  if (!mPairs) return false;
  mCursorPool = &mPairs->GetPairs();
  mCursor = mCursorPool->GetFirstUsed();
  return Walk(report);
}

bool CIntersectionQuery::Next(phyIntersectionReport& report) { return Walk(report); }

bool CIntersectionQuery::Walk(phyIntersectionReport& report) {
  if (!mCursorPool || !PairsStillValid()) return false;
  const u16 first = mCursorPool->GetFirstUsed();
  while (mCursor != kNoHandle) {
    const bp::TPair* pair = mCursorPool->Get(mCursor);
    const u16 next = bp::TPairTable::TPool::GetNext(pair);
    mCursor = next == first ? kNoHandle : next;
    if (MakeReport(*pair, report)) return true;
  }
  return false;
}

bool CIntersectionQuery::MakeReport(const bp::TPair& pair, phyIntersectionReport& report) {
  IEntity* a = EntityOfKey(pair.mProxyA);
  IEntity* b = EntityOfKey(pair.mProxyB);
  const s32 ka = a->GetType(), kb = b->GetType();
  // A rigid body before a particle system or a geometry, a particle system before a geometry.
  if ((ka == EEntityKind_Geom && (kb == EEntityKind_CPS || kb == EEntityKind_Rigid)) ||
      (ka == EEntityKind_CPS && kb == EEntityKind_Rigid)) {
    IEntity* t = a;
    a = b;
    b = t;
  }
  if (!IsGeomOrBody(a) || !IsGeomOrBody(b)) {
    Make_phyOverlapReport(report, a, b);
    return true;
  }
  CGeom* ga = GeomOf(a);
  CGeom* gb = GeomOf(b);
  if (!ga || !gb) return false;
  if (mDt > 0.0f && (ga->mContinuous || gb->mContinuous)) return ContinuousReport(ga, gb, report);
  return DiscreteReport(ga, gb, report);
}

bool CIntersectionQuery::ContinuousReport(CGeom* a, CGeom* b, phyIntersectionReport& report) {
  col::Range<float> interval{0.0f, mDt};
  u32 tests = 0;
  col::TPairCache cache;
  const bool ground = IsGround(a) || IsGround(b);
  if (ground) {
    if (IsGround(a)) {
      CGeom* t = a;
      a = b;
      b = t;
    }
    if (!col::GroundCandidates(*a, 0.0f, *b, interval, mTriangles)) return false;
    if (!col::TimeOfImpactGround(*a, 0.0f, *b, mTriangles, interval, mTolerance, tests)) return false;
  } else {
    if (!col::OverlapInterval(*a, 0.0f, *b, 0.0f, interval)) return false;
    if (!col::TimeOfImpact(*a, 0.0f, *b, 0.0f, interval, mTolerance, tests, &cache)) return false;
  }
  const float t0 = interval.min, t1 = interval.max;
  GMat3x4<float> frameA, frameB;
  a->GetWorldTransformAt(t1, frameA);
  b->GetWorldTransformAt(t1, frameB);
  const TPose poseA = a->GetPoseAt(t1), poseB = b->GetPoseAt(t1);
  if (DetailsWanted(a, b)) {
    col::TContactManifold manifold{};
    const bool touch =
        ground ? a->GetShape()->CollideGroundMesh(frameA, static_cast<const TShapeGroundTriMesh*>(b->GetShape()),
                                                  mTriangles.data(), mTriangles.size(), &manifold, &cache)
               : GenContactShapes(a->GetShape(), frameA, b->GetShape(), frameB, &manifold, &cache);
    if (!touch) return false;
    Make_phyContactReport_G2G(report, a, b, manifold);
  } else {
    Make_phyOverlapReport_G2G(report, a, b);
  }
  report.mStartTime = t0;
  report.mEndTime = t1;
  report.mPoseA = poseA;
  report.mPoseB = poseB;
  return true;
}

bool CIntersectionQuery::DiscreteReport(CGeom* a, CGeom* b, phyIntersectionReport& report) {
  GMat3x4<float> frameA, frameB;
  a->GetWorldTransform(frameA);
  b->GetWorldTransform(frameB);
  col::TPairCache cache;
  if (DetailsWanted(a, b)) {
    col::TContactManifold manifold{};
    if (!GenContactShapes(a->GetShape(), frameA, b->GetShape(), frameB, &manifold, &cache)) return false;
    Make_phyContactReport_G2G(report, a, b, manifold);
    return true;
  }
  if (!GenOverlapShapes(a->GetShape(), frameA, b->GetShape(), frameB, &cache)) return false;
  Make_phyOverlapReport_G2G(report, a, b);
  return true;
}

}  // namespace qoz::phy

namespace qoz {

// ---- phyIntersectionQuery

phyIntersectionQuery phyIntersectionQuery::Create(u32 pairCapacity) {
  phyIntersectionQuery handle;
  handle.mQuery = phy::CIntersectionQuery::Create(u16(pairCapacity < 0xFFFFu ? pairCapacity : 0xFFFFu));
  if (handle.mQuery) handle.mQuery->AddRef();
  return handle;
}
phyIntersectionQuery::phyIntersectionQuery(const phyIntersectionQuery& other) : mQuery(other.mQuery) {
  if (mQuery) mQuery->AddRef();
}
phyIntersectionQuery& phyIntersectionQuery::operator=(const phyIntersectionQuery& other) {
  if (other.mQuery) other.mQuery->AddRef();
  if (mQuery) mQuery->Release();
  mQuery = other.mQuery;
  return *this;
}
phyIntersectionQuery::~phyIntersectionQuery() {
  if (mQuery) mQuery->Release();
}
bool phyIntersectionQuery::First(phyIntersectionReport& report) { return mQuery && mQuery->First(report); }
bool phyIntersectionQuery::Next(phyIntersectionReport& report) { return mQuery && mQuery->Next(report); }

// ---- phyUniverse's queries

s32 phyUniverse::QueryIntersections(phyIntersectionQuery& query, void* context, const phyGeom& geom, float dt,
                                    float tolerance, float tolerance2) {
  phy::CUniverse* u = GetUniverse();
  phy::CIntersectionQuery* q = query.GetQuery();
  phy::CGeom* g = geom.GetGeom();
  if (!u || !q || !g) return 0;
  return q->Run(u, context, g, dt, tolerance, tolerance2);
}

s32 phyUniverse::QueryCapsuleIntersections(phyIntersectionQuery& query, void* context, const GPosQuat<float>& pose,
                                           float radius, float height, std::uintptr_t owner, u32 cls, u32 filter,
                                           u32 response) {
  phy::CUniverse* u = GetUniverse();
  phy::CIntersectionQuery* q = query.GetQuery();
  if (!u || !q) return 0;
  return q->RunCapsule(u, context, pose, radius, height, owner, cls, filter, response);
}

}  // namespace qoz
