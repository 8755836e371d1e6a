#include "phy/CContact.h"

#include <cmath>

#include "phy/CGeom.h"
#include "phy/CRigid.h"
#include "phy/IShape.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;
using M3 = GMat3x3<float>;
using TQuat = numeric::TQuaternion<float>;

// M v, written out for the per-point work of Prepare.
inline V3 Mul(const M3& m, const V3& v) {
  return V3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

V3 ToLocal(const V3& world, const V3& position, const TQuat& orientation) {
  return numeric::Rotate(numeric::Conjugate(orientation), world - position);
}

float InnerRadius(const CRigid* body) {
  return body && body->mGeom ? body->mGeom->GetShape()->mInnerRadius : 0.0f;
}

}  // namespace

CRigid* CContact::GetBody2() const {
  return mKind == kContactTwoBodies ? static_cast<CRigid*>(mObject2) : nullptr;
}
CGeom* CContact::GetGeom2() const { return mKind == kContactBodyGeom ? static_cast<CGeom*>(mObject2) : nullptr; }

void CContact::Pose2(V3& position, TQuat& orientation) const {
  if (const CRigid* b2 = GetBody2()) {
    position = b2->mPosition;
    orientation = b2->mOrientation;
  } else {
    const CGeom* g = GetGeom2();
    position = g->mPose.mPosition;
    orientation = g->mPose.mOrientation;
  }
}

V3 CContact::Velocity2At(const V3& point) const {
  V3 v;
  if (const CRigid* b2 = GetBody2()) b2->GetVelocityAtPoint(v, point);
  else v = GetGeom2()->GetPointVelocity(point);
  return v;
}

void CContact::SetPointFromManifold(TPoint& p, const V3& a, const V3& b, float depth) {
  p = TPoint{};
  p.mWorld1 = a;
  p.mWorld2 = b;
  p.mPoint = (a + b) * 0.5f;
  p.mNormal = mNormal;
  p.mDepth = depth;
}

void CContact::UpdateFrames() {
  V3 p2;
  TQuat q2;
  Pose2(p2, q2);
  const V3 p1 = mBody1->mPosition;
  const TQuat q1 = mBody1->mOrientation;
  V3 c1, c2;
  for (u32 i = 0; i < mCount; ++i) {
    TPoint& p = mPoints[i];
    p.mLocal1 = ToLocal(p.mWorld1, p1, q1);
    p.mLocal2 = ToLocal(p.mWorld2, p2, q2);
    c1 += p.mLocal1;
    c2 += p.mLocal2;
  }
  if (mCount) {
    c1 = c1 * (1.0f / float(mCount));
    c2 = c2 * (1.0f / float(mCount));
  }
  mCentroid1 = c1;
  mCentroid2 = c2;
  mNormal1 = numeric::Rotate(numeric::Conjugate(q1), mNormal);
  mNormal2 = numeric::Rotate(numeric::Conjugate(q2), mNormal);
}

void CContact::SetFromManifold(const col::TContactManifold& m) {
  mNormal = m.mNormal;
  mDepth = m.mDepth;
  mCount = m.mCount < kMaxPoints ? m.mCount : kMaxPoints;
  for (u32 i = 0; i < mCount; ++i)
    SetPointFromManifold(mPoints[i], m.mPoints[i].mPointA, m.mPoints[i].mPointB, m.mPoints[i].mDepth);
  UpdateFrames();
}

