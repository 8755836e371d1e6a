#pragma once
// The suites of the shop's providers: a runtime with the translation service, the "Application"
// channel, a catalogue read from text, a store and an events module that answer the shop's queries
// when a test gives them answers, and entity stats by description name.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Data/CStatsTable.h"
#include "Data/EventQueries.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Shop/CShopInventory.h"
#include "Shop/CShopProvider.h"
#include "ShopFixture.h"
#include "gut/CGameApp.h"
#include "gut/CTranslate.h"
#include "gut/GuiServices.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"
#include "support/LanguageFile.h"

namespace qoz::test {

// Plays the store and the live events: answers only what a test set.
struct TShopAnswers : game::CWeakRefTarget {
  std::map<std::string, std::string> prices;  // by item name
  std::map<u32, u32> claimable;               // item -> count of claimable prizes
  std::vector<u32> recommended;
  void OnPrice(const game::TMsgGetIAPPrice* query) {
    auto* q = const_cast<game::TMsgGetIAPPrice*>(query);
    auto found = q->mProductName ? prices.find(q->mProductName) : prices.end();
    if (found == prices.end()) return;
    q->mPriceText = found->second.c_str();
    q->mAnswered = 1;
  }
  void OnClaimable(const game::TMsgQueryItemClaimable* query) {
    auto* q = const_cast<game::TMsgQueryItemClaimable*>(query);
    auto found = claimable.find(q->mItem);
    if (found == claimable.end()) return;
    q->mClaimable = true;
    q->mCount = q->mCountWanted ? found->second : 0;
  }
  void OnRecommended(const game::TMsgQueryItemRecommended* query) {
    auto* q = const_cast<game::TMsgQueryItemRecommended*>(query);
    for (u32 id : recommended) q->mRecommended |= id == q->mItem;
  }
};

class ShopProviderTest : public RuntimeTest, public TShopDocuments {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    game::CSingletonRepository::GetInstance().DestroyAll();
    game::InitStatIds();
    mGui = std::make_unique<FakeGuiSystem>();
    mApp = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
    mTranslate = new CTranslate(GetGameDataManager());
    mApp->AddService(mTranslate);
    gStats.clear();
    game::SetEntityStatsLookup(&StatsOf);
  }
  void TearDown() override {
    game::SetEntityStatsLookup(nullptr);
    gStats.clear();
    mStatTables.clear();
    CloseStore();
    mApp->RemoveService(mTranslate);
    delete mTranslate;
    delete mApp;
    game::CSingletonRepository::GetInstance().DestroyAll();
    mDocs.clear();
    mGui.reset();
    RuntimeTest::TearDown();
  }

  // The channel and whoever answers on it.
  void OpenStore() {
    mApplication = std::make_unique<game::CChannel>("Application");
    mApplication->RegisterCallback<game::TMsgGetIAPPrice>(&answers, &TShopAnswers::OnPrice);
    mApplication->RegisterCallback<game::TMsgQueryItemClaimable>(&answers, &TShopAnswers::OnClaimable);
    mApplication->RegisterCallback<game::TMsgQueryItemRecommended>(&answers, &TShopAnswers::OnRecommended);
  }
  void CloseStore() { mApplication.reset(); }

  void Translations(const std::vector<std::pair<std::string, std::string>>& texts) {
    WriteFile("lang.txt", LanguageFile(texts));
    ASSERT_TRUE(mTranslate->GetProvider().AddLanguageFile(0, resFileId("lang.txt")));
    mTranslate->GetProvider().SetLanguage(0, true);
  }

  u32 Id(const char* name) {
    const game::CShopDesc* item = Shop()->FindItemByName(name);
    EXPECT_NE(item, nullptr) << name;
    return item ? item->GetId() : 0;
  }
  // The stats an entity description of that name has.
  void Stats(const std::string& entity, const std::string& text) {
    mStatTables.emplace_back(std::make_unique<game::CStatsTable>());
    ASSERT_TRUE(mStatTables.back()->Load(Doc(text)));
    gStats[entity] = mStatTables.back().get();
  }

  static const game::CStatsTable* StatsOf(const char* entity) {
    auto found = gStats.find(entity);
    return found == gStats.end() ? nullptr : found->second;
  }

  TShopAnswers answers;
  std::unique_ptr<FakeGuiSystem> mGui;
  CGameApp* mApp = nullptr;
  CTranslate* mTranslate = nullptr;
  std::unique_ptr<game::CChannel> mApplication;
  std::vector<std::unique_ptr<game::CStatsTable>> mStatTables;
  static inline std::map<std::string, const game::CStatsTable*> gStats;
};

}  // namespace qoz::test
