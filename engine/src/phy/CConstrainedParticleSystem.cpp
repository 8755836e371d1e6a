#include "phy/CConstrainedParticleSystem.h"

#include <cmath>

#include "numeric/FastInvSqrt.h"
#include "numeric/TQuaternion.h"
#include "phy/CGeom.h"
#include "phy/CGroup.h"
#include "phy/CMaterialManager.h"
#include "phy/CUniverse.h"
#include "phy/GenPairTable.h"
#include "phy/PhyGlobals.h"
#include "phy/StepCount.h"
#include "phy/TGeomExt.h"
#include "phy/TShapePrimitives.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;
using TPose = GPosQuat<float>;

constexpr float kNearParallel = 0.0002f;
const TQuat kHalfTurnX(1.0f, 0.0f, 0.0f, 0.0f);

V3 Apply(const TPose& pose, const V3& p) { return pose.mPosition + numeric::Rotate(pose.mOrientation, p); }

// The shortest turn taking unit `from` onto unit `to`; axes that agree give no turn, opposite
// ones the half turn about x.
TQuat ShortestArc(const V3& from, const V3& to) {
  const V3 axis = Cross(from, to);
  const float d = Dot(from, to);
  if (LengthSq(axis) < kNearParallel) return d > 0.0f ? TQuat::Identity() : kHalfTurnX;
  return numeric::Normalized(TQuat(axis, 1.0f + d));
}

}  // namespace

CConstrainedParticleSystem* AsCPS(IEntity* entity) {
  return entity && entity->GetType() == EEntityKind_CPS
             ? static_cast<CConstrainedParticleSystem*>(static_cast<ISystemEntity*>(static_cast<IMemberEntity*>(entity)))
             : nullptr;
}

CConstrainedParticleSystem* CConstrainedParticleSystem::Create(CUniverse* universe, const resLock& descriptor,
                                                               CMaterialManager* materials) {
  if (!universe) return nullptr;
  auto* system = cfg::CreateObject<CConstrainedParticleSystem>(0, cfg::TMemoryMonitorInfo(), universe);
  if (!system) return nullptr;
  if (!system->Init(descriptor, materials ? materials : GetMaterialManagerObject())) {
    cfg::DestroyObject(0, system);
    return nullptr;
  }
  return system;
}

CConstrainedParticleSystem::CConstrainedParticleSystem(CUniverse* universe)
    : mUniverse(universe), mGravity(universe ? universe->GetGravity() : V3(0.0f, 0.0f, -9.8f)) {}

bool CConstrainedParticleSystem::Init(const resLock& descriptor, CMaterialManager* materials) {
  if (!mDescriptor.Load(descriptor, materials)) return false;
  mProxy = CEntityProxy<IEntity>::Create(static_cast<IEntity*>(static_cast<ISystemEntity*>(this)));
  if (!mProxy) return false;
  mCollisionInfo.mOwner = mCollisionInfo.mIntersectionOwner = GetProxy();

  const CCPS_Descriptor& d = mDescriptor;
  mTotalMass = d.mTotalMass;
  mAirDrag = d.mAirDrag;
  mRigidity = d.mRigidity;
  mParticleRadius = d.mParticleRadius;
  SetGravity(mGravity);
  const float damping = 1.0f - kFixedDT * kDragScale * mAirDrag;
  mDamping = damping > 0.0f ? damping : 0.0f;

  mSetCount = d.mSetCount;
  if (mSetCount > 0) {
    mIntensities = cfg::CreateObjects<float>(0, u32(mSetCount));
    if (!mIntensities) return false;
    for (s32 s = 0; s < mSetCount; ++s) mIntensities[s] = d.mSets[s].mIntensity;
    float longest = 0.0f;
    bool any = false;
    for (s32 c = 0; c < d.mSets[0].mCount; ++c) {
      const float r = d.GetConstraint(d.mSets[0], u32(c)).mRestLength;
      if (!any || r > longest) longest = r;
      any = true;
    }
    mFreezeScale = any ? 0.5f * longest : 1.0f;
  }
  mRelaxIterations = d.mCRIter;
  mCollisionPasses = d.mCDIter;
  mCDM = d.mCDMethod;
  mCGT = d.mDefaultCGT;
  // The descriptor's material is the system's: friction and ray hits read it.
  mMaterialIndex = u32(d.mMaterialIndex);

  const u32 n = u32(d.mNumParticles);
  mBlock = cfg::CreateObjects<V3>(0, 5 * n);
  if (!mBlock) return false;
  mPrevious = mBlock;
  mCurrent = mBlock + n;
  mRest = mBlock + 2 * n;
  mDisplay = mBlock + 3 * n;
  mDisplacement = mBlock + 4 * n;
  ResetPose(d.GetPivot());

  const u32 dynamic = u32(d.mNumDP);
  if (dynamic && mCDM == kCDM_Discrete) {
    mProjection = cfg::CreateObjects<col::TProjectionData>(0, dynamic);
    if (!mProjection) return false;
  } else if (dynamic && mCDM == kCDM_Continuous) {
    mRayData = cfg::CreateObjects<col::TRayCollisionData>(0, dynamic);
    if (!mRayData) return false;
  }
  return true;
}

