#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "engine/phy/FakeMember.h"
#include "phy/IEntity.h"
#include "phy/PhyGlobals.h"
#include "phy/PhyModule.h"
#include "phy/PhyNames.h"
#include "phy/TCollisionInfo.h"
#include "phy/TStaticGlobalData.h"
#include "phy/phyAPI.h"
#include "phy/phyCollisionInfo.h"
#include "phy/phyGeom.h"

namespace qoz {
namespace {

using phy::CEntityProxy;
using phy::IEntity;

using test::FakeMember;

// The geometry's Destroy, as each kind's Part gives it: the object goes through the handle.
class TestGeomHandle : public phyGeom {
 public:
  using phyGeom::phyGeom;
  explicit TestGeomHandle(const phyGeom& other) : phyGeom(other) {}
  bool Destroy() {
    return DestroyTarget([](IEntity* e) { delete static_cast<FakeMember*>(e); });
  }
};

TEST(PhyHandles, CountReferencesAndOutliveTheirObject) {
  phyGeom empty;
  phyGeom copyOfEmpty(empty);
  EXPECT_FALSE(copyOfEmpty.IsValid());
  EXPECT_EQ(copyOfEmpty.GetProxy(), nullptr);

  auto* member = new FakeMember;
  CEntityProxy<IEntity>* proxy = member->mProxy;
  proxy->AddRef();  // the test's own watch on the proxy
  {
    phyGeom a = member->GetHandle();
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetTarget(), member);
    phyGeom b(a);
    EXPECT_EQ(proxy->GetRefCount(), 4);
    phyGeom& sameB = b;
    b = sameB;
    a = b;
    EXPECT_EQ(proxy->GetRefCount(), 4);
    b = empty;
    EXPECT_EQ(proxy->GetRefCount(), 3);
  }
  // The last handle gone, the object still holds its proxy.
  EXPECT_EQ(proxy->GetRefCount(), 2);
  EXPECT_EQ(proxy->GetTarget(), member);

  TestGeomHandle first(member->GetHandle());
  phyGeom second = first;
  EXPECT_FALSE(first.Destroy());
  EXPECT_FALSE(first.IsValid());
  EXPECT_FALSE(second.IsValid());
  EXPECT_EQ(second.GetTarget(), nullptr);
  EXPECT_EQ(proxy->GetRefCount(), 2);
  second.Reset();
  proxy->Release();

  // Alone with its object, Destroy answers true; on an empty handle, false.
  auto* lone = new FakeMember;
  TestGeomHandle only(lone->GetHandle());
  EXPECT_TRUE(only.Destroy());
  EXPECT_FALSE(only.Destroy());
}

TEST(PhyHandles, AnEntityHandleNamesAndReachesItsEntity) {
  phyEntity none;
  EXPECT_EQ(none.GetKind(), phy::EEntityKind_None);
  EXPECT_TRUE(none.GetName().IsEmpty());
  EXPECT_EQ(none.GetUserData(), nullptr);
  EXPECT_EQ(phy::GetEntityObject(none), nullptr);
  EXPECT_FALSE(phy::MakeEntityProperties(none).IsValid());

  auto* member = new FakeMember;
  int user = 0;
  member->mUserData = &user;
  phyEntity e;
  member->GetEntity(e);
  EXPECT_EQ(e.GetKind(), phy::EEntityKind_Geom);
  EXPECT_EQ(e.GetIdentity(), reinterpret_cast<std::uintptr_t>(member->mProxy));
  EXPECT_EQ(phy::GetEntityObject(e), member);
  EXPECT_EQ(e.GetUserData(), &user);

  char expected[64];
  std::snprintf(expected, sizeof(expected), "Geom[%" PRIxPTR "]", reinterpret_cast<std::uintptr_t>(member));
  const qot::HashStringNS name = e.GetName();
  EXPECT_STREQ(name.c_str(), expected);
  EXPECT_EQ(e.GetName(), name);
  EXPECT_EQ(name.GetItem(), member->GetName().GetItem());

  phyEntity copy(e);
  phyEntity& sameE = e;
  e = sameE;
  EXPECT_EQ(member->mProxy->GetRefCount(), 3);
  TestGeomHandle(member->GetHandle()).Destroy();
  // The entity is gone; its handles answer like empty ones.
  EXPECT_EQ(phy::GetEntityObject(copy), nullptr);
  EXPECT_TRUE(copy.GetName().IsEmpty());
}

TEST(PhyHandles, DefaultNamesUseTheKindWord) {
  const void* at = reinterpret_cast<const void*>(std::uintptr_t{0xabc0});
  const struct {
    s32 kind;
    const char* text;
  } cases[] = {{0, "Universe[abc0]"}, {1, "CRS[abc0]"}, {2, "CPS[abc0]"}, {3, "Geom[abc0]"},
               {4, "Rigid[abc0]"},    {5, "Joint[abc0]"}, {6, "phyEntity[abc0]"}, {-1, "phyEntity[abc0]"}};
  for (const auto& c : cases) EXPECT_STREQ(phy::MakeEntityName(c.kind, at).c_str(), c.text);
}

class PhyDiscards : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(phy::Init(nullptr)); }
  void TearDown() override { phy::Shutdown(); }
  phy::TDiscardsPool& Pool() { return phy::GetStaticGlobalData()->mDiscards; }
};