void CContact::MatchManifold(const col::TContactManifold& m, float margin, float normalTolerance) {
  mNormal = m.mNormal;
  mDepth = m.mDepth;
  const u32 newCount = m.mCount < col::TContactManifold::kMaxContacts ? m.mCount : col::TContactManifold::kMaxContacts;
  bool taken[col::TContactManifold::kMaxContacts] = {};
  for (u32 i = 0; i < mCount;) {
    TPoint& held = mPoints[i];
    s32 match = -1;
    if (!(std::fabs(Dot(m.mNormal, held.mNormal) - 1.0f) > normalTolerance)) {
      for (u32 j = 0; j < newCount; ++j) {
        if (taken[j]) continue;
        const V3 mid = (m.mPoints[j].mPointA + m.mPoints[j].mPointB) * 0.5f;
        if (LengthSq(mid - held.mPoint) < margin * margin) {
          match = s32(j);
          break;
        }
      }
    }
    if (match < 0) {
      // The last held point moves into the slot and is examined next.
      held = mPoints[--mCount];
      continue;
    }
    taken[match] = true;
    const col::TContactPoint& np = m.mPoints[match];
    held.mWorld1 = np.mPointA;
    held.mWorld2 = np.mPointB;
    held.mPoint = (np.mPointA + np.mPointB) * 0.5f;
    held.mDepth = np.mDepth;
    held.mNormal = m.mNormal;
    ++held.mAge;
    ++i;
  }
  for (u32 j = 0; j < newCount && mCount < kMaxPoints; ++j)
    if (!taken[j]) SetPointFromManifold(mPoints[mCount++], m.mPoints[j].mPointA, m.mPoints[j].mPointB, m.mPoints[j].mDepth);
  UpdateFrames();
}

void CContact::ResetImpulses(bool all, bool tangents) {
  for (u32 i = 0; i < mCount; ++i) {
    TPoint& p = mPoints[i];
    if (all) {
      p.mNormalImpulse = 0.0f;
      p.mTangentImpulse1 = p.mTangentImpulse2 = 0.0f;
    } else if (tangents) {
      p.mTangentImpulse1 = p.mTangentImpulse2 = 0.0f;
    }
  }
}

void CContact::WarmStart() {
  CRigid* b2 = GetBody2();
  for (u32 i = 0; i < mCount; ++i) {
    const TPoint& p = mPoints[i];
    if (p.mAge == 0) continue;
    const V3 impulse = p.mNormal * p.mNormalImpulse;
    mBody1->AddImpulseAtPoint(impulse, p.mPoint);
    if (b2) b2->AddImpulseAtPoint(-impulse, p.mPoint);
  }
  mBody1->FlushImpulses();
  if (b2) b2->FlushImpulses();
}

void CContact::Prepare() {
  CRigid* b2 = GetBody2();
  // Impulses leave a kinematic body as it is (CRigid::AddImpulseAtPoint).
  mInvMass1 = mBody1->mKinematic ? 0.0f : mBody1->mInvMass;
  mInvMass2 = b2 && !b2->mKinematic ? b2->mInvMass : 0.0f;
  const float invMass = mBody1->mInvMass + (b2 ? b2->mInvMass : 0.0f);
  // K d = (1/m1 + 1/m2) d - r1 x (I1⁻¹ (r1 x d)) - r2 x (I2⁻¹ (r2 x d)), taken for each of the three
  // directions from the turns I⁻¹ (r x d) the velocity passes keep anyway, rather than building
  // the 3 x 3 matrix K.
  const M3& inertia1 = mBody1->mWorldInvInertia;
  for (u32 i = 0; i < mCount; ++i) {
    TPoint& p = mPoints[i];
    const V3 r1 = p.mPoint - mBody1->mPosition;
    const V3 r2 = b2 ? p.mPoint - b2->mPosition : V3();
    p.mArm1 = r1;
    p.mArm2 = r2;
    V3 v1;
    mBody1->GetVelocityAtPoint(v1, p.mPoint);
    p.mVelocity2 = Velocity2At(p.mPoint);
    const V3 d = v1 - p.mVelocity2;
    const float dn = Dot(d, p.mNormal);
    p.mNormalVelocity = dn;
    V3 t1 = d - p.mNormal * dn;
    const float tl = LengthSq(t1);
    t1 = tl > 1e-6f ? t1 * (1.0f / std::sqrt(tl)) : V3();
    p.mTangent1 = t1;
    p.mTangent2 = Cross(p.mNormal, t1);
    p.mTangentVelocity1 = Dot(d, p.mTangent1);
    p.mTangentVelocity2 = Dot(d, p.mTangent2);
    const V3 dirs[3] = {p.mNormal, p.mTangent1, p.mTangent2};
    V3 kd[3];
    for (u32 a = 0; a < 3; ++a) {
      const V3 turn1 = Mul(inertia1, Cross(r1, dirs[a]));
      const V3 turn2 = b2 ? Mul(b2->mWorldInvInertia, Cross(r2, dirs[a])) : V3();
      kd[a] = dirs[a] * invMass + Cross(turn1, r1) + Cross(turn2, r2);
      p.mTurn1[a] = mBody1->mKinematic ? V3() : turn1;
      p.mTurn2[a] = b2 && !b2->mKinematic ? turn2 : V3();
    }
    // A degenerate manifold can hand over a zero normal: no normal impulse rather than infinity.
    const float nn = Dot(p.mNormal, kd[0]);
    p.mNormalMass = std::fabs(nn) > 1e-6f && std::isfinite(nn) ? 1.0f / nn : 0.0f;
    p.mKnTangent1 = Dot(p.mTangent1, kd[0]);
    p.mKnTangent2 = Dot(p.mTangent2, kd[0]);
    const float k1 = Dot(p.mTangent1, kd[1]);
    const float k2 = Dot(p.mTangent2, kd[2]);
    p.mTangentMass1 = std::fabs(k1) > 1e-6f ? 1.0f / k1 : 0.0f;
    p.mTangentMass2 = std::fabs(k2) > 1e-6f ? 1.0f / k2 : 0.0f;
    p.mRestitutionBias = p.mAge == 0 ? (mRestitution * dn < 0.0f ? mRestitution * dn : 0.0f) : 0.0f;
  }
}

