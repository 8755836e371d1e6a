#pragma once
// qoz::phy::CContactBatch: the velocity passes of a rigid system's constraint list, with its
// contacts solved four at a time. Consecutive contacts that share no body commute: solving them
// side by side in the lanes of one vector gives each exactly the arithmetic, in the same order,
// that solving them one after another gives, while the four chains of dependent operations (each
// point waits on the velocities the previous point left) overlap instead of queueing.
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy {

class CContact;
class CRigid;
class IConstraint;

class CContactBatch {
 public:
  using V4 = float __attribute__((vector_size(16), aligned(4)));
  // A lane mask: -1 on, 0 off.
  using M4 = s32 __attribute__((vector_size(16), aligned(4)));
  static constexpr u32 kLanes = 4;

  // One point of each of a group's contacts, as the velocity passes read and write it.
  struct TRow {
    V4 mArm1[3];
    V4 mArm2[3];
    V4 mVelocity2[3];
    V4 mNormal[3];
    V4 mTangent1[3];
    V4 mTangent2[3];
    V4 mNormalMass;
    V4 mBias;
    V4 mKnTangent1;
    V4 mKnTangent2;
    V4 mTangentMass1;
    V4 mTangentMass2;
    // Per unit impulse along n, t1, t2: each body's change of angular velocity, x y z.
    V4 mTurn1[9];
    V4 mTurn2[9];
    V4 mNormalImpulse;
    V4 mTangentImpulse1;
    V4 mTangentImpulse2;
    V4 mNormalVelocity;
    V4 mTangentVelocity1;
    V4 mTangentVelocity2;
    // The lanes whose contact has this point.
    M4 mHas;
  };

  struct TGroup {
    CContact* mContacts[kLanes];
    CRigid* mBody1[kLanes];
    // Null for a contact with a geometry.
    CRigid* mBody2[kLanes];
    // The solver calls each lane's contact wants per iteration (its points, at most the bound).
    u32 mCalls[kLanes];
    u32 mLanes;
    u32 mFirstRow;
    u32 mRows;
    u32 mMostCalls;
    // The lanes whose contact has a second body rather than a geometry.
    M4 mTwo;
    V4 mInvMass1;
    V4 mInvMass2;
    V4 mStaticFriction;
    V4 mDynamicFriction;
  };

  // From the system's list (after Prepare and the warm start): isContact marks its contacts, and
  // subIter bounds the calls per constraint and iteration. False when memory ran out: the caller
  // then solves the list one constraint at a time.
  bool Build(IConstraint* const* list, const u8* isContact, u32 count, u32 subIter);
  // One velocity iteration over the list, first to last or last to first; the constraints that are
  // not contacts are called in their places. Adds the errors they answer to sum.
  void Iterate(bool backwards, float sum[2]);
  // Impulses and the last velocities back into the contacts' points.
  void Finish();
  // One constraint's share of an iteration: as many passes as it wants, at most subIter.
  static void SolveOne(IConstraint* c, u32 subIter, float sum[2]);

  u32 GetGroupCount() const { return mGroups.size(); }

 private:
  struct TItem {
    // A group's index, or (with kSingle) a list position.
    u32 mIndex;
    u32 mSingle;
  };
  void SolveGroup(const TGroup& group);

  IConstraint* const* mList = nullptr;
  u32 mSubIter = 0;
  dtl::vector<TItem> mItems;
  dtl::vector<TGroup> mGroups;
  dtl::vector<TRow> mRows;
};

}  // namespace qoz::phy