TEST_F(PhyDiscards, ListsHoldEightPartnersOnceEachAndGoBackToThePool) {
  FakeMember self;
  FakeMember partners[9];
  phy::TCollisionInfo& info = self.mInfo;
  EXPECT_EQ(Pool().GetCapacityHint(), 32u);
  EXPECT_EQ(info.mDiscards, nullptr);
  EXPECT_TRUE(info.AddDiscard(&partners[0]));
  EXPECT_TRUE(info.AddDiscard(&partners[0]));
  ASSERT_NE(info.mDiscards, nullptr);
  EXPECT_EQ(info.mDiscards->mCount, 1);
  EXPECT_EQ(Pool().GetCount(), 1u);
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(info.AddDiscard(&partners[i]));
  // The ninth is refused and the list is left as it was.
  EXPECT_FALSE(info.AddDiscard(&partners[8]));
  EXPECT_EQ(info.mDiscards->mCount, 8);
  EXPECT_FALSE(info.IsDiscarded(&partners[8]));
  EXPECT_TRUE(info.AddDiscard(&partners[7]));

  info.RemoveDiscard(&partners[0]);
  EXPECT_EQ(info.mDiscards->mPartners[0], &partners[7]);
  EXPECT_FALSE(info.IsDiscarded(&partners[0]));
  info.RemoveDiscard(&partners[8]);
  EXPECT_EQ(info.mDiscards->mCount, 7);
  for (int i = 1; i < 8; ++i) info.RemoveDiscard(&partners[i]);
  EXPECT_EQ(info.mDiscards, nullptr);
  EXPECT_EQ(Pool().GetCount(), 0u);

  // A destroyed member's list goes back too.
  partners[1].mInfo.AddDiscard(&self);
  partners[1].mInfo.ReleaseDiscards();
  EXPECT_EQ(partners[1].mInfo.mDiscards, nullptr);
  EXPECT_EQ(Pool().GetCount(), 0u);
}

// Lists come from a pool that Shutdown frees: members that outlive the module must not touch them.
TEST(PhyDiscardsAcrossShutdown, ListsOfAnEarlierStartAreGone) {
  FakeMember a, b, c;
  ASSERT_TRUE(phy::Init(nullptr));
  ASSERT_TRUE(a.mInfo.AddDiscard(&b));
  ASSERT_TRUE(c.mInfo.AddDiscard(&a));
  EXPECT_FALSE(phy::CollisionFilter(&a, &b));
  phy::Shutdown();
  EXPECT_FALSE(a.mInfo.IsDiscarded(&b));
  EXPECT_TRUE(phy::CollisionFilter(&a, &b));
  a.mInfo.RemoveDiscard(&b);
  EXPECT_EQ(a.mInfo.mDiscards, nullptr);
  c.mInfo.ReleaseDiscards();
  EXPECT_EQ(c.mInfo.mDiscards, nullptr);

  // A member that kept its list through a restart takes a fresh one from the new pool.
  ASSERT_TRUE(a.mInfo.AddDiscard(&b) == false);
  ASSERT_TRUE(phy::Init(nullptr));
  ASSERT_TRUE(b.mInfo.AddDiscard(&c));
  phy::Shutdown();
  ASSERT_TRUE(phy::Init(nullptr));
  EXPECT_FALSE(b.mInfo.IsDiscarded(&c));
  EXPECT_TRUE(b.mInfo.AddDiscard(&a));
  EXPECT_EQ(phy::GetStaticGlobalData()->mDiscards.GetCount(), 1u);
  EXPECT_TRUE(b.mInfo.IsDiscarded(&a));
  EXPECT_FALSE(b.mInfo.IsDiscarded(&c));
  b.mInfo.ReleaseDiscards();
  EXPECT_EQ(phy::GetStaticGlobalData()->mDiscards.GetCount(), 0u);
  phy::Shutdown();
}

TEST(PhyDiscardsWithoutModule, AreRefused) {
  FakeMember a, b;
  EXPECT_FALSE(a.mInfo.AddDiscard(&b));
  EXPECT_EQ(a.mInfo.mDiscards, nullptr);
}