namespace {

// One velocity pass over the points, object 2 a body (kTwo) or an immovable geometry. The
// velocities are carried through the points in locals: each point still sees every earlier point's
// impulses, as if it had flushed them onto the bodies.
template <bool kTwo>
void SolvePoints(CContact::TPoint* points, u32 count, float staticFriction, float dynamicFriction, float im1,
                 float im2, V3& v1, V3& w1, V3& v2, V3& w2) {
  // Plain floats: the compiler keeps the four velocities in registers across the points.
  float v1x = v1.x, v1y = v1.y, v1z = v1.z, w1x = w1.x, w1y = w1.y, w1z = w1.z;
  float v2x = v2.x, v2y = v2.y, v2z = v2.z, w2x = w2.x, w2y = w2.y, w2z = w2.z;
  for (u32 i = 0; i < count; ++i) {
    CContact::TPoint& p = points[i];
    const V3& r1 = p.mArm1;
    float dx = v1x + (w1y * r1.z - w1z * r1.y);
    float dy = v1y + (w1z * r1.x - w1x * r1.z);
    float dz = v1z + (w1x * r1.y - w1y * r1.x);
    if constexpr (kTwo) {
      const V3& r2 = p.mArm2;
      dx -= v2x + (w2y * r2.z - w2z * r2.y);
      dy -= v2y + (w2z * r2.x - w2x * r2.z);
      dz -= v2z + (w2x * r2.y - w2y * r2.x);
    } else {
      dx -= p.mVelocity2.x;
      dy -= p.mVelocity2.y;
      dz -= p.mVelocity2.z;
    }
    const V3& n = p.mNormal;
    const V3& t1 = p.mTangent1;
    const V3& t2 = p.mTangent2;
    // The sliding velocities before the normal impulse, taken alongside the normal one: only a
    // multiply-add per tangent then waits on the normal impulse.
    const float vn = dx * n.x + dy * n.y + dz * n.z;
    const float s1 = dx * t1.x + dy * t1.y + dz * t1.z;
    const float s2 = dx * t2.x + dy * t2.y + dz * t2.z;
    p.mNormalVelocity = vn;
    const float bias = p.mAge == 0 ? p.mRestitutionBias : 0.0f;
    const float l0 = p.mNormalImpulse;
    float ln = l0 - p.mNormalMass * (vn + bias);
    if (ln < 0.0f) ln = 0.0f;
    const float dn = ln - l0;
    p.mNormalImpulse = ln;
    // Friction works from the velocity the normal impulse is about to leave: t · (d + K ΔPn).
    const float u1 = s1 + p.mKnTangent1 * dn;
    const float u2 = s2 + p.mKnTangent2 * dn;
    p.mTangentVelocity1 = u1;
    p.mTangentVelocity2 = u2;
    const float bound = staticFriction * ln;
    const float step = dynamicFriction * ln;
    // The friction impulse applied is old λt − new λt along each tangent; no lower bound.
    const auto solve = [bound, step](float lambda, float mass, float u) {
      const float candidate = lambda + mass * u;
      if (candidate <= bound) return candidate;
      if (lambda + step <= bound) return lambda + step;
      return lambda;
    };
    const float o1 = p.mTangentImpulse1, o2 = p.mTangentImpulse2;
    const float l1 = solve(o1, p.mTangentMass1, u1);
    const float l2 = solve(o2, p.mTangentMass2, u2);
    p.mTangentImpulse1 = l1;
    p.mTangentImpulse2 = l2;
    const float f1 = o1 - l1, f2 = o2 - l2;
    const float px = n.x * dn + t1.x * f1 + t2.x * f2;
    const float py = n.y * dn + t1.y * f1 + t2.y * f2;
    const float pz = n.z * dn + t1.z * f1 + t2.z * f2;
    v1x += px * im1;
    v1y += py * im1;
    v1z += pz * im1;
    w1x += p.mTurn1[0].x * dn + p.mTurn1[1].x * f1 + p.mTurn1[2].x * f2;
    w1y += p.mTurn1[0].y * dn + p.mTurn1[1].y * f1 + p.mTurn1[2].y * f2;
    w1z += p.mTurn1[0].z * dn + p.mTurn1[1].z * f1 + p.mTurn1[2].z * f2;
    if constexpr (kTwo) {
      v2x -= px * im2;
      v2y -= py * im2;
      v2z -= pz * im2;
      w2x -= p.mTurn2[0].x * dn + p.mTurn2[1].x * f1 + p.mTurn2[2].x * f2;
      w2y -= p.mTurn2[0].y * dn + p.mTurn2[1].y * f1 + p.mTurn2[2].y * f2;
      w2z -= p.mTurn2[0].z * dn + p.mTurn2[1].z * f1 + p.mTurn2[2].z * f2;
    }
  }
  v1 = V3(v1x, v1y, v1z);
  w1 = V3(w1x, w1y, w1z);
  v2 = V3(v2x, v2y, v2z);
  w2 = V3(w2x, w2y, w2z);
}

}  // namespace

