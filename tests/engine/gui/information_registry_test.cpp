// The GUI's registry of information providers: lookups, the null entries they leave, replacement and
// removal with their notices, the registry's life, change stamps and the interface's defaults.
#include <gtest/gtest.h>

#include <vector>

#include "gui/widgets/IInformationProvider.h"
#include "qot/strings/CHStrMgr.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;
using gui::IInformationProvider;

class InformationRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    qot::CHStrMgr::Init();
    IInformationProvider::ReleaseRegistry();
  }
  void TearDown() override { IInformationProvider::ReleaseRegistry(); }
};

// Counts its notices of leaving the registry.
struct TCountingProvider : IInformationProvider {
  void OnUnregister() override { ++unregistered; }
  int unregistered = 0;
};

struct TOtherProvider : IInformationProvider {
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<TOtherProvider>::Get(); }
};

TEST_F(InformationRegistry, AFreshProviderAnswersTheDefaults) {
  IInformationProvider p;
  EXPECT_EQ(p.GetCount(), 1);
  EXPECT_EQ(p.GetHighlightObject(), -1);
  EXPECT_EQ(p.GetChangeStamp(), 1u);
  EXPECT_FALSE(p.IsHighlightChanged());
  EXPECT_STREQ(p.GetText(NS("desc")), "desc");
  EXPECT_EQ(p.GetValue(NS("desc")), 0.0f);
  galTexture texture;
  EXPECT_EQ(p.GetTexture(NS("image"), texture), 0);
  EXPECT_EQ(p.GetAuxFlag(), 0);
  EXPECT_STREQ(p.GetAuxText(NS("x")), "x");
  EXPECT_EQ(p.GetAuxMaxValue(1, 2), 0.0f);
  EXPECT_EQ(p.GetTypeId(), dtl::TypeId<IInformationProvider>::Get());
  TOtherProvider other;
  EXPECT_NE(other.GetTypeId(), p.GetTypeId());
  p.SetHighlightObject(3);
  EXPECT_EQ(p.GetHighlightObject(), 3);
  p.SetCurrentItem(7);
  p.OnItemVisible(7);
}

// The bound defaults to the value: a bar drawn from a provider that knows no bound is full.
TEST_F(InformationRegistry, TheMaximumFollowsTheValue) {
  struct TValued : IInformationProvider {
    float GetValue(const TKey& key) override { return key == NS("hp") ? 40.0f : 0.0f; }
  } valued;
  EXPECT_EQ(valued.GetMaxValue(NS("hp")), 40.0f);
  EXPECT_EQ(valued.GetMaxValue(NS("other")), 0.0f);
}

TEST_F(InformationRegistry, LookupsWithoutARegistryCreateNothing) {
  EXPECT_EQ(IInformationProvider::Find(NS("anything")), nullptr);
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), -1);
  TCountingProvider lone;
  IInformationProvider::Unregister(&lone);
  EXPECT_EQ(lone.unregistered, 0);
  EXPECT_EQ(IInformationProvider::UnregisterByName(NS("anything")), nullptr);
  IInformationProvider::MarkAllChanged();
  IInformationProvider::ReleaseRegistryIfEmpty();
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), -1);
}

TEST_F(InformationRegistry, NamesNotRegisteredLeaveOneNullEntry) {
  IInformationProvider a, b;
  IInformationProvider::Register(NS("a"), &a);
  EXPECT_EQ(IInformationProvider::Find(NS("a")), &a);
  EXPECT_EQ(IInformationProvider::Find(NS("A")), &a);  // names ignore case
  EXPECT_EQ(IInformationProvider::Find(NS("missing")), nullptr);
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), 2);
  EXPECT_EQ(IInformationProvider::Find(NS("missing")), nullptr);
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), 2);
  // A later registration fills the null entry; a second one under a name replaces the first.
  IInformationProvider::Register(NS("missing"), &b);
  EXPECT_EQ(IInformationProvider::Find(NS("missing")), &b);
  IInformationProvider::Register(NS("a"), &b);
  EXPECT_EQ(IInformationProvider::Find(NS("a")), &b);
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), 2);
  {
    IInformationProvider scoped;
    IInformationProvider::Register(NS("scoped"), &scoped);
  }
  EXPECT_EQ(IInformationProvider::Find(NS("scoped")), nullptr);  // gone with the provider
}

// A provider under two names leaves both, and hears of it once; the registry goes with the last
// provider, and a new registration makes a new one.
TEST_F(InformationRegistry, UnregisteringEmptiesAndFreesTheRegistry) {
  TCountingProvider p, q;
  IInformationProvider::Register(NS("first"), &p);
  IInformationProvider::Register(NS("second"), &p);
  IInformationProvider::Register(NS("other"), &q);
  IInformationProvider::Find(NS("nobody"));
  const u32 generation = IInformationProvider::GetRegistryGeneration();
  IInformationProvider::Unregister(&p);
  EXPECT_EQ(p.unregistered, 1);
  EXPECT_NE(IInformationProvider::GetRegistryGeneration(), generation);
  EXPECT_EQ(IInformationProvider::Find(NS("first")), nullptr);
  EXPECT_EQ(IInformationProvider::Find(NS("second")), nullptr);
  EXPECT_EQ(IInformationProvider::Find(NS("other")), &q);
  // Null entries alone do not keep the registry.
  IInformationProvider::Unregister(&q);
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), -1);
  EXPECT_EQ(IInformationProvider::Find(NS("other")), nullptr);
  IInformationProvider::Register(NS("other"), &q);
  EXPECT_EQ(IInformationProvider::Find(NS("other")), &q);
  // A provider whose name another took hears nothing when it leaves.
  IInformationProvider::Register(NS("other"), &p);
  IInformationProvider::Unregister(&q);
  EXPECT_EQ(q.unregistered, 1);
  EXPECT_EQ(IInformationProvider::Find(NS("other")), &p);
}