CConstrainedParticleSystem::~CConstrainedParticleSystem() {
  LeaveGroup(this);
  if (mBlock) cfg::DestroyObjects(0, mBlock);
  if (mIntensities) cfg::DestroyObjects(0, mIntensities);
  if (mProjection) cfg::DestroyObjects(0, mProjection);
  if (mRayData) cfg::DestroyObjects(0, mRayData);
  mName = qot::HashStringNS();
  mCollisionList.clear();
  mCollisionInfo.ReleaseDiscards();
  if (mProxy) mProxy->Detach();
}

void CConstrainedParticleSystem::Destroy() {
  // Asked from a rigid system's callback: the universe may still step this system in the pass.
  if (mUniverse && mUniverse->DestroyAfterStep(this)) return;
  cfg::DestroyObject(0, this);
}

void CConstrainedParticleSystem::GetEntity(phyEntity& out) {
  out = phyEntity(EEntityKind_CPS, mProxy, nullptr, GetProxy());
}

qot::HashStringNS CConstrainedParticleSystem::GetName() {
  if (mName.IsEmpty()) mName = MakeEntityName(EEntityKind_CPS, this);
  return mName;
}

void CConstrainedParticleSystem::SetEnabled(bool enabled) {
  if (u8(enabled) == mEnabled) return;
  if (mUniverse) mUniverse->RemoveEntity(this);
  mEnabled = enabled ? 1 : 0;
  if (!enabled) mCollisionList.clear();
  if (mUniverse) mUniverse->AddEntity(this);
}

void CConstrainedParticleSystem::AddExternal(TGeomExt* ext) {
  // Without memory for the list the geometry is simply not collided.
  (void)mCollisionList.push_back(ext->mGeom);
  ext->mUser[0] = 0xFFFFFFFFu;
}

void CConstrainedParticleSystem::RemoveExternal(TGeomExt* ext) {
  for (u32 i = 0; i < mCollisionList.size(); ++i) {
    if (mCollisionList[i] != ext->mGeom) continue;
    mCollisionList[i] = mCollisionList.back();
    mCollisionList.pop_back();
    return;
  }
}

void CConstrainedParticleSystem::SetGravity(const V3& gravity) {
  mGravity = gravity;
  mGravityStep = gravity * (kFixedDT * kFixedDT);
}

void CConstrainedParticleSystem::Moved() {
  mBoundsDirty = 1;
  if (mUniverse && mUniverseProxy) mUniverse->EntityMoved(this);
}

// ---------------------------------------------------------------------------------------------
// Stepping

float CConstrainedParticleSystem::Update(float dt) {
  // A negative or undefined time would run the accumulator backwards or forever.
  if (!(dt >= 0.0f) || !std::isfinite(dt)) return 0.0f;
  const float t = mRemainder + dt;
  const u64 steps = WholeSteps(t, kFixedDT);
  if (steps > kMaxStepsPerUpdate) {
    QOZ_ASSERT_MSG(false, "CConstrainedParticleSystem: an update of more than 2^20 steps refused");
    return 0.0f;
  }
  for (u64 i = 0; i < steps; ++i) StepOnce();
  const float consumed = float(double(steps) * kFixedDT);
  mRemainder = float(double(t) - double(steps) * kFixedDT);
  return consumed;
}