TSolveError CContact::SolveVelocity() {
  V3 v1 = mBody1->mLinearVelocity, w1 = mBody1->mAngularVelocity;
  if (CRigid* b2 = GetBody2()) {
    V3 v2 = b2->mLinearVelocity, w2 = b2->mAngularVelocity;
    SolvePoints<true>(mPoints, mCount, mStaticFriction, mDynamicFriction, mInvMass1, mInvMass2, v1, w1, v2, w2);
    b2->mLinearVelocity = v2;
    b2->mAngularVelocity = w2;
  } else {
    V3 v2, w2;
    SolvePoints<false>(mPoints, mCount, mStaticFriction, mDynamicFriction, mInvMass1, 0.0f, v1, w1, v2, w2);
  }
  mBody1->mLinearVelocity = v1;
  mBody1->mAngularVelocity = w1;
  return TSolveError{};
}

void CContact::BeginPositionPass() {
  for (u32 i = 0; i < mCount; ++i) mPoints[i].mPositionImpulse = 0.0f;
}

void CContact::SolvePosition() {
  const TContactSettings& s = *mSettings;
  CRigid* b2 = GetBody2();
  float s1 = 1.0f, s2 = 0.0f;
  if (b2) {
    if (mBody1->mGraphLayer == b2->mGraphLayer) {
      const float sum = mBody1->mInvMass + b2->mInvMass;
      s1 = sum > 0.0f ? mBody1->mInvMass / sum : 0.5f;
      s2 = sum > 0.0f ? b2->mInvMass / sum : 0.5f;
    } else {
      const float hi = (1.0f + s.mLayerBias) * 0.5f, lo = (1.0f - s.mLayerBias) * 0.5f;
      const bool firstHigher = mBody1->mGraphLayer > b2->mGraphLayer;
      s1 = firstHigher ? hi : lo;
      s2 = firstHigher ? lo : hi;
    }
  }
  const V3 c2 = b2 ? b2->mPositionCorrection : V3();
  const float remaining = mDepth - Dot(mBody1->mPositionCorrection - c2, mNormal);
  auto limit = [&](const CRigid* b) {
    const float r = InnerRadius(b) - s.mImpactMargin;
    return r > 0.0f ? r : 0.0f;
  };
  const bool deep = remaining > limit(mBody1) || (b2 && remaining > limit(b2));
  if (deep) {
    if (remaining > s.mSlop) {
      const V3 c = mNormal * ((remaining - s.mSlop) * s.mCERP);
      mBody1->mPositionCorrection += c * s1;
      if (b2) b2->mPositionCorrection -= c * s2;
    }
    return;
  }
  // The poses, the centroids and the normal in the world, taken again whenever a point has moved
  // the bodies.
  V3 pos1, pos2, w1, w2, n;
  TQuat q1, q2;
  auto poses = [&] {
    Pose2(pos2, q2);
    pos1 = mBody1->mPosition;
    q1 = mBody1->mOrientation;
    w1 = pos1 + numeric::Rotate(q1, mCentroid1);
    w2 = pos2 + numeric::Rotate(q2, mCentroid2);
    n = (numeric::Rotate(q1, mNormal1) + numeric::Rotate(q2, mNormal2)) * 0.5f;
  };
  poses();
  for (u32 i = 0; i < mCount; ++i) {
    TPoint& p = mPoints[i];
    const V3 p1 = pos1 + numeric::Rotate(q1, p.mLocal1);
    const V3 p2 = pos2 + numeric::Rotate(q2, p.mLocal2);
    const float e = 2.0f * Dot(p2 - p1, n) - Dot(w2 - w1, n) - s.mSlop;
    const float correction = e >= 0.0f ? (e < 0.2f ? e : 0.2f) : 0.0f;
    V3 u1 = p1 - pos1;
    const float l1 = Length(u1);
    u1 = l1 > 0.0f ? u1 * (1.0f / l1) : V3();
    V3 u2 = p2 - pos2;
    const float l2 = Length(u2);
    u2 = l2 > 0.0f ? u2 * (1.0f / l2) : V3();
    const float nn = LengthSq(n);
    auto x = [&](const V3& u) {
      const float nu = Dot(n, u);
      return nn * LengthSq(u) + nu * nu - 2.0f * (n.x * n.x * u.x * u.x + n.y * n.y * u.y * u.y + n.z * n.z * u.z * u.z);
    };
    float denominator = s1 * (s.mCRP * nn - s.mCRR * x(u1));
    if (b2) denominator += s2 * (s.mCRP * nn - s.mCRR * x(u2));
    const float gain = denominator > 1e-9f ? 1.0f / denominator : 0.0f;
    const float dl = s.mCERP * correction * gain;
    float l = p.mPositionImpulse + dl;
    if (l < 0.0f) l = 0.0f;
    const float delta = l - p.mPositionImpulse;
    p.mPositionImpulse = l;
    if (delta == 0.0f) continue;
    mBody1->ApplyPositionDelta(n * (s1 * s.mCRP * delta), Cross(u1, n) * (s1 * s.mCRR * delta));
    if (b2) b2->ApplyPositionDelta(n * (-s2 * s.mCRP * delta), Cross(u2, n) * (-s2 * s.mCRR * delta));
    poses();
  }
}

