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
  void Save(res::CEditResRef& dictionary) override {
    ++mSaves;
    dictionary.AddPair(NS("x"), 1);
    if (mLeaveOnSave) mManager->UnregisterProvider(this);
  }
  NS mName;
  int mLoads = 0;
  int mSaves = 0;
  bool mLeaveOnSave = false;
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

TEST_F(GameDataLoad, AProviderLeavingDuringTheSavePassSkipsNoOtherProvider) {
  gui::CGameDataManager manager;
  TProvider first("First"), second("Second");
  first.mManager = &manager;
  first.mLeaveOnSave = true;
  manager.RegisterProvider(&first);
  manager.RegisterProvider(&second);
  const qot::io::CFileId file("save/leaving.dat");
  ASSERT_TRUE(manager.Save(file));
  EXPECT_EQ(first.mSaves, 1);
  // The one after the provider that left is still written.
  EXPECT_EQ(second.mSaves, 1);
  manager.UnregisterProvider(&second);
}

}  // namespace
