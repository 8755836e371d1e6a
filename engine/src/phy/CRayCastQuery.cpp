#include "phy/CRayCastQuery.h"

#include <cmath>

#include "phy/CConstrainedParticleSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CRigid.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/CUniverse.h"
#include "phy/TCollisionInfo.h"
#include "phy/col/bp/IBroadPhase.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

// Clips [tMin, tMax] to the box; tMax becomes -1 (tMin 0) when the ray misses it.
void ClipToBox(const col::TBoundingVolume& bounds, const GVec3<float>& origin, const GVec3<float>& direction,
               float& tMin, float& tMax) {
  if (bounds.mKind == col::EVolumeKind_Empty) {
    tMin = 0.0f;
    tMax = -1.0f;
    return;
  }
  GVec3<float> lo, hi;
  col::GetBox(bounds, lo, hi);
  for (u32 axis = 0; axis < 3; ++axis) {
    const float c = origin[axis] - (lo[axis] + hi[axis]) * 0.5f;
    const float h = (hi[axis] - lo[axis]) * 0.5f;
    const float d = direction[axis];
    if (std::fabs(d) < 0.001f) {
      if (std::fabs(c) > h) {
        tMin = 0.0f;
        tMax = -1.0f;
        return;
      }
      continue;
    }
    float s0 = (-h - c) / d, s1 = (h - c) / d;
    if (s0 > s1) {
      const float t = s0;
      s0 = s1;
      s1 = t;
    }
    if (s0 > tMin) tMin = s0;
    if (s1 < tMax) tMax = s1;
    if (tMax < tMin) return;
  }
}

// The ground's triangles carry their own materials; a hit without a triangle, or a ground without
// per-triangle materials, falls back to the geometry's.
u32 MaterialOfHit(const CGeom* geom, s32 triangle) {
  if (geom->GetShape()->GetKind() == kShapeGroundTriMesh) {
    const CTriMesh_Descriptor* mesh = static_cast<const TShapeTriMesh*>(geom->GetShape())->mMesh;
    if (mesh && mesh->mFaceLocalMtl && mesh->mPalette && triangle >= 0 && u32(triangle) < mesh->mNumFaces) {
      const u8 entry = mesh->mFaceLocalMtl[triangle];
      if (entry < mesh->mPaletteCount) return u32(mesh->mPalette[entry]);
    }
  }
  return geom->GetCollisionInfo().mMaterial;
}

const TCollisionInfo* InfoOf(void* object) {
  return object ? &static_cast<IMemberEntity*>(object)->GetCollisionInfo() : nullptr;
}

}  // namespace

CRayCastQuery::~CRayCastQuery() {
  ClearStack();
  if (mUniverse) mUniverse->Release();
}

void CRayCastQuery::ClearStack() {
  while (mDepth > 0) Pop();
}

void CRayCastQuery::Pop() {
  --mDepth;
  if (mSystems[mDepth]) mSystems[mDepth]->Release();
  mSystems[mDepth] = nullptr;
}

void CRayCastQuery::Enter(IEntity* entity) {
  ISystemEntity* system = AsSystem(entity);
  if (!system || mDepth >= kMaxDepth) return;
  float tMin = 0.0f, tMax = mTMax;
  ClipToBox(system->GetVolume(), mOrigin, mDirection, tMin, tMax);
  if (tMax < tMin) return;
  system->UpdateProxies();
  bp::IBroadPhase* broadPhase = system->GetBodyBroadPhase();
  if (!broadPhase) return;
  broadPhase->Update();
  bp::IRayCastIterator& it = broadPhase->GetRayCastIterator();
  it.mOrigin = mOrigin;
  it.mDirection = mDirection;
  it.mTMin = tMin > mTMin ? tMin : mTMin;
  it.mTMax = tMax;
  it.mRadius = mRadius;
  it.mFilter = mFilter;
  it.mContext = &mContext;
  // The bodies only: the geometries of others the system keeps as externals are met elsewhere.
  it.mClassMask = bp::BPC_Regular;
  it.Begin();
  CEntityProxy<IEntity>* handle = static_cast<CConstrainedRigidSystem*>(system)->GetProxyObject();
  handle->AddRef();
  mSystems[mDepth] = handle;
  mStack[mDepth++] = &it;
}

u32 CRayCastQuery::ClassFilter(void* object, void*, void* context) {
  const auto* ctx = static_cast<const TFilterContext*>(context);
  const TCollisionInfo* info = InfoOf(object);
  return info && (info->mIntersectionClass & ctx->mClassMask) ? 1u : 0u;
}

u32 CRayCastQuery::ExclusionFilter(void* object, void*, void* context) {
  const auto* ctx = static_cast<const TFilterContext*>(context);
  const TCollisionInfo* info = InfoOf(object);
  if (!info || !(info->mIntersectionClass & ctx->mClassMask)) return 0;
  if (info->mIntersectionOwner == ctx->mExcludedOwner) return 0;
  return static_cast<IMemberEntity*>(object)->GetProxy() == ctx->mExcludedProxy ? 0u : 1u;
}

CUniverse* CRayCastQuery::GetLiveUniverse() const {
  return mUniverse ? AsUniverse(mUniverse->GetTarget()) : nullptr;
}