bool CContact::RelaxGraphLayer() {
  const u32 layer = mGraphLayer;
  const bool inactive = mInactive;
  const u32 layer1 = mBody1->mGraphLayer;
  const u8 frozen1 = mBody1->mFrozen;
  if (CRigid* b2 = GetBody2()) {
    const u32 layer2 = b2->mGraphLayer;
    const u8 frozen2 = b2->mFrozen;
    if (b2->mGraphLayer + 1 < mBody1->mGraphLayer) mBody1->mGraphLayer = b2->mGraphLayer + 1;
    if (mBody1->mGraphLayer + 1 < b2->mGraphLayer) b2->mGraphLayer = mBody1->mGraphLayer + 1;
    mGraphLayer = mBody1->mGraphLayer < b2->mGraphLayer ? mBody1->mGraphLayer : b2->mGraphLayer;
    if (mBody1->mFrozen && !b2->mFrozen) CRigid::PropagateWake(*b2, *mBody1);
    else if (b2->mFrozen && !mBody1->mFrozen) CRigid::PropagateWake(*mBody1, *b2);
    mInactive = mBody1->mFrozen && b2->mFrozen;
    return layer != mGraphLayer || inactive != mInactive || layer1 != mBody1->mGraphLayer ||
           layer2 != b2->mGraphLayer || frozen1 != mBody1->mFrozen || frozen2 != b2->mFrozen;
  }
  mBody1->mGraphLayer = 0;
  mGraphLayer = 0;
  if (mBody1->mFrozen && !GetGeom2()->IsAtRest()) mBody1->Wake();
  mInactive = mBody1->mFrozen != 0;
  return layer != 0 || inactive != mInactive || layer1 != 0 || frozen1 != mBody1->mFrozen;
}