void CConstrainedParticleSystem::StepOnce() {
  const u32 n = u32(mDescriptor.mNumParticles);
  for (u32 i = 0; i < n; ++i) mDisplacement[i] = mCurrent[i] - mPrevious[i];
  Integrate();
  Relax(mCurrent, mRelaxIterations, 0);
  if (!mCollisionList.empty()) {
    for (s32 pass = 0; pass < mCollisionPasses; ++pass) {
      mCollidedThisPass = 1;
      for (u32 g = 0; g < mCollisionList.size(); ++g) (void)Collide(mCollisionList[g]);
      ApplyCollisions();
      Relax(mCurrent, mAfterCollisionIterations, 1);
    }
  }
  // A quarter of the old velocity is carried into the next step beside this step's own.
  for (u32 i = u32(mDescriptor.mNumKP); i < n; ++i) {
    const V3 d = mDisplacement[i];
    mPrevious[i] = mCurrent[i] - (d + (mCurrent[i] - mPrevious[i] - d) * 0.75f);
  }
  UpdateFreezing();
  mTime += kFixedDT;
  Moved();
}

V3 CConstrainedParticleSystem::Wind() const {
  if (!mWind.mEnabled) return V3();
  const float x = mWind.mFrequency * mTime;
  float amount = mWind.mIntensity * std::sin(x) * std::sin(x * std::cos(x * std::sin(x)));
  if (!mWind.mOscillate) amount = std::fabs(amount);
  return mWind.mDirection * amount;
}

void CConstrainedParticleSystem::Integrate() {
  if (mFrozen) return;
  V3* t = mPrevious;
  mPrevious = mCurrent;
  mCurrent = t;
  const u32 n = u32(mDescriptor.mNumParticles);
  const u32 kp = u32(mDescriptor.mNumKP);
  for (u32 i = 0; i < kp; ++i) mCurrent[i] = mPrevious[i];
  const V3 wind = Wind();
  const bool windy = mWind.mEnabled != 0;
  for (u32 i = kp; i < n; ++i) {
    const V3 now = mPrevious[i];
    V3 next = now + (now - mCurrent[i]) * mDamping + mGravityStep;
    if (windy) next = next + wind * mDescriptor.GetWeight(i);
    mCurrent[i] = next;
  }
}

void CConstrainedParticleSystem::Relax(V3* p, s32 iterations, s32 mode) {
  if (mFrozen || iterations < 1 || mSetCount < 1) return;
  const CCPS_Descriptor& d = mDescriptor;
  for (s32 it = 0; it < iterations; ++it) {
    for (s32 s = mode == 0 ? mSetCount - 1 : 0; s >= 0; --s) {
      const float intensity = mIntensities[s];
      if (!(intensity > 0.0f)) continue;
      const CCPS_Descriptor::TDistanceConstraintSet& set = d.mSets[s];
      const bool twoSided = set.mType == 0;
      for (s32 c = 0; c < set.mCount; ++c) {
        const CCPS_Descriptor::TConstraint k = d.GetConstraint(set, u32(c));
        const V3 delta = p[k.mB] - p[k.mA];
        const float l2 = LengthSq(delta);
        const float r2 = k.mRestLength * k.mRestLength;
        if (!twoSided && !(l2 < r2)) continue;
        // Coincident particles under a rest length of 0 have no direction to correct along.
        const float sum = l2 + r2;
        if (!(sum > 0.0f)) continue;
        const float f = intensity * (l2 - r2) / sum;
        p[k.mA] = p[k.mA] + delta * (f * k.mShare);
        p[k.mB] = p[k.mB] - delta * (f * (1.0f - k.mShare));
      }
    }
  }
}

