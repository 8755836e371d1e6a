// The resource base: loading through the loader, events, invalidation, listeners.
#include <gtest/gtest.h>

#include <vector>

#include "gal/CResource.h"
#include "qot/mem/CreateObjects.h"
#include "qot/strings/CHStrMgr.h"

namespace qoz::test {
namespace {

using gal::CResource;
using gal::Resource::EEvent;

class CTestResource : public CResource {
 public:
  CTestResource() : CResource("test", gal::Resource::kGeometry) {}
  void Fill() { mLoaded = true; }
  int mUnloads = 0;
  void Unload() override {
    ++mUnloads;
    CResource::Unload();
  }
};

struct TRecorder {
  std::vector<EEvent> events;
  CResource* removeOnEvent = nullptr;
  gal::TResourceListener* other = nullptr;
  void On(const CResource*, EEvent event) {
    events.push_back(event);
    if (removeOnEvent && other) removeOnEvent->RemoveListener(*other);
  }
};

bool gLoaderResult = true;
bool TestLoader(CResource* resource, const dtl::any&) {
  if (gLoaderResult) static_cast<CTestResource*>(resource)->Fill();
  return gLoaderResult;
}

struct Big {
  char bytes[40];
};

class Resources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qot::CHStrMgr::Init(); }
  static void TearDownTestSuite() { qot::CHStrMgr::Shutdown(); }
};

TEST_F(Resources, LoadWithoutALoaderChangesNothing) {
  TRecorder rec;  // outlives the resource, which reports its destruction
  CTestResource r;
  r.AddListener(gal::TResourceListener(&rec, &TRecorder::On));
  EXPECT_TRUE(r.Load());
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(r.GetChangeCounter(), 0u);
}

TEST_F(Resources, AFailingLoaderStillCountsAndSendsBothEvents) {
  TRecorder rec;  // outlives the resource, which reports its destruction
  CTestResource r;
  r.AddListener(gal::TResourceListener(&rec, &TRecorder::On));
  r.SetLoader(gal::TResourceLoader(&TestLoader), dtl::any());
  gLoaderResult = false;
  EXPECT_FALSE(r.Load());
  gLoaderResult = true;
  EXPECT_EQ(rec.events, (std::vector<EEvent>{gal::Resource::kReloading, gal::Resource::kLoaded}));
  EXPECT_EQ(r.GetChangeCounter(), 1u);
  EXPECT_FALSE(r.IsLoaded());
}

TEST_F(Resources, InvalidateUnloadsOnlyWhatCanBeRebuilt) {
  TRecorder rec;  // outlives the resource, which reports its destruction
  CTestResource r;
  r.AddListener(gal::TResourceListener(&rec, &TRecorder::On));
  EXPECT_TRUE(r.Invalidate());  // not loaded
  EXPECT_EQ(r.GetChangeCounter(), 0u);
  EXPECT_EQ(rec.events.size(), 1u);
  r.Fill();
  EXPECT_FALSE(r.Invalidate());  // loaded by hand
  EXPECT_TRUE(r.IsLoaded());
  EXPECT_EQ(r.mUnloads, 0);
  r.SetLoader(gal::TResourceLoader(&TestLoader), dtl::any());
  EXPECT_TRUE(r.Invalidate());
  EXPECT_FALSE(r.IsLoaded());
  EXPECT_EQ(r.mUnloads, 1);
  EXPECT_EQ(r.GetChangeCounter(), 2u);  // once by Invalidate, once by Unload
}

TEST_F(Resources, ListenersAreKeptOnceAndAPassSkipsThoseRemovedDuringIt) {
  TRecorder first, second;
  gal::TResourceListener l1(&first, &TRecorder::On), l2(&second, &TRecorder::On);
  CTestResource r;
  r.AddListener(l1);
  r.AddListener(l1);
  r.RemoveListener(gal::TResourceListener(&second, &TRecorder::On));  // never added: nothing
  r.AddListener(l2);
  first.removeOnEvent = &r;
  first.other = &l2;
  r.SetLoader(gal::TResourceLoader(&TestLoader), dtl::any());
  r.Load();
  EXPECT_EQ(first.events.size(), 2u);
  EXPECT_TRUE(second.events.empty());
}

TEST_F(Resources, ALargeLoaderArgumentLivesWithTheResource) {
  Big big{};
  big.bytes[39] = 7;
  auto* r = cfg::CreateObject<CTestResource>(0);
  r->SetLoader(gal::TResourceLoader(&TestLoader), dtl::any(big));
  ASSERT_NE(r->GetLoaderArgument().get<Big>(), nullptr);
  EXPECT_EQ(r->GetLoaderArgument().get<Big>()->bytes[39], 7);
  TRecorder rec;
  r->AddListener(gal::TResourceListener(&rec, &TRecorder::On));
  cfg::DestroyObject(0, r);
  EXPECT_EQ(rec.events, (std::vector<EEvent>{gal::Resource::kDestroyed}));
}

}  // namespace
}  // namespace qoz::test