void CContact::Detach(u32 resetLayer) {
  mBody1->mGraphLayer = resetLayer;
  mBody1->Wake();
  if (CRigid* b2 = GetBody2()) {
    b2->mGraphLayer = resetLayer;
    b2->Wake();
  }
}

void CContact::ClampToImpact(float, float t, const V3& position1, const V3&) {
  const TContactSettings& s = *mSettings;
  CRigid* b2 = GetBody2();
  for (u32 i = 0; i < mCount; ++i) {
    const V3& n = mPoints[i].mNormal;
    if (t < mBody1->mImpactTime) mBody1->mImpactTime = t;
    if (b2 && t < b2->mImpactTime) b2->mImpactTime = t;
    const V3 other = b2 ? b2->mLinearVelocity : GetGeom2()->GetLinearVelocity();
    const float vn = Dot(mBody1->mLinearVelocity - other, n);
    if (vn >= 0.0f) continue;
    float tau;
    if (b2) {
      tau = ((InnerRadius(mBody1) - s.mImpactMargin) + (InnerRadius(b2) - s.mImpactMargin) -
             Dot(n, mBody1->mPosition - b2->mPosition)) / vn;
    } else {
      tau = (Dot(n, position1 - mBody1->mPosition) - s.mImpactMargin) / vn;
    }
    if (tau < 0.0f) tau = 0.0f;
    if (tau < s.mImpactThreshold) {
      if (b2) {
        mBody1->mLinearVelocity -= n * (0.45f * vn);
        b2->mLinearVelocity += n * (0.45f * vn);
        b2->mAngularVelocity = b2->mAngularVelocity * 0.9f;
      } else {
        mBody1->mLinearVelocity -= n * (0.9f * vn);
      }
      mBody1->mAngularVelocity = mBody1->mAngularVelocity * 0.9f;
    } else {
      if (tau < mBody1->mFallbackImpactTime) mBody1->mFallbackImpactTime = tau;
      if (b2 && tau < b2->mFallbackImpactTime) b2->mFallbackImpactTime = tau;
    }
  }
}

}  // namespace qoz::phy