void CRayCastQuery::Setup(CUniverse* universe, u32 flags, const GVec3<float>& origin, const GVec3<float>& direction,
                          float length, float radius, std::uintptr_t excludedProxy, std::uintptr_t excludedOwner,
                          u32 classMask, u32 thickClasses) {
  CEntityProxy<IEntity>* proxy = universe->GetProxyObject();
  proxy->AddRef();
  if (mUniverse) mUniverse->Release();
  mUniverse = proxy;

  universe->RefreshProxyVolumes();
  universe->GetBroadPhase()->Update();
  const col::TBoundingVolume& bounds = universe->GetCachedBounds();

  mFlags = flags;
  mOrigin = origin;
  mDirection = direction;
  mLength = length;
  mRadius = radius;
  mContext = TFilterContext{excludedProxy, excludedOwner, classMask, thickClasses};
  if (excludedProxy != 0 || excludedOwner != std::uintptr_t(-1)) mFilter = &ExclusionFilter;
  else if (classMask == 0xFFFFFFFFu) mFilter = &bp::IRayCastIterator::AlwaysTrueOFCB;
  else mFilter = &ClassFilter;
  ClearStack();
  mHitCount = 0;
  mBest = phyRayCastHit();
  mBest.mDistance = length + 1.0f;
  mTMin = 0.0f;
  mTMax = length;
  ClipToBox(bounds, origin, direction, mTMin, mTMax);
}

bool CRayCastQuery::First(phyRayCastHit& hit) {
  ClearStack();
  CUniverse* universe = GetLiveUniverse();
  if (!universe || mTMin > mTMax) return false;
  bp::IRayCastIterator& it = universe->GetBroadPhase()->GetRayCastIterator();
  it.mOrigin = mOrigin;
  it.mDirection = mDirection;
  it.mTMin = mTMin;
  it.mTMax = mTMax;
  it.mRadius = mRadius;
  it.mFilter = mFilter;
  it.mContext = &mContext;
  it.mClassMask = 3;
  it.Begin();
  mStack[mDepth++] = &it;
  return Next(hit);
}

bool CRayCastQuery::Next(phyRayCastHit& hit) {
  // A universe destroyed since the setup took its broad phase and iterators with it.
  if (!GetLiveUniverse()) {
    ClearStack();
    return false;
  }
  while (mDepth > 0) {
    // A rigid system destroyed since its walk began took its broad phase with it.
    if (mSystems[mDepth - 1] && !mSystems[mDepth - 1]->GetTarget()) {
      Pop();
      continue;
    }
    bp::IRayCastIterator* it = mStack[mDepth - 1];
    it->mTMax = mTMax;
    void* proxy = it->Next();
    if (!proxy) {
      Pop();
      continue;
    }
    auto* member = static_cast<IMemberEntity*>(static_cast<bp::TProxyHeader*>(proxy)->mObject);
    if (!member) continue;
    if (member->GetType() == EEntityKind_CRS) {
      Enter(member);
      continue;
    }
    if (!TestEntity(member, hit)) continue;
    ++mHitCount;
    if (hit.mDistance < mBest.mDistance) mBest = hit;
    if (mFlags & phyRayCastQuery::kNearestFirst) mTMax = hit.mDistance;
    return true;
  }
  return false;
}

bool CRayCastQuery::TestEntity(IEntity* entity, phyRayCastHit& hit) const {
  if (CConstrainedParticleSystem* particles = AsCPS(entity)) return TestParticles(particles, hit);
  // A rigid body is hit through its geometry's shape and reported as itself.
  CRigid* body = AsRigid(entity);
  CGeom* geom = body ? body->mGeom : AsGeom(entity);
  if (!geom) return false;
  IMemberEntity* reported = body ? static_cast<IMemberEntity*>(body) : static_cast<IMemberEntity*>(geom);
  GMat3x4<float> frame;
  geom->GetWorldTransform(frame);
  const float thickness =
      (reported->GetCollisionInfo().mIntersectionClass & mContext.mThickClasses) ? mRadius : 0.0f;
  col::TRayCollisionData data;
  if (!geom->GetShape()->RayCast(frame, mOrigin, mDirection, mTMax, thickness, data)) return false;
  reported->GetEntity(hit.mEntity);
  hit.mDistance = data.mDistance;
  hit.mNormal = data.mNormal;
  hit.mHit = 1;
  if (mFlags & phyRayCastQuery::kReportMaterial) hit.mMaterial = MaterialOfHit(geom, data.mTriangle);
  return true;
}

bool CRayCastQuery::TestParticles(CConstrainedParticleSystem* particles, phyRayCastHit& hit) const {
  // Particles are hit as small spheres, widened like any shape for the thick classes.
  const bool thick = (particles->GetCollisionInfo().mIntersectionClass & mContext.mThickClasses) != 0;
  float distance = 0.0f;
  s32 element = -1;
  if (!particles->RayTest(mOrigin, mDirection, mTMax, kParticleRayRadius + (thick ? mRadius : 0.0f), distance, element))
    return false;
  particles->GetEntity(hit.mEntity);
  hit.mDistance = distance;
  hit.mElement = element;
  hit.mNormal = GVec3<float>(0.0f, 0.0f, 1.0f);
  hit.mHit = 1;
  if (mFlags & phyRayCastQuery::kReportMaterial) hit.mMaterial = particles->GetMaterialIndex();
  return true;
}

bool CRayCastQuery::GetClosest(phyRayCastHit& hit) const {
  if (mHitCount == 0 || !GetLiveUniverse()) return false;
  hit = mBest;
  return true;
}

bool CRayCastQuery::FindClosest(phyRayCastHit& hit) {
  if (mTMin <= mTMax) {
    phyRayCastHit scratch;
    if (First(scratch)) {
      while (Next(scratch)) {
      }
    }
  }
  return GetClosest(hit);
}

}  // namespace qoz::phy