TEST_F(InformationRegistry, UnregisterByNameHandsTheProviderBack) {
  TCountingProvider p, q;
  EXPECT_EQ(IInformationProvider::UnregisterByName(NS("p")), nullptr);
  IInformationProvider::Register(NS("p"), &p);
  IInformationProvider::Register(NS("q"), &q);
  EXPECT_EQ(IInformationProvider::UnregisterByName(NS("nothing")), nullptr);
  EXPECT_EQ(p.unregistered + q.unregistered, 0);
  EXPECT_EQ(IInformationProvider::UnregisterByName(NS("P")), &p);
  EXPECT_EQ(p.unregistered, 1);
  EXPECT_EQ(IInformationProvider::Find(NS("p")), nullptr);  // a null entry again
  EXPECT_EQ(IInformationProvider::UnregisterByName(NS("p")), nullptr);
  EXPECT_EQ(p.unregistered, 1);
  EXPECT_EQ(IInformationProvider::UnregisterByName(NS("q")), &q);
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), -1);
}

// OnUnregister may itself enter or remove providers: the registry it leaves behind is consistent.
TEST_F(InformationRegistry, NoticesMayChangeTheRegistry) {
  struct TReplacing : IInformationProvider {
    void OnUnregister() override { IInformationProvider::Register(NS("slot"), successor); }
    IInformationProvider* successor = nullptr;
  } leaving;
  IInformationProvider successor;
  leaving.successor = &successor;
  IInformationProvider::Register(NS("slot"), &leaving);
  IInformationProvider::Unregister(&leaving);
  EXPECT_EQ(IInformationProvider::Find(NS("slot")), &successor);
  struct TClearing : IInformationProvider {
    void OnUnregister() override { IInformationProvider::Unregister(other); }
    IInformationProvider* other = nullptr;
  } clearing;
  clearing.other = &successor;
  IInformationProvider::Register(NS("clearing"), &clearing);
  EXPECT_EQ(IInformationProvider::UnregisterByName(NS("clearing")), &clearing);
  EXPECT_EQ(IInformationProvider::GetRegistryEntryCount(), -1);
}

TEST_F(InformationRegistry, TheMapStaysSortedByNameIdentity) {
  gui::information::CProviderMap map;
  IInformationProvider p;
  const char* names[] = {"m", "c", "x", "a", "q", "c", "z", "b"};
  for (const char* n : names) {
    bool inserted = false;
    const s32 at = map.Insert(NS(n), &p, inserted);
    ASSERT_GE(at, 0);
    EXPECT_EQ(map.At(u32(at)).mName, NS(n));
  }
  EXPECT_EQ(map.Size(), 7u);  // "c" twice: the second is not inserted
  bool inserted = true;
  map.Insert(NS("c"), nullptr, inserted);
  EXPECT_FALSE(inserted);
  for (u32 i = 1; i < map.Size(); ++i) EXPECT_TRUE(map.At(i - 1).mName < map.At(i).mName);
  EXPECT_EQ(*map.Entry(NS("c")), &p);  // the entry was left as it was
  EXPECT_EQ(*map.Entry(NS("new")), nullptr);
  EXPECT_EQ(map.Size(), 8u);
  map.FreeMemory();
}

// The program's stepped clock stands still within a frame, as this one does.
s64 gStoodSeconds = 100;
void StoodStillClock(s64& seconds, s64& microseconds) {
  seconds = gStoodSeconds;
  microseconds = 0;
}

TEST_F(InformationRegistry, EveryChangeMovesTheStamp) {
  gStoodSeconds = 100;
  sal::SetClockSource(&StoodStillClock);
  gStoodSeconds = 105;
  IInformationProvider a, b;
  IInformationProvider::Register(NS("a"), &a);
  IInformationProvider::Register(NS("b"), &b);
  EXPECT_EQ(a.GetChangeStamp(), 1u);
  // Marks within one millisecond still differ: a view that looked in between (a display updating
  // in the middle of the frame whose later code changes the provider again) sees the second.
  a.MarkChanged();
  const u32 first = a.GetChangeStamp();
  EXPECT_GE(first, 5000u);
  IInformationProvider::MarkChanged(&a);
  EXPECT_NE(a.GetChangeStamp(), first);
  const u32 before = b.GetChangeStamp();
  IInformationProvider::MarkAllChanged();
  EXPECT_NE(b.GetChangeStamp(), before);
  IInformationProvider::MarkChanged(nullptr);
  // Once the clock moves on the stamp is the clock again.
  gStoodSeconds = 110;
  a.MarkChanged();
  EXPECT_EQ(a.GetChangeStamp(), 10000u);
  sal::SetClockSource(nullptr);
}

}  // namespace
}  // namespace qoz::test
