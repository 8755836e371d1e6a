// The saved-data load pass: a provider that takes another one away (unregistered and destroyed)
// while it loads.
#include "gut/GuiServices.h"
#include "res/CEditResRef.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

struct TProvider : gui::IGameDataProvider {
  explicit TProvider(const char* name) : mName(name) {}
  NS GetName() override { return mName; }
  bool IsPersistent() override { return true; }
  bool Load(const resLock&) override {
    ++mLoads;
    if (mVictim) {
      mManager->UnregisterProvider(mVictim);
      delete mVictim;
      mVictim = nullptr;
    }
    return true;
  }
  void Save(res::CEditResRef& dictionary) override { dictionary.AddPair(NS("x"), 1); }
  NS mName;
  int mLoads = 0;
  TProvider* mVictim = nullptr;
  gui::CGameDataManager* mManager = nullptr;
};

class GameDataLoad : public RuntimeTest {};

TEST_F(GameDataLoad, AProviderRemovedDuringAnotherOnesLoadIsNotCalled) {
  gui::CGameDataManager manager;
  TProvider* first = new TProvider("First");
  TProvider* second = new TProvider("Second");
  manager.RegisterProvider(first);
  manager.RegisterProvider(second);
  const qot::io::CFileId file("save/probe.dat");
  ASSERT_TRUE(manager.Save(file));
  first->mVictim = second;
  first->mManager = &manager;
  // The pass skips the provider that left without calling it (it is freed).
  EXPECT_TRUE(manager.Load(file, 0));
  EXPECT_EQ(first->mLoads, 1);
  manager.UnregisterProvider(first);
  delete first;
}

}  // namespace
