#include "phy/CContactBatch.h"

#include "phy/CContact.h"
#include "phy/CRigid.h"

namespace qoz::phy {
namespace {

using V4 = CContactBatch::V4;
using M4 = CContactBatch::M4;
using TRow = CContactBatch::TRow;
using TGroup = CContactBatch::TGroup;

constexpr u32 kSingle = 1;

V4 Splat(float v) { return V4{v, v, v, v}; }

// True when the contact moves none of the bodies the group's lanes move.
bool Apart(const TGroup& g, const CContact& c) {
  const CRigid* b1 = c.mBody1;
  const CRigid* b2 = c.GetBody2();
  for (u32 l = 0; l < g.mLanes; ++l) {
    const CRigid* o1 = g.mBody1[l];
    const CRigid* o2 = g.mBody2[l];
    if (b1 == o1 || b1 == o2 || (b2 && (b2 == o1 || b2 == o2))) return false;
  }
  return true;
}

}  // namespace

bool CContactBatch::Build(IConstraint* const* list, const u8* isContact, u32 count, u32 subIter) {
  mList = list;
  mSubIter = subIter;
  mItems.clear();
  mGroups.clear();
  u32 rows = 0;
  TGroup* open = nullptr;
  for (u32 k = 0; k < count; ++k) {
    if (!isContact[k]) {
      open = nullptr;
      if (!mItems.push_back(TItem{k, kSingle})) return false;
      continue;
    }
    auto* c = static_cast<CContact*>(list[k]);
    const u32 calls = c->mCount < subIter ? c->mCount : subIter;
    // Never solved: no place in the order either.
    if (calls == 0) continue;
    if (!open || open->mLanes == kLanes || !Apart(*open, *c)) {
      open = mGroups.push_back(TGroup{});
      if (!open || !mItems.push_back(TItem{mGroups.size() - 1, 0})) return false;
      open->mFirstRow = rows;
    }
    const u32 l = open->mLanes++;
    open->mContacts[l] = c;
    open->mBody1[l] = c->mBody1;
    open->mBody2[l] = c->GetBody2();
    open->mCalls[l] = calls;
    if (calls > open->mMostCalls) open->mMostCalls = calls;
    if (c->mCount > open->mRows) {
      rows += c->mCount - open->mRows;
      open->mRows = c->mCount;
    }
  }
  if (mRows.size() < rows && !mRows.resize(rows)) return false;
  for (TGroup& g : mGroups) {
    TRow* row = mRows.data() + g.mFirstRow;
    for (u32 i = 0; i < g.mRows; ++i) row[i] = TRow{};
    for (u32 l = 0; l < g.mLanes; ++l) {
      const CContact& c = *g.mContacts[l];
      g.mInvMass1[l] = c.mInvMass1;
      g.mInvMass2[l] = c.mInvMass2;
      g.mStaticFriction[l] = c.mStaticFriction;
      g.mDynamicFriction[l] = c.mDynamicFriction;
      const bool two = g.mBody2[l] != nullptr;
      g.mTwo[l] = two ? -1 : 0;
      for (u32 i = 0; i < c.mCount; ++i) {
        const CContact::TPoint& p = c.mPoints[i];
        TRow& r = row[i];
        for (u32 a = 0; a < 3; ++a) {
          r.mArm1[a][l] = p.mArm1[a];
          r.mArm2[a][l] = p.mArm2[a];
          r.mVelocity2[a][l] = two ? 0.0f : p.mVelocity2[a];
          r.mNormal[a][l] = p.mNormal[a];
          r.mTangent1[a][l] = p.mTangent1[a];
          r.mTangent2[a][l] = p.mTangent2[a];
          for (u32 d = 0; d < 3; ++d) {
            r.mTurn1[3 * d + a][l] = p.mTurn1[d][a];
            r.mTurn2[3 * d + a][l] = p.mTurn2[d][a];
          }
        }
        r.mNormalMass[l] = p.mNormalMass;
        r.mBias[l] = p.mAge == 0 ? p.mRestitutionBias : 0.0f;
        r.mKnTangent1[l] = p.mKnTangent1;
        r.mKnTangent2[l] = p.mKnTangent2;
        r.mTangentMass1[l] = p.mTangentMass1;
        r.mTangentMass2[l] = p.mTangentMass2;
        r.mNormalImpulse[l] = p.mNormalImpulse;
        r.mTangentImpulse1[l] = p.mTangentImpulse1;
        r.mTangentImpulse2[l] = p.mTangentImpulse2;
        r.mNormalVelocity[l] = p.mNormalVelocity;
        r.mTangentVelocity1[l] = p.mTangentVelocity1;
        r.mTangentVelocity2[l] = p.mTangentVelocity2;
        r.mHas[l] = -1;
      }
    }
  }
  return true;
}

void CContactBatch::Iterate(bool backwards, float sum[2]) {
  const u32 n = mItems.size();
  for (u32 k = 0; k < n; ++k) {
    const TItem& item = mItems[backwards ? n - 1 - k : k];
    if (!item.mSingle) {
      SolveGroup(mGroups[item.mIndex]);
      // What a contact's own pass answers.
      sum[0] += 0.0f;
      sum[1] += 0.0f;
      continue;
    }
    SolveOne(mList[item.mIndex], mSubIter, sum);
  }
}

void CContactBatch::SolveOne(IConstraint* c, u32 subIter, float sum[2]) {
  const u32 wanted = c->GetIterationCount();
  const u32 calls = wanted < subIter ? wanted : subIter;
  for (u32 j = 0; j < calls; ++j) {
    const TSolveError e = c->SolveVelocity();
    sum[0] += e.mLinear;
    sum[1] += e.mAngular;
  }
}

// The lanes' arithmetic is CContact's one-contact pass written for vectors, operation for
// operation (the module builds without contraction or reassociation, so each lane's result is the
// same to the bit); a lane without the point, or past its calls, keeps what it had.
void CContactBatch::SolveGroup(const TGroup& g) {
  V4 v1[3] = {}, w1[3] = {}, v2[3] = {}, w2[3] = {};
  for (u32 l = 0; l < g.mLanes; ++l) {
    const CRigid* b1 = g.mBody1[l];
    for (u32 a = 0; a < 3; ++a) {
      v1[a][l] = b1->mLinearVelocity[a];
      w1[a][l] = b1->mAngularVelocity[a];
    }
    if (const CRigid* b2 = g.mBody2[l])
      for (u32 a = 0; a < 3; ++a) {
        v2[a][l] = b2->mLinearVelocity[a];
        w2[a][l] = b2->mAngularVelocity[a];
      }
  }
  const V4 zero = Splat(0.0f);
  const V4 im1 = g.mInvMass1, im2 = g.mInvMass2;
  const V4 staticFriction = g.mStaticFriction, dynamicFriction = g.mDynamicFriction;
  const M4 two = g.mTwo;
  TRow* rows = mRows.data() + g.mFirstRow;
  for (u32 call = 0; call < g.mMostCalls; ++call) {
    M4 calling;
    for (u32 l = 0; l < kLanes; ++l) calling[l] = l < g.mLanes && call < g.mCalls[l] ? -1 : 0;
    for (u32 i = 0; i < g.mRows; ++i) {
      TRow& p = rows[i];
      const M4 on = calling & p.mHas;
      const M4 on2 = on & two;
      const V4* r1 = p.mArm1;
      V4 dx = v1[0] + (w1[1] * r1[2] - w1[2] * r1[1]);
      V4 dy = v1[1] + (w1[2] * r1[0] - w1[0] * r1[2]);
      V4 dz = v1[2] + (w1[0] * r1[1] - w1[1] * r1[0]);
      // A geometry's lanes hold no arm or velocity of a second body (nothing moves them), a second
      // body's lanes no geometry velocity: the term that does not apply subtracts an exact zero.
      const V4* r2 = p.mArm2;
      dx -= v2[0] + (w2[1] * r2[2] - w2[2] * r2[1]);
      dy -= v2[1] + (w2[2] * r2[0] - w2[0] * r2[2]);
      dz -= v2[2] + (w2[0] * r2[1] - w2[1] * r2[0]);
      dx -= p.mVelocity2[0];
      dy -= p.mVelocity2[1];
      dz -= p.mVelocity2[2];
      const V4* n = p.mNormal;
      const V4* t1 = p.mTangent1;
      const V4* t2 = p.mTangent2;
      const V4 vn = dx * n[0] + dy * n[1] + dz * n[2];
      const V4 s1 = dx * t1[0] + dy * t1[1] + dz * t1[2];
      const V4 s2 = dx * t2[0] + dy * t2[1] + dz * t2[2];
      p.mNormalVelocity = on ? vn : p.mNormalVelocity;
      const V4 l0 = p.mNormalImpulse;
      V4 ln = l0 - p.mNormalMass * (vn + p.mBias);
      ln = ln < zero ? zero : ln;
      ln = on ? ln : l0;
      const V4 dn = ln - l0;
      p.mNormalImpulse = ln;
      const V4 u1 = s1 + p.mKnTangent1 * dn;
      const V4 u2 = s2 + p.mKnTangent2 * dn;
      p.mTangentVelocity1 = on ? u1 : p.mTangentVelocity1;
      p.mTangentVelocity2 = on ? u2 : p.mTangentVelocity2;
      const V4 bound = staticFriction * ln;
      const V4 step = dynamicFriction * ln;
      const auto solve = [&](V4 lambda, V4 mass, V4 u) {
        const V4 candidate = lambda + mass * u;
        const V4 stepped = lambda + step;
        const V4 out = candidate <= bound ? candidate : (stepped <= bound ? stepped : lambda);
        return on ? out : lambda;
      };
      const V4 o1 = p.mTangentImpulse1, o2 = p.mTangentImpulse2;
      const V4 l1 = solve(o1, p.mTangentMass1, u1);
      const V4 l2 = solve(o2, p.mTangentMass2, u2);
      p.mTangentImpulse1 = l1;
      p.mTangentImpulse2 = l2;
      const V4 f1 = o1 - l1, f2 = o2 - l2;
      const V4 px = n[0] * dn + t1[0] * f1 + t2[0] * f2;
      const V4 py = n[1] * dn + t1[1] * f1 + t2[1] * f2;
      const V4 pz = n[2] * dn + t1[2] * f1 + t2[2] * f2;
      const V4* a1 = p.mTurn1;
      const V4* a2 = p.mTurn2;
      v1[0] = on ? v1[0] + px * im1 : v1[0];
      v1[1] = on ? v1[1] + py * im1 : v1[1];
      v1[2] = on ? v1[2] + pz * im1 : v1[2];
      w1[0] = on ? w1[0] + (a1[0] * dn + a1[3] * f1 + a1[6] * f2) : w1[0];
      w1[1] = on ? w1[1] + (a1[1] * dn + a1[4] * f1 + a1[7] * f2) : w1[1];
      w1[2] = on ? w1[2] + (a1[2] * dn + a1[5] * f1 + a1[8] * f2) : w1[2];
      v2[0] = on2 ? v2[0] - px * im2 : v2[0];
      v2[1] = on2 ? v2[1] - py * im2 : v2[1];
      v2[2] = on2 ? v2[2] - pz * im2 : v2[2];
      w2[0] = on2 ? w2[0] - (a2[0] * dn + a2[3] * f1 + a2[6] * f2) : w2[0];
      w2[1] = on2 ? w2[1] - (a2[1] * dn + a2[4] * f1 + a2[7] * f2) : w2[1];
      w2[2] = on2 ? w2[2] - (a2[2] * dn + a2[5] * f1 + a2[8] * f2) : w2[2];
    }
  }
  for (u32 l = 0; l < g.mLanes; ++l) {
    CRigid* b1 = g.mBody1[l];
    b1->mLinearVelocity = GVec3<float>(v1[0][l], v1[1][l], v1[2][l]);
    b1->mAngularVelocity = GVec3<float>(w1[0][l], w1[1][l], w1[2][l]);
    if (CRigid* b2 = g.mBody2[l]) {
      b2->mLinearVelocity = GVec3<float>(v2[0][l], v2[1][l], v2[2][l]);
      b2->mAngularVelocity = GVec3<float>(w2[0][l], w2[1][l], w2[2][l]);
    }
  }
}

void CContactBatch::Finish() {
  for (const TGroup& g : mGroups) {
    const TRow* row = mRows.data() + g.mFirstRow;
    for (u32 l = 0; l < g.mLanes; ++l) {
      CContact& c = *g.mContacts[l];
      for (u32 i = 0; i < c.mCount; ++i) {
        CContact::TPoint& p = c.mPoints[i];
        const TRow& r = row[i];
        p.mNormalImpulse = r.mNormalImpulse[l];
        p.mTangentImpulse1 = r.mTangentImpulse1[l];
        p.mTangentImpulse2 = r.mTangentImpulse2[l];
        p.mNormalVelocity = r.mNormalVelocity[l];
        p.mTangentVelocity1 = r.mTangentVelocity1[l];
        p.mTangentVelocity2 = r.mTangentVelocity2[l];
      }
    }
  }
}

}  // namespace qoz::phy
