#include <gtest/gtest.h>

#include <cstring>

#include "engine/phy/FakeMember.h"
#include "phy/CReportCollector.h"
#include "phy/ReportMakers.h"
#include "phy/col/TContactManifold.h"
#include "support/AllocatorScope.h"
#include "support/BudgetAllocator.h"

namespace qoz::phy {
namespace {

using test::FakeMember;

phyIntersectionReport Overlap(FakeMember& a, FakeMember& b) {
  phyIntersectionReport r;
  Make_phyOverlapReport(r, &a, &b);
  return r;
}

TEST(IntersectionReport, OverlapMakerAndReset) {
  FakeMember a, b;
  int userA = 0, userB = 0;
  a.mUserData = &userA;
  b.mUserData = &userB;
  phyIntersectionReport r;
  EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailNone);
  EXPECT_EQ(r.mStartTime, -1.0f);
  Make_phyOverlapReport(r, &a, &b);
  EXPECT_EQ(GetEntityObject(r.mEntityA), &a);
  EXPECT_EQ(GetEntityObject(r.mEntityB), &b);
  EXPECT_EQ(r.mEntityA.GetIdentity(), a.GetProxy());
  EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailOverlap);
  EXPECT_EQ(r.mState, 1);
  EXPECT_EQ(r.mTime, 0.0f);
  EXPECT_EQ(r.mUserDataA, &userA);
  EXPECT_EQ(r.mUserDataB, &userB);
  // The report holds a reference on each entity's proxy.
  EXPECT_EQ(a.mProxy->GetRefCount(), 2);
  r.Reset();
  EXPECT_EQ(a.mProxy->GetRefCount(), 1);
  EXPECT_EQ(r.mEntityA.GetKind(), EEntityKind_None);
  EXPECT_EQ(r.mEntityB.GetIdentity(), 0u);
  EXPECT_EQ(r.mStartTime, -1.0f);
  EXPECT_EQ(r.mState, 0);
  EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailNone);
}

TEST(IntersectionReport, ContactDetailKeepsSixteenContacts) {
  FakeMember a, b;
  col::TContactManifold m;
  m.mCount = 20;
  m.mNormal = GVec3<float>(0, 0, 1);
  m.mDepth = 0.25f;
  for (u32 i = 0; i < m.mCount; ++i)
    m.mPoints[i] = {GVec3<float>(float(i), 1, 2), GVec3<float>(float(i), 1, 3), GVec3<float>(0, 0, 1), 0.01f * float(i)};
  phyIntersectionReport r = Overlap(a, b);
  SetContactDetail(r, m);
  EXPECT_EQ(r.mDetailKind, phyIntersectionReport::kDetailContact);
  EXPECT_EQ(r.mContact.mCount, 16);
  EXPECT_EQ(r.mContact.mPoints[15][0], 15.0f);
  EXPECT_EQ(r.mContact.mPoints[15][5], 3.0f);
  EXPECT_EQ(r.mContact.mNormals[3][2], 1.0f);
  EXPECT_FLOAT_EQ(r.mContact.mDepths[10], 0.1f);
  EXPECT_EQ(r.mContact.mDepth, 0.25f);
  // Fewer contacts: the entries past the count are zero.
  m.mCount = 2;
  SetContactDetail(r, m);
  EXPECT_EQ(r.mContact.mCount, 2);
  EXPECT_EQ(r.mContact.mPoints[2][0], 0.0f);
  EXPECT_EQ(r.mContact.mDepths[15], 0.0f);
}

TEST(IntersectionReport, AssignmentCopiesTheDetailOfItsKind) {
  FakeMember a, b;
  col::TContactManifold m;
  m.mCount = 1;
  m.mPoints[0] = {GVec3<float>(1, 2, 3), GVec3<float>(4, 5, 6), GVec3<float>(0, 1, 0), 0.5f};
  phyIntersectionReport contact = Overlap(a, b);
  SetContactDetail(contact, m);
  contact.mTime = 1.5f;

  phyIntersectionReport target;
  std::memset(target.mDetail, 0xAB, sizeof(target.mDetail));
  phyIntersectionReport overlap = Overlap(b, a);
  target = overlap;
  // Kind 0 carries no detail: the target's bytes stay as they were.
  EXPECT_EQ(target.mDetailKind, phyIntersectionReport::kDetailOverlap);
  EXPECT_EQ(target.mDetail[0], 0xAB);
  EXPECT_EQ(target.mDetail[659], 0xAB);
  EXPECT_EQ(GetEntityObject(target.mEntityA), &b);

  target = contact;
  EXPECT_EQ(std::memcmp(target.mDetail, contact.mDetail, phyIntersectionReport::kDetailBytes), 0);
  EXPECT_EQ(target.mTime, 1.5f);
  EXPECT_EQ(GetEntityObject(target.mEntityA), &a);
  // A form nothing here makes travels whole.
  phyIntersectionReport other;
  std::memset(other.mDetail, 0x5C, sizeof(other.mDetail));
  other.mDetailKind = 3;
  target = other;
  EXPECT_EQ(target.mDetailKind, 3);
  EXPECT_EQ(target.mDetail[659], 0x5C);

  // Assigned to itself a report keeps its handles.
  phyIntersectionReport& self = contact;
  const int refs = a.mProxy->GetRefCount();
  contact = self;
  EXPECT_EQ(GetEntityObject(contact.mEntityA), &a);
  EXPECT_EQ(a.mProxy->GetRefCount(), refs);
}