TEST_F(PhyDiscards, PairFiltersRespectOwnersBitsAndDiscards) {
  struct TCase {
    const char* name;
    void (*setup)(FakeMember& a, FakeMember& b);
    bool collide;
    bool intersect;
  };
  const TCase cases[] = {
      {"defaults", [](FakeMember&, FakeMember&) {}, true, true},
      {"same owner", [](FakeMember& a, FakeMember& b) { b.mInfo.mOwner = a.mInfo.mOwner; }, false, true},
      {"same intersection owner",
       [](FakeMember& a, FakeMember& b) { b.mInfo.mIntersectionOwner = a.mInfo.mIntersectionOwner; }, true, false},
      {"bits do not cross",
       [](FakeMember& a, FakeMember& b) {
         a.mInfo.mCollisionClass = 1;
         a.mInfo.mCollisionFilter = 2;
         b.mInfo.mCollisionClass = 1;
         b.mInfo.mCollisionFilter = 4;
       },
       false, true},
      {"one way is enough",
       [](FakeMember& a, FakeMember& b) {
         a.mInfo.mCollisionClass = 1;
         a.mInfo.mCollisionFilter = 0;
         b.mInfo.mCollisionClass = 0;
         b.mInfo.mCollisionFilter = 1;
       },
       true, true},
      {"intersection bits do not cross",
       [](FakeMember& a, FakeMember& b) {
         phyCollisionInfo(&a.mInfo).SetIntersectionClass(1);
         phyCollisionInfo(&a.mInfo).SetIntersectionFilter(1);
         phyCollisionInfo(&b.mInfo).SetIntersectionClass(2);
         phyCollisionInfo(&b.mInfo).SetIntersectionFilter(2);
       },
       true, false},
      {"a discards b", [](FakeMember& a, FakeMember& b) { a.mInfo.AddDiscard(&b); }, false, true},
      {"b discards a", [](FakeMember& a, FakeMember& b) { b.mInfo.AddDiscard(&a); }, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMember a, b;
    c.setup(a, b);
    EXPECT_EQ(phy::CollisionFilter(&a, &b), c.collide);
    EXPECT_EQ(phy::CollisionFilter(&b, &a), c.collide);
    EXPECT_EQ(phy::IntersectionFilter(&a, &b), c.intersect);
    EXPECT_EQ(phy::IntersectionFilter(&b, &a), c.intersect);
  }
}

TEST(PhyModuleState, InitAndShutdownKeepTheirOrder) {
  res::CResManager* const first = reinterpret_cast<res::CResManager*>(std::uintptr_t{0x100});
  res::CResManager* const other = reinterpret_cast<res::CResManager*>(std::uintptr_t{0x200});
  EXPECT_FALSE(phy::Shutdown());
  EXPECT_FALSE(phy::IsInitialized());
  EXPECT_FALSE(phyAPI::GetMaterialManager().IsValid());
  EXPECT_FALSE(phyAPI::GetFirstUniverse().IsValid());

  ASSERT_TRUE(phy::Init(first));
  phy::TStaticGlobalData* data = phy::GetStaticGlobalData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->mDiscards.GetBucketCount(), 1u);
  // Again with the same manager: true, nothing made twice; with another: false, state kept.
  EXPECT_TRUE(phy::Init(first));
  EXPECT_EQ(phy::GetStaticGlobalData(), data);
  EXPECT_FALSE(phy::Init(other));
  EXPECT_EQ(phy::GetResManager(), first);
  EXPECT_TRUE(phy::IsInitialized());

  EXPECT_TRUE(phy::Shutdown());
  EXPECT_EQ(phy::GetStaticGlobalData(), nullptr);
  EXPECT_FALSE(phy::Shutdown());
  ASSERT_TRUE(phy::Init(other));
  EXPECT_EQ(phy::GetResManager(), other);
  EXPECT_TRUE(phy::Shutdown());
}

TEST(PhyNames, KeysInternCaseInsensitively) {
  namespace n = phy::names;
  EXPECT_EQ(qot::HashStringNS("IS_GROUND"), n::kIs_ground);
  EXPECT_EQ(qot::HashStringNS("phygeom_descriptor"), n::kPhyGeom_Descriptor);
  EXPECT_STREQ(n::kPhyGeom_Descriptor.c_str(), "phyGeom_Descriptor");
  EXPECT_EQ(qot::HashStringNS("rotz_breaking"), n::kRotZ_Breaking);
  EXPECT_EQ(qot::HashStringNS("Collision_Mode"), n::kCollision_mode);
  EXPECT_NE(n::kPos, n::kPosquat_s2p);
}

}  // namespace
}  // namespace qoz
