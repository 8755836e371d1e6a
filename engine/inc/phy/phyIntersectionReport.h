#pragma once
// qoz::phyIntersectionReport: two physics entities that touch or overlap: which two, since when,
// for how long, where they were and, when asked for, their contact points. A report is a value: it
// holds counted references to its two entities' handles.
#include "numeric/GPosQuat.h"
#include "phy/phyEntity.h"
#include "qot/types.h"

namespace qoz {

// The contact-manifold detail (detail kind 2): the first 16 contacts of a manifold, entries past
// the count zero. 660 bytes, field by field.
struct TReportContactDetail {
  static constexpr u32 kMaxContacts = 16;
  s32 mCount;
  // Per contact the point on A, then the point on B.
  float mPoints[kMaxContacts][6];
  float mNormals[kMaxContacts][3];
  float mDepths[kMaxContacts];
  float mNormal[3];
  float mDepth;
};
static_assert(sizeof(TReportContactDetail) == 660, "the contact detail is 660 bytes");

class phyIntersectionReport {
 public:
  enum EDetailKind : s32 { kDetailOverlap = 0, kDetailContact = 2, kDetailNone = 5 };
  static constexpr u32 kDetailBytes = sizeof(TReportContactDetail);

  phyIntersectionReport();
  phyIntersectionReport(const phyIntersectionReport& other);
  // The detail travels by the source's kind: none for kinds 0 and 5, the manifold for kind 2, the
  // whole block for the forms nothing here makes (1, 3, 4).
  phyIntersectionReport& operator=(const phyIntersectionReport& other);
  ~phyIntersectionReport() = default;

  // Both entities released (kind 6, identity 0), start time -1, state 0, time 0, no detail (5).
  void Reset();

  phyEntity mEntityA;
  phyEntity mEntityB;
  // The interval of a continuous test that found the two in contact, from the start of the tested
  // motion; -1 when the report does not come from one. The poses are taken at the end time.
  float mStartTime = -1.0f;
  float mEndTime = 0.0f;
  GPosQuat<float> mPoseA;
  GPosQuat<float> mPoseB;
  // 1 new, 2 persisting, 3 ended (the pair states of the broad phases); 0 after Reset.
  s32 mState = 0;
  // How long the pair has been in contact, in seconds.
  float mTime = 0.0f;
  void* mUserDataA = nullptr;
  void* mUserDataB = nullptr;
  union {
    TReportContactDetail mContact;
    unsigned char mDetail[kDetailBytes];
  };
  s32 mDetailKind = kDetailNone;
};

}  // namespace qoz
