#include <gtest/gtest.h>

#include "qot/dtl/CRefPtr.h"
#include "qot/mem/CreateObjects.h"

using namespace qoz;
using qoz::dtl::CRefCount;
using qoz::dtl::CRefPtr;
using qoz::dtl::CRefPtrConst;

namespace {

int gDestroyed = 0;
int gConstructed = 0;

struct Other {
  int pad[5] = {};
  virtual ~Other() = default;
};
// CRefCount is not the first base, so its address differs from the block's.
struct Thing : Other, CRefCount {
  int value = 0;
  Thing() { ++gConstructed; }
  ~Thing() override { ++gDestroyed; }
};

TEST(DtlRefPtr, LastReleaseDestroysThroughTheMemoryApi) {
  gDestroyed = 0;
  Thing* t = cfg::CreateObject<Thing>(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetRefCount(), 0);
  {
    CRefPtr<Thing> a(t);
    CRefPtr<Thing> b = a;
    EXPECT_EQ(t->GetRefCount(), 2);
    CRefPtrConst<Thing> c(a);
    EXPECT_EQ(t->GetRefCount(), 3);
    CRefPtr<Thing> d(static_cast<CRefPtr<Thing>&&>(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(t->GetRefCount(), 3);
    CRefPtr<Thing>& self = d;
    d = self;  // self-assignment keeps the reference
    a.reset();
    EXPECT_EQ(t->GetRefCount(), 2);
    CRefPtr<CRefCount> base(d);
    EXPECT_EQ(t->GetRefCount(), 3);
    EXPECT_EQ(gDestroyed, 0);
  }
  EXPECT_EQ(gDestroyed, 1);
}

TEST(DtlCreateObjects, ArraysRecordTheirCount) {
  gConstructed = 0;
  gDestroyed = 0;
  Thing* things = cfg::CreateObjects<Thing>(0, 5);
  ASSERT_NE(things, nullptr);
  EXPECT_EQ(gConstructed, 5);
  things[4].value = 9;
  cfg::DestroyObjects(0, things);
  EXPECT_EQ(gDestroyed, 5);
  EXPECT_EQ(cfg::CreateObjects<Thing>(0, 0), nullptr);
  cfg::DestroyObjects<Thing>(0, nullptr);
  cfg::DestroyObject<Thing>(0, nullptr);
  int* n = cfg::CreateObject<int>(0, cfg::TMemoryMonitorInfo(), 7);
  EXPECT_EQ(*n, 7);
  cfg::DestroyObject(0, n);
  // A polymorphic object freed through a base that is not at its start.
  Thing* t = cfg::CreateObject<Thing>(0);
  CRefCount* base = t;
  cfg::DestroyObject(0, base);
  EXPECT_EQ(gDestroyed, 6);
}

}  // namespace