TEST(ReportCollector, AddsWatchedPairsAndSumsTheirTime) {
  FakeMember a, b, c;
  phyReportCollector handle = CReportCollector::Create();
  CReportCollector* collector = handle.Get();
  ASSERT_NE(collector, nullptr);
  // Neither entity watched: nothing.
  EXPECT_FALSE(collector->Add(Overlap(a, b), 0.1f));
  EXPECT_EQ(collector->GetEntryCount(), 0u);

  // Only the second entity watched still records the pair; a new pair starts at time 0.
  ASSERT_TRUE(collector->Watch(b.GetProxy()));
  EXPECT_TRUE(collector->Add(Overlap(a, b), 0.1f));
  const CReportCollector::TEntry* e = collector->Find(b.GetProxy(), a.GetProxy());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mState, 0);
  EXPECT_EQ(e->mData.mReport.mTime, 0.0f);
  // (b, a) after (a, b): the same entry, persisted, its time summed, the latest report kept.
  phyIntersectionReport again = Overlap(b, a);
  again.mState = 2;
  EXPECT_TRUE(collector->Add(again, 0.25f));
  EXPECT_TRUE(collector->Add(again, 0.25f));
  EXPECT_EQ(collector->GetEntryCount(), 1u);
  EXPECT_EQ(e->mState, 1);
  EXPECT_FLOAT_EQ(e->mData.mReport.mTime, 0.5f);
  EXPECT_EQ(e->mData.mReport.mState, 2);
  EXPECT_EQ(GetEntityObject(e->mData.mReport.mEntityA), &b);
  EXPECT_EQ(e->mStamp, collector->GetStamp());
  EXPECT_TRUE(collector->Add(Overlap(c, b), 0.1f));
  EXPECT_FALSE(collector->Add(Overlap(a, c), 0.1f));
  EXPECT_EQ(collector->GetEntryCount(), 2u);

  // Kept handles see the collector gone; the reports it held let go of their entities.
  phyReportCollector kept = handle;
  again.Reset();
  CReportCollector::Destroy(handle);
  EXPECT_EQ(kept.Get(), nullptr);
  EXPECT_EQ(a.mProxy->GetRefCount(), 1);
  EXPECT_EQ(b.mProxy->GetRefCount(), 1);
}

// Identity words are addresses: keys differing only above bit 31 are different pairs.
TEST(ReportCollector, KeysAreWholeIdentityWords) {
  phyReportCollector handle = CReportCollector::Create();
  CReportCollector* collector = handle.Get();
  const std::uintptr_t low = 0x1000, high = (std::uintptr_t{1} << 40) | 0x1000, other = 0x2000;
  ASSERT_TRUE(collector->Watch(other));
  phyIntersectionReport r;
  r.mEntityA = phyEntity(EEntityKind_Geom, nullptr, nullptr, low);
  r.mEntityB = phyEntity(EEntityKind_Geom, nullptr, nullptr, other);
  EXPECT_TRUE(collector->Add(r, 0));
  r.mEntityA = phyEntity(EEntityKind_Geom, nullptr, nullptr, high);
  EXPECT_TRUE(collector->Add(r, 0));
  EXPECT_EQ(collector->GetEntryCount(), 2u);
  EXPECT_NE(collector->Find(low, other), collector->Find(high, other));
  CReportCollector::Destroy(handle);
}

TEST(ReportCollector, ANewPairTheMapCannotHoldIsDropped) {
  test::BudgetAllocatorFactory factory;
  test::AllocatorScope scope("budget-alloc");
  phyReportCollector handle = CReportCollector::Create(16);
  CReportCollector* collector = handle.Get();
  ASSERT_NE(collector, nullptr);
  ASSERT_TRUE(collector->Watch(1));
  phyIntersectionReport r;
  r.mEntityB = phyEntity(EEntityKind_Geom, nullptr, nullptr, 1);
  // The 16th pair needs the pointer table grown.
  for (std::uintptr_t k = 0; k < 15; ++k) {
    r.mEntityA = phyEntity(EEntityKind_Geom, nullptr, nullptr, 0x100 + 4 * k);
    ASSERT_TRUE(collector->Add(r, 0));
  }
  test::BudgetAllocator::Budget() = 0;
  r.mEntityA = phyEntity(EEntityKind_Geom, nullptr, nullptr, 0x900);
  EXPECT_FALSE(collector->Add(r, 0));
  // Known pairs still update without memory.
  r.mEntityA = phyEntity(EEntityKind_Geom, nullptr, nullptr, 0x100);
  EXPECT_TRUE(collector->Add(r, 0.5f));
  test::BudgetAllocator::Budget() = -1;
  EXPECT_EQ(collector->GetEntryCount(), 15u);
  EXPECT_EQ(collector->Find(0x900, 1), nullptr);
  CReportCollector::Destroy(handle);
}

}  // namespace
}  // namespace qoz::phy
