#include "phy/CContactBatch.h"

#include "phy/CContact.h"
#include "phy/CRigid.h"

namespace qoz::phy {
namespace {

using TRow = CContactBatch::TRow;
using TGroup = CContactBatch::TGroup;
using V4 = float __attribute__((vector_size(16)));
using M4 = s32 __attribute__((vector_size(16)));
using V4U = float __attribute__((vector_size(16), aligned(4), may_alias));
using M4U = s32 __attribute__((vector_size(16), aligned(4), may_alias));

constexpr u32 kSingle = 1;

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
    // Only the masks start afresh: a lane without the point computes on whatever the row held
    // before (numbers an earlier pass wrote, or the zeros of a new row) and keeps none of it.
    for (u32 i = 0; i < g.mRows; ++i)
      for (s32& has : row[i].mHas) has = 0;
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

namespace {

// The lanes' arithmetic is CContact's one-contact pass written for vectors, operation for
// operation (the module builds without contraction or reassociation, so each lane's result is the
// same to the bit); a lane without the point, or past its calls, keeps what it had. Lanes first to
// first + the vector's width; the group's lanes share no body, so any split of them gives the same.
// VU and MU: V and M at the alignment of a float, read and written in place of the lane arrays.
template <class V, class M, class VU, class MU>
[[gnu::always_inline]] inline void SolveLanes(const TGroup& g, TRow* rows, u32 first) {
  constexpr u32 kW = sizeof(V) / sizeof(float);
  // Plain expressions rather than helpers: nothing here passes a vector by value, so the wide
  // instantiation stays inside its caller.
#define QOZ_LANES(f) (*reinterpret_cast<VU*>(&(f)[first]))
#define QOZ_CLANES(f) (*reinterpret_cast<const VU*>(&(f)[first]))
#define QOZ_MASK(f) (*reinterpret_cast<const MU*>(&(f)[first]))
  V v1[3] = {}, w1[3] = {}, v2[3] = {}, w2[3] = {};
  for (u32 l = 0; l < kW && first + l < g.mLanes; ++l) {
    const CRigid* b1 = g.mBody1[first + l];
    for (u32 a = 0; a < 3; ++a) {
      v1[a][l] = b1->mLinearVelocity[a];
      w1[a][l] = b1->mAngularVelocity[a];
    }
    if (const CRigid* b2 = g.mBody2[first + l])
      for (u32 a = 0; a < 3; ++a) {
        v2[a][l] = b2->mLinearVelocity[a];
        w2[a][l] = b2->mAngularVelocity[a];
      }
  }
  const V zero = {};
  const V im1 = QOZ_CLANES(g.mInvMass1), im2 = QOZ_CLANES(g.mInvMass2);
  const V staticFriction = QOZ_CLANES(g.mStaticFriction), dynamicFriction = QOZ_CLANES(g.mDynamicFriction);
  const M two = QOZ_MASK(g.mTwo);
  for (u32 call = 0; call < g.mMostCalls; ++call) {
    M calling;
    for (u32 l = 0; l < kW; ++l) calling[l] = first + l < g.mLanes && call < g.mCalls[first + l] ? -1 : 0;
    for (u32 i = 0; i < g.mRows; ++i) {
      TRow& p = rows[i];
      const M on = calling & QOZ_MASK(p.mHas);
      const M on2 = on & two;
      const V r1[3] = {QOZ_LANES(p.mArm1[0]), QOZ_LANES(p.mArm1[1]), QOZ_LANES(p.mArm1[2])};
      V dx = v1[0] + (w1[1] * r1[2] - w1[2] * r1[1]);
      V dy = v1[1] + (w1[2] * r1[0] - w1[0] * r1[2]);
      V dz = v1[2] + (w1[0] * r1[1] - w1[1] * r1[0]);
      // A geometry's lanes hold no arm or velocity of a second body (nothing moves them), a second
      // body's lanes no geometry velocity: the term that does not apply subtracts an exact zero.
      const V r2[3] = {QOZ_LANES(p.mArm2[0]), QOZ_LANES(p.mArm2[1]), QOZ_LANES(p.mArm2[2])};
      dx -= v2[0] + (w2[1] * r2[2] - w2[2] * r2[1]);
      dy -= v2[1] + (w2[2] * r2[0] - w2[0] * r2[2]);
      dz -= v2[2] + (w2[0] * r2[1] - w2[1] * r2[0]);
      dx -= QOZ_LANES(p.mVelocity2[0]);
      dy -= QOZ_LANES(p.mVelocity2[1]);
      dz -= QOZ_LANES(p.mVelocity2[2]);
      const V n[3] = {QOZ_LANES(p.mNormal[0]), QOZ_LANES(p.mNormal[1]), QOZ_LANES(p.mNormal[2])};
      const V t1[3] = {QOZ_LANES(p.mTangent1[0]), QOZ_LANES(p.mTangent1[1]), QOZ_LANES(p.mTangent1[2])};
      const V t2[3] = {QOZ_LANES(p.mTangent2[0]), QOZ_LANES(p.mTangent2[1]), QOZ_LANES(p.mTangent2[2])};
      const V vn = dx * n[0] + dy * n[1] + dz * n[2];
      const V s1 = dx * t1[0] + dy * t1[1] + dz * t1[2];
      const V s2 = dx * t2[0] + dy * t2[1] + dz * t2[2];
      QOZ_LANES(p.mNormalVelocity) = on ? vn : QOZ_LANES(p.mNormalVelocity);
      const V l0 = QOZ_LANES(p.mNormalImpulse);
      V ln = l0 - QOZ_LANES(p.mNormalMass) * (vn + QOZ_LANES(p.mBias));
      ln = ln < zero ? zero : ln;
      ln = on ? ln : l0;
      const V dn = ln - l0;
      QOZ_LANES(p.mNormalImpulse) = ln;
      const V u1 = s1 + QOZ_LANES(p.mKnTangent1) * dn;
      const V u2 = s2 + QOZ_LANES(p.mKnTangent2) * dn;
      QOZ_LANES(p.mTangentVelocity1) = on ? u1 : QOZ_LANES(p.mTangentVelocity1);
      QOZ_LANES(p.mTangentVelocity2) = on ? u2 : QOZ_LANES(p.mTangentVelocity2);
      const V bound = staticFriction * ln;
      const V step = dynamicFriction * ln;
      // The friction impulse applied is old λt − new λt along each tangent; no lower bound.
      const V o1 = QOZ_LANES(p.mTangentImpulse1), o2 = QOZ_LANES(p.mTangentImpulse2);
      const V c1 = o1 + QOZ_LANES(p.mTangentMass1) * u1, c2 = o2 + QOZ_LANES(p.mTangentMass2) * u2;
      const V e1 = o1 + step, e2 = o2 + step;
      V l1 = c1 <= bound ? c1 : (e1 <= bound ? e1 : o1);
      V l2 = c2 <= bound ? c2 : (e2 <= bound ? e2 : o2);
      l1 = on ? l1 : o1;
      l2 = on ? l2 : o2;
      QOZ_LANES(p.mTangentImpulse1) = l1;
      QOZ_LANES(p.mTangentImpulse2) = l2;
      const V f1 = o1 - l1, f2 = o2 - l2;
      const V px = n[0] * dn + t1[0] * f1 + t2[0] * f2;
      const V py = n[1] * dn + t1[1] * f1 + t2[1] * f2;
      const V pz = n[2] * dn + t1[2] * f1 + t2[2] * f2;
      v1[0] = on ? v1[0] + px * im1 : v1[0];
      v1[1] = on ? v1[1] + py * im1 : v1[1];
      v1[2] = on ? v1[2] + pz * im1 : v1[2];
      for (u32 a = 0; a < 3; ++a) {
        const V turn = QOZ_LANES(p.mTurn1[a]) * dn + QOZ_LANES(p.mTurn1[3 + a]) * f1 + QOZ_LANES(p.mTurn1[6 + a]) * f2;
        w1[a] = on ? w1[a] + turn : w1[a];
      }
      v2[0] = on2 ? v2[0] - px * im2 : v2[0];
      v2[1] = on2 ? v2[1] - py * im2 : v2[1];
      v2[2] = on2 ? v2[2] - pz * im2 : v2[2];
      for (u32 a = 0; a < 3; ++a) {
        const V turn = QOZ_LANES(p.mTurn2[a]) * dn + QOZ_LANES(p.mTurn2[3 + a]) * f1 + QOZ_LANES(p.mTurn2[6 + a]) * f2;
        w2[a] = on2 ? w2[a] - turn : w2[a];
      }
    }
  }
  for (u32 l = 0; l < kW && first + l < g.mLanes; ++l) {
    CRigid* b1 = g.mBody1[first + l];
    b1->mLinearVelocity = GVec3<float>(v1[0][l], v1[1][l], v1[2][l]);
    b1->mAngularVelocity = GVec3<float>(w1[0][l], w1[1][l], w1[2][l]);
    if (CRigid* b2 = g.mBody2[first + l]) {
      b2->mLinearVelocity = GVec3<float>(v2[0][l], v2[1][l], v2[2][l]);
      b2->mAngularVelocity = GVec3<float>(w2[0][l], w2[1][l], w2[2][l]);
    }
  }
#undef QOZ_LANES
#undef QOZ_CLANES
#undef QOZ_MASK
}

#if defined(__x86_64__) || defined(__i386__)
#define QOZ_PHY_WIDE_LANES 1
using V8 = float __attribute__((vector_size(32)));
using M8 = s32 __attribute__((vector_size(32)));
using V8U = float __attribute__((vector_size(32), aligned(4), may_alias));
using M8U = s32 __attribute__((vector_size(32), aligned(4), may_alias));

[[gnu::target("avx")]] void SolveGroupWide(const TGroup& g, TRow* rows) { SolveLanes<V8, M8, V8U, M8U>(g, rows, 0); }

bool gWide = __builtin_cpu_supports("avx");
#else
bool gWide = false;
#endif

}  // namespace

bool CContactBatch::UseWideLanes(bool on) {
#ifdef QOZ_PHY_WIDE_LANES
  gWide = on && __builtin_cpu_supports("avx");
#else
  (void)on;
#endif
  return gWide;
}

void CContactBatch::SolveGroup(const TGroup& g) {
  TRow* rows = mRows.data() + g.mFirstRow;
#ifdef QOZ_PHY_WIDE_LANES
  if (gWide) {
    SolveGroupWide(g, rows);
    return;
  }
#endif
  SolveLanes<V4, M4, V4U, M4U>(g, rows, 0);
  if (g.mLanes > 4) SolveLanes<V4, M4, V4U, M4U>(g, rows, 4);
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