void CConstrainedParticleSystem::RelaxAnchored(V3* p, s32 iterations, float intensity) {
  if (mFrozen || mSetCount < 1) return;
  const CCPS_Descriptor& d = mDescriptor;
  const CCPS_Descriptor::TDistanceConstraintSet& set = d.mSets[0];
  for (s32 it = 0; it < iterations; ++it) {
    for (s32 c = 0; c < set.mCount; ++c) {
      const CCPS_Descriptor::TConstraint k = d.GetConstraint(set, u32(c));
      const V3 delta = p[k.mB] - p[k.mA];
      const float l2 = LengthSq(delta);
      const float r2 = k.mRestLength * k.mRestLength;
      const float sum = l2 + r2;
      if (!(sum > 0.0f)) continue;
      p[k.mB] = p[k.mB] - delta * (intensity * (l2 - r2) / sum);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Collision

bool CConstrainedParticleSystem::Collide(CGeom* geom) {
  if (mFrozen && geom->IsAtRest()) return false;
  if (mCDM != kCDM_Discrete || !mProjection) return false;
  const u32 kp = u32(mDescriptor.mNumKP);
  switch (mCGT) {
    case kCGT_Points:
      return geom->Project(u32(mDescriptor.mNumDP), mCurrent + kp, true, &mParticleRadius, mProjection);
    case kCGT_Segments:
      return SegmentCollide(geom);
    default:
      return false;
  }
}

bool CConstrainedParticleSystem::SegmentCollide(CGeom* geom) {
  const CCPS_Descriptor::TLayer& layer = mDescriptor.mLayers[CCPS_Descriptor::kLayerSegments];
  if (!layer.mIndices) return false;
  const s32 kp = mDescriptor.mNumKP;
  TShapeCapsule capsule;
  capsule.mRadius = mParticleRadius;
  capsule.mRadiusSq = mParticleRadius * mParticleRadius;
  GMat3x4<float> geomFrame;
  geom->GetWorldTransform(geomFrame);
  bool any = false;
  for (u32 i = 0; i < layer.mNumPrimitives; ++i) {
    const s32 a = mDescriptor.GetLayerIndex(CCPS_Descriptor::kLayerSegments, 2 * i);
    const s32 b = mDescriptor.GetLayerIndex(CCPS_Descriptor::kLayerSegments, 2 * i + 1);
    if (a < kp || b < kp) continue;
    const V3 pa = mCurrent[a], pb = mCurrent[b];
    const V3 d = pb - pa;
    const float length = Length(d);
    // Coincident ends give no axis to lay the capsule along.
    if (!(length > 0.0f)) continue;
    const V3 u = d * (1.0f / length);
    capsule.mLength = length;
    capsule.UpdateDerived();
    const GMat3x4<float> frame = numeric::ToMat3x4(ShortestArc(V3(0.0f, 1.0f, 0.0f), u), (pa + pb) * 0.5f);
    col::TContactManifold manifold{};
    col::TPairCache cache;
    if (!GenContactShapes(&capsule, frame, geom->GetShape(), geomFrame, &manifold, &cache)) continue;
    const V3 push = manifold.mNormal * manifold.mDepth;
    col::TProjectionData& da = mProjection[a - kp];
    col::TProjectionData& db = mProjection[b - kp];
    if (manifold.mCount == 1) {
      float t = Dot(u, manifold.mPoints[0].mPointA - pa) / length;
      if (t > 1.0f) t = 1.0f;
      const float wa = 1.0f - t, wb = t;
      const float q = 1.0f / (wa * wa + wb * wb);
      da.AddCorrection(push * (wa * q));
      db.AddCorrection(push * (wb * q));
    } else {
      da.AddCorrection(push);
      db.AddCorrection(push);
    }
    any = true;
  }
  return any;
}

void CConstrainedParticleSystem::ApplyCollisions() {
  const u32 dynamic = u32(mDescriptor.mNumDP);
  if (mCDM == kCDM_Continuous) {
    for (u32 i = 0; mRayData && i < dynamic; ++i) mRayData[i] = col::TRayCollisionData();
    return;
  }
  if (mCDM != kCDM_Discrete || !mProjection) return;
  float staticFriction = 0.0f, dynamicFriction = 0.0f;
  if (const CMaterialManager* m = GetMaterialManagerObject()) {
    if (m->mEntries && s64(mMaterialIndex) < s64(m->mCount)) {
      staticFriction = m->mEntries[mMaterialIndex].mStaticFriction;
      dynamicFriction = m->mEntries[mMaterialIndex].mDynamicFriction;
    }
  }
  const bool friction = staticFriction != 0.0f && dynamicFriction != 0.0f;
  const u32 kp = u32(mDescriptor.mNumKP);
  bool corrected = false;
  for (u32 i = 0; i < dynamic; ++i) {
    const col::TProjectionData& data = mProjection[i];
    if (data.mCount == 0) continue;
    V3& p = mCurrent[kp + i];
    V3& prev = mPrevious[kp + i];
    p = p + data.mDisplacement * (1.0f / float(data.mCount));
    corrected = true;
    if (!friction) continue;
    const V3 v = p - prev;
    const float speed = Length(v);
    const float push = Length(data.mDisplacement);
    if (!(speed > 0.001f) || !(push > 0.0001f)) continue;
    const float ratio = speed * kFixedDT / (2.0f * push);
    if (ratio < staticFriction) prev = p;
    else prev = p - v * (1.0f - 2.0f * dynamicFriction * push / (speed * kFixedDT));
  }
  for (u32 i = 0; i < dynamic; ++i) mProjection[i] = col::TProjectionData();
  mCollidedThisPass = 0;
  if (corrected && mFrozen) {
    // Five still steps and it freezes again.
    mStillTime = mFreezing.mDelay - 5.0f * kFixedDT;
    mFrozen = 0;
  }
}

void CConstrainedParticleSystem::UpdateFreezing() {
  if (!mFreezing.mEnabled) {
    mFrozen = 0;
    return;
  }
  const u32 n = u32(mDescriptor.mNumParticles);
  float m = 0.0f;
  for (u32 i = 0; i < n; ++i) {
    const float v = mFreezeScale * kInvFixedDT * LengthSq(mCurrent[i] - mPrevious[i]);
    if (v > m) m = v;
  }
  if (m < mFreezing.mThreshold) mStillTime += kFixedDT;
  else mStillTime = 0.0f;
  mFrozen = mStillTime > mFreezing.mDelay ? 1 : 0;
  if (mFrozen)
    for (u32 i = 0; i < n; ++i) mPrevious[i] = mCurrent[i];
}

// ---------------------------------------------------------------------------------------------
// Placing

void CConstrainedParticleSystem::ResetPose(const TPose& pose) {
  mPivotPQ = pose;
  const u32 n = u32(mDescriptor.mNumParticles);
  for (u32 i = 0; i < n; ++i) {
    mRest[i] = Apply(pose, mDescriptor.GetRecordPosition(i));
    mPrevious[i] = mCurrent[i] = mRest[i];
  }
  mRemainder = 0.0f;
  Moved();
}

void CConstrainedParticleSystem::MovePivot(const TPose& pose) {
  const u32 kp = u32(mDescriptor.mNumKP);
  for (u32 i = 0; i < kp; ++i) {
    mRest[i] = Apply(pose, mDescriptor.GetRecordPosition(i));
    mCurrent[i] = mRest[i];
  }
  RecoverStretch(kStretchPivot | kStretchRelax, pose);
  mPivotPQ = pose;
  Moved();
}

bool CConstrainedParticleSystem::SetKeyParticles(const V3* positions, u32 count) {
  const u32 kp = u32(mDescriptor.mNumKP);
  if (kp == 0) return true;
  if (!positions || count != kp) return false;
  for (u32 i = 0; i < kp; ++i) mRest[i] = mCurrent[i] = positions[i];
  RecoverStretch(kStretchKeys | kStretchRelax, mPivotPQ);
  Moved();
  return true;
}

bool CConstrainedParticleSystem::SetParticlePositions(const s32* indices, const V3* positions, u32 count) {
  if (count == 0) return true;
  if (!indices || !positions) return false;
  for (u32 i = 0; i < count; ++i)
    if (indices[i] < 0 || indices[i] >= mDescriptor.mNumParticles) return false;
  for (u32 i = 0; i < count; ++i) mPrevious[indices[i]] = mCurrent[indices[i]] = positions[i];
  // Each move recomputes the bounds over every particle: once for the lot.
  Moved();
  return true;
}

bool CConstrainedParticleSystem::SetParticlePosition(s32 index, const V3& position) {
  if (index < 0 || index >= mDescriptor.mNumParticles) return false;
  mPrevious[index] = mCurrent[index] = position;
  Moved();
  return true;
}

float CConstrainedParticleSystem::MaxStretch(const V3* p) const {
  if (mSetCount < 1) return -1.0f;
  const CCPS_Descriptor::TDistanceConstraintSet& set = mDescriptor.mSets[0];
  float e = -1.0f;
  for (s32 c = 0; c < set.mCount; ++c) {
    const CCPS_Descriptor::TConstraint k = mDescriptor.GetConstraint(set, u32(c));
    // A rest length of 0 has no stretch ratio.
    if (k.mRestLength == 0.0f) continue;
    const float x = 1.0f - Length(p[k.mB] - p[k.mA]) / k.mRestLength;
    if (x * x > e) e = x * x;
  }
  return e;
}

void CConstrainedParticleSystem::RecoverStretch(u32 flags, const TPose& pose) {
  if (mSetCount < 1) return;
  const u32 n = u32(mDescriptor.mNumParticles);
  const u32 kp = u32(mDescriptor.mNumKP);
  if (flags & (kStretchPivot | kStretchKeys)) {
    const float e = MaxStretch(mCurrent);
    if (e > 1.0f) {
      // The display array is scratch until the next display request.
      V3* velocity = mDisplay;
      for (u32 i = 0; i < n; ++i) velocity[i] = mCurrent[i] - mPrevious[i];
      if (flags & kStretchPivot) {
        const TQuat back = numeric::Conjugate(mPivotPQ.mOrientation);
        for (u32 i = kp; i < n; ++i) {
          mRest[i] = Apply(pose, numeric::Rotate(back, mCurrent[i] - mPivotPQ.mPosition));
          const float w = mDescriptor.GetWeight(i);
          float f = e * (1.0f - w);
          if (f > 1.0f) f = 1.0f;
          if (w < 0.0f) f = 0.0f;
          mCurrent[i] = mCurrent[i] + (mRest[i] - mCurrent[i]) * f;
        }
        RelaxAnchored(mCurrent, 1, 0.5f);
      } else {
        const float limit = float(mDescriptor.mMaxAttachmentDistance);
        if (e > limit * limit) RelaxAnchored(mCurrent, 1, 1.0f);
        if (MaxStretch(mCurrent) > 1.0f) RelaxAnchored(mCurrent, 1, 1.0f);
      }
      for (u32 i = 0; i < n; ++i) mPrevious[i] = mCurrent[i] - velocity[i];
    }
  }
  if ((flags & kStretchRelax) && MaxStretch(mCurrent) > 1.0f) Relax(mCurrent, 1, 1);
}

// ---------------------------------------------------------------------------------------------
// Drawing and queries

const GVec3<float>* CConstrainedParticleSystem::ComputeDisplayPositions() {
  const u32 n = u32(mDescriptor.mNumParticles);
  const u32 kp = u32(mDescriptor.mNumKP);
  const float ahead = mDamping * (mRemainder * kInvFixedDT);
  for (u32 i = 0; i < kp; ++i) mDisplay[i] = mCurrent[i];
  for (u32 i = kp; i < n; ++i) mDisplay[i] = mCurrent[i] + (mCurrent[i] - mPrevious[i]) * ahead;
  RelaxAnchored(mDisplay, 1, 0.75f);
  Relax(mDisplay, 1, 1);
  return mDisplay;
}

bool CConstrainedParticleSystem::GetBoneFrames(TPose* frames, u32 count) {
  const s32 bones = mDescriptor.mNumBones;
  if (bones <= 0) return true;
  if (!frames || count < u32(bones)) return false;
  const V3* p = ComputeDisplayPositions();
  TQuat q = frames[0].mOrientation;
  for (s32 i = 0; i + 1 < bones; ++i) {
    const V3 d = p[i + 1] - p[i];
    const float l2 = LengthSq(d);
    // Two particles in one place give no direction: the running orientation is kept.
    if (l2 > 0.0f) {
      const V3 u = d * numeric::FastInvSqrt(l2);
      q = ShortestArc(numeric::Rotate(q, V3(1.0f, 0.0f, 0.0f)), u) * q;
    }
    frames[i] = TPose(p[i], q);
  }
  const s32 last = bones - 1;
  frames[last] = TPose(p[last], last > 0 ? frames[last - 1].mOrientation : frames[last].mOrientation);
  return true;
}

bool CConstrainedParticleSystem::GetVertices(const GMat3x4<float>& transform, V3* positions, V3* normals, u32 count) {
  const u32 nv = u32(mDescriptor.mNumVertices);
  if (nv == 0) return true;
  if (!positions || count < nv) return false;
  const V3* p = ComputeDisplayPositions();
  for (u32 i = 0; i < nv; ++i) positions[i] = TransformPoint(transform, p[i]);
  if (!normals) return true;
  for (u32 i = 0; i < nv; ++i) normals[i] = V3();
  const CCPS_Descriptor::TLayer& layer = mDescriptor.mLayers[CCPS_Descriptor::kLayerTriangles];
  for (u32 t = 0; layer.mIndices && t < layer.mNumPrimitives; ++t) {
    const s32 a = mDescriptor.GetLayerIndex(CCPS_Descriptor::kLayerTriangles, 3 * t);
    const s32 b = mDescriptor.GetLayerIndex(CCPS_Descriptor::kLayerTriangles, 3 * t + 1);
    const s32 c = mDescriptor.GetLayerIndex(CCPS_Descriptor::kLayerTriangles, 3 * t + 2);
    // Only the drawn vertices have normals to add to.
    if (u32(a) >= nv || u32(b) >= nv || u32(c) >= nv) continue;
    const V3 n = Cross(p[b] - p[a], p[c] - p[a]);
    normals[a] = normals[a] + n;
    normals[b] = normals[b] + n;
    normals[c] = normals[c] + n;
  }
  for (u32 i = 0; i < nv; ++i) normals[i] = Normalized(TransformVector(transform, normals[i]));
  return true;
}

void CConstrainedParticleSystem::GetBounds(V3& min, V3& max) {
  if (mBoundsDirty) {
    const u32 n = u32(mDescriptor.mNumParticles);
    const V3 r(mParticleRadius, mParticleRadius, mParticleRadius);
    V3 lo = mCurrent[0], hi = mCurrent[0];
    for (u32 i = 1; i < n; ++i) {
      for (u32 k = 0; k < 3; ++k) {
        lo[k] = std::fmin(lo[k], mCurrent[i][k]);
        hi[k] = std::fmax(hi[k], mCurrent[i][k]);
      }
    }
    mBoundsMin = lo - r;
    mBoundsMax = hi + r;
    mVolume = col::TBoundingVolume::Box(mBoundsMin, mBoundsMax);
    mBoundsDirty = 0;
  }
  min = mBoundsMin;
  max = mBoundsMax;
}

const col::TBoundingVolume& CConstrainedParticleSystem::GetVolume() {
  V3 lo, hi;
  GetBounds(lo, hi);
  return mVolume;
}

bool CConstrainedParticleSystem::RayTest(const V3& origin, const V3& direction, float maxDistance, float radius,
                                         float& distance, s32& element) const {
  const u32 n = u32(mDescriptor.mNumParticles);
  const float r2 = radius * radius;
  bool hit = false;
  for (u32 i = 0; i < n; ++i) {
    const V3 r = mCurrent[i] - origin;
    const float s = Dot(r, direction);
    if (!(s >= 0.0f) || s > maxDistance) continue;
    if (LengthSq(r - direction * s) > r2) continue;
    if (!hit || s < distance) {
      distance = s;
      element = s32(i);
      hit = true;
    }
  }
  return hit;
}

}  // namespace qoz::phy
