#include "phy/phyIntersectionReport.h"

#include "phy/CGeom.h"
#include "phy/IEntity.h"
#include "phy/ReportMakers.h"
#include "phy/col/TContactManifold.h"
#include "sal/crt.h"

namespace qoz {

phyIntersectionReport::phyIntersectionReport() { sal::MemSet(mDetail, 0, sizeof(mDetail)); }

phyIntersectionReport::phyIntersectionReport(const phyIntersectionReport& other) : phyIntersectionReport() {
  *this = other;
}

phyIntersectionReport& phyIntersectionReport::operator=(const phyIntersectionReport& other) {
  if (this == &other) return *this;
  mEntityA = other.mEntityA;
  mEntityB = other.mEntityB;
  mStartTime = other.mStartTime;
  mEndTime = other.mEndTime;
  mPoseA = other.mPoseA;
  mPoseB = other.mPoseB;
  mState = other.mState;
  mTime = other.mTime;
  mUserDataA = other.mUserDataA;
  mUserDataB = other.mUserDataB;
  mDetailKind = kDetailNone;
  switch (other.mDetailKind) {
    case kDetailOverlap:
    case kDetailNone:
      break;
    default:
      sal::MemCopy(mDetail, other.mDetail, sizeof(mDetail));
      break;
  }
  mDetailKind = other.mDetailKind;
  return *this;
}

void phyIntersectionReport::Reset() {
  mEntityA = phyEntity();
  mEntityB = phyEntity();
  mStartTime = -1.0f;
  mState = 0;
  mTime = 0.0f;
  mDetailKind = kDetailNone;
}

namespace phy {

void Make_phyOverlapReport(phyIntersectionReport& report, IEntity* a, IEntity* b) {
  a->GetEntity(report.mEntityA);
  b->GetEntity(report.mEntityB);
  report.mDetailKind = phyIntersectionReport::kDetailOverlap;
  report.mStartTime = -1.0f;
  report.mState = 1;
  report.mTime = 0.0f;
  report.mUserDataA = a->GetUserData();
  report.mUserDataB = b->GetUserData();
}

namespace {
// What a report names for a geometry: its body when a rigid body owns it.
IEntity* ReportedEntity(CGeom* geom) {
  IEntity* owner = geom->GetOwner();
  return owner && owner->GetType() == EEntityKind_Rigid ? owner : geom;
}
}  // namespace

void Make_phyOverlapReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b) {
  Make_phyOverlapReport(report, ReportedEntity(a), ReportedEntity(b));
}

void Make_phyContactReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b,
                               const col::TContactManifold& manifold) {
  Make_phyOverlapReport_G2G(report, a, b);
  SetContactDetail(report, manifold);
}

void SetContactDetail(phyIntersectionReport& report, const col::TContactManifold& manifold) {
  TReportContactDetail& d = report.mContact;
  sal::MemSet(&d, 0, sizeof(d));
  const u32 count = manifold.mCount < TReportContactDetail::kMaxContacts ? manifold.mCount
                                                                         : TReportContactDetail::kMaxContacts;
  d.mCount = s32(count);
  for (u32 i = 0; i < count; ++i) {
    const col::TContactPoint& p = manifold.mPoints[i];
    for (u32 k = 0; k < 3; ++k) {
      d.mPoints[i][k] = p.mPointA[k];
      d.mPoints[i][3 + k] = p.mPointB[k];
      d.mNormals[i][k] = p.mNormal[k];
    }
    d.mDepths[i] = p.mDepth;
  }
  for (u32 k = 0; k < 3; ++k) d.mNormal[k] = manifold.mNormal[k];
  d.mDepth = manifold.mDepth;
  report.mDetailKind = phyIntersectionReport::kDetailContact;
}

}  // namespace phy
}  // namespace qoz
