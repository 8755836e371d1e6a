#pragma once
// qoz::phy::CContactBatch: the velocity passes of a rigid system's constraint list, with its
// contacts solved up to eight at a time. Consecutive contacts that share no body commute: solving
// them side by side in the lanes of vectors gives each exactly the arithmetic, in the same order,
// that solving them one after another gives, while their chains of dependent operations (each
// point waits on the velocities the previous point left) overlap instead of queueing.
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy {

class CContact;
class CRigid;
class IConstraint;

class CContactBatch {
 public:
  // A group's lanes: one contact each. Wide processors take them in one vector of eight, others
  // in two vectors of four (each lane's operations are the same either way).
  static constexpr u32 kLanes = 8;
  using TLanes = float[kLanes];
  using TMask = s32[kLanes];

  // One point of each of a group's contacts, as the velocity passes read and write it.
  struct TRow {
    TLanes mArm1[3];
    TLanes mArm2[3];
    TLanes mVelocity2[3];
    TLanes mNormal[3];
    TLanes mTangent1[3];
    TLanes mTangent2[3];
    TLanes mNormalMass;
    TLanes mBias;
    TLanes mKnTangent1;
    TLanes mKnTangent2;
    TLanes mTangentMass1;
    TLanes mTangentMass2;
    // Per unit impulse along n, t1, t2: each body's change of angular velocity, x y z.
    TLanes mTurn1[9];
    TLanes mTurn2[9];
    TLanes mNormalImpulse;
    TLanes mTangentImpulse1;
    TLanes mTangentImpulse2;
    TLanes mNormalVelocity;
    TLanes mTangentVelocity1;
    TLanes mTangentVelocity2;
    // The lanes whose contact has this point (-1).
    TMask mHas;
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
    // The lanes whose contact has a second body rather than a geometry (-1).
    TMask mTwo;
    TLanes mInvMass1;
    TLanes mInvMass2;
    TLanes mStaticFriction;
    TLanes mDynamicFriction;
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
  // Whether groups go through eight-wide vectors (the processor has them); the suite turns them
  // off to compare both ways. Answers the setting in force.
  static bool UseWideLanes(bool on);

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
