// The GUI's registry of information providers: lookups, the null entries they leave, replacement and
// removal, and change stamps.
#include <gtest/gtest.h>

#include "gui/widgets/IInformationProvider.h"
#include "qot/strings/CHStrMgr.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;
namespace info = gui::information;

class InformationRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    qot::CHStrMgr::Init();
    info::ReleaseProviders();
  }
  void TearDown() override { info::ReleaseProviders(); }
};

TEST_F(InformationRegistry, LookupsWithoutARegistryCreateNothing) {
  EXPECT_EQ(info::Find(NS("anything")), nullptr);
  EXPECT_EQ(info::GetEntryCount(), -1);
  gui::IInformationProvider lone;
  info::Unregister(&lone);
  info::MarkAllChanged();
  EXPECT_EQ(info::GetEntryCount(), -1);
}

TEST_F(InformationRegistry, NamesNotRegisteredLeaveOneNullEntry) {
  gui::IInformationProvider a, b;
  info::Register(NS("a"), &a);
  EXPECT_EQ(info::Find(NS("a")), &a);
  EXPECT_EQ(info::Find(NS("missing")), nullptr);
  EXPECT_EQ(info::GetEntryCount(), 2);
  EXPECT_EQ(info::Find(NS("missing")), nullptr);
  EXPECT_EQ(info::GetEntryCount(), 2);
  // A later registration fills the null entry; a second one under a name replaces the first.
  info::Register(NS("missing"), &b);
  EXPECT_EQ(info::Find(NS("missing")), &b);
  info::Register(NS("a"), &b);
  EXPECT_EQ(info::Find(NS("a")), &b);
  EXPECT_EQ(info::GetEntryCount(), 2);
  info::Unregister(&b);
  EXPECT_EQ(info::Find(NS("a")), nullptr);
  EXPECT_EQ(info::Find(NS("missing")), nullptr);
  {
    gui::IInformationProvider scoped;
    info::Register(NS("scoped"), &scoped);
  }
  EXPECT_EQ(info::Find(NS("scoped")), nullptr);  // gone with the provider
}

TEST_F(InformationRegistry, TheMapStaysSortedByNameIdentity) {
  info::CProviderMap map;
  gui::IInformationProvider p;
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

TEST_F(InformationRegistry, EveryChangeMovesTheStamp) {
  gui::IInformationProvider a, b;
  info::Register(NS("a"), &a);
  info::Register(NS("b"), &b);
  EXPECT_EQ(a.GetChangeStamp(), 0u);
  // Marks within one millisecond still differ: a view that looked in between sees the second.
  a.MarkChanged();
  const u32 first = a.GetChangeStamp();
  info::MarkChanged(&a);
  EXPECT_NE(a.GetChangeStamp(), first);
  const u32 before = b.GetChangeStamp();
  info::MarkAllChanged();
  EXPECT_NE(b.GetChangeStamp(), before);
  info::MarkChanged(nullptr);
}

}  // namespace
}  // namespace qoz::test
