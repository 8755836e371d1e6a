#pragma once
// The profile suites' fixture: a scratch folder with a resource manager, a small shop, the game
// parameters the profiles read, an "Application" channel, and a driven game clock and UTC date.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "Data/CGameParams.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CShopInventory.h"
#include "game/Data/DataTestRes.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "support/AssertCapture.h"

namespace qoz::test {

// Weapons, looks, a gadget, a weapon skin, skills and a bank pack; "starter_cap" and "reed" are free.
inline const char* kProfileShop =
    "{ .shop_items {"
    "  .reed { .name \"reed\" .level 1 .coin Grind .slot weapon }"
    "  .splat { .name \"splat\" .level 2 .price 1200 .coin Grind .slot weapon }"
    "  .ink_hood { .name \"ink_hood\" .level 1 .price 300 .coin Grind .slot head }"
    "  .starter_cap { .name \"starter_cap\" .level 1 .coin Grind .slot head }"
    "  .coat { .name \"coat\" .level 1 .price 100 .coin Grind .slot body }"
    "  .breeches { .name \"breeches\" .level 1 .price 100 .coin Grind .slot legs }"
    "  .grenade { .name \"grenade\" .level 1 .price 50 .coin Grind .slot gadget .unique false }"
    "  .gilded_reed { .name \"gilded_reed\" .level 3 .price 25 .coin Premium .slot weapon_skin .bundles [ \"reed\" ] }"
    "  .quick_hands { .name \"quick_hands\" .level 1 .price 10 .coin Premium .slot skill }"
    "  .iron_skin { .name \"iron_skin\" .level 1 .price 10 .coin Premium .slot skill }"
    "  .spear_day { .name \"spear_day\" .level 1 .price 8 .coin Premium .slot rental .bundles [ \"splat\" ] }"
    "  .cash_pack { .name \"cash_pack\" .level 0 .coin RealMoney .slot bank .amount 2000 }"
    "} }";

struct TClock {
  static inline u64 sMs = 0;
  static inline qot::TDateTime sDate;
  static u64 Ms() { return sMs; }
  static qot::TDateTime Date() { return sDate; }
};

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::CSingletonRepository::GetInstance().DestroyAll();
    game::InitStatIds();
    TClock::sMs = 1000;
    TClock::sDate = qot::TDateTime();
    TClock::sDate.Set(2026, 12, 16, 11, 30, 5);
    game::SetProfileClocks(&TClock::Ms, &TClock::Date);
    mApplication = std::make_unique<game::CChannel>("Application");
    LoadShop(kProfileShop);
    UseParams("");
  }
  void TearDown() override {
    mApplication.reset();
    game::SetProfileClocks(nullptr, nullptr);
    game::CSingletonRepository::GetInstance().DestroyAll();
  }

  static game::CShopInventory* Shop() { return game::CShopInventory::Get(); }
  static u32 Id(const char* name) {
    const game::CShopDesc* item = Shop()->FindItemByName(name);
    return item ? item->GetId() : 0xFFFFFFFFu;
  }
  bool LoadShop(const std::string& text) {
    Shop()->Clear();
    return Shop()->Load(Doc(text));
  }
  // The game parameters: "elo_initial_value" 1500 and "premium_coins" 25 unless the extra text
  // says otherwise; keys beside "stats" go in main.
  void UseParams(const std::string& main, const std::string& stats = ".elo_initial_value [ 1500 ] .premium_coins [ 25 ]") {
    game::CGameParams* params = game::CGameParams::Get();
    params->CreateData();
    params->Load(Doc("{ .unlock_price_mods { } .stats { " + stats + " } " + main + " }"));
  }
  // The level table from its text.
  game::CPlayerProgression* UseProgression(const std::string& text) {
    game::CPlayerProgression* table = game::CPlayerProgression::Get();
    table->Clear();
    table->Load(Doc(text));
    return table;
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(mDocs.back()->ok) << text;
    return mDocs.back()->root();
  }
  // A written tree made readable: flattened into a resource kept by the fixture.
  resLock Flatten(res::EditRes& tree) {
    mFlat.emplace_back(std::make_unique<res::CRes>());
    EXPECT_TRUE(res::EditRes::ToRes(tree, *mFlat.back()));
    return resLock(mFlat.back().get());
  }
  // The keys of a dictionary, in order. Id keys ignore case (their text is the spelling the process
  // met first): they are compared in lower case; string keys as they are.
  static std::string KeyText(u32 type, const char* text) {
    std::string key = text ? text : "";
    if (type == res::TYPE_ID)
      for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
  }
  static std::vector<std::string> Keys(const res::CEditResRef& dictionary) {
    std::vector<std::string> keys;
    for (u32 i = 0; i < dictionary.GetSize(); ++i)
      keys.push_back(KeyText(dictionary.DictKey(i).GetType(), dictionary.DictKey(i).AsString("")));
    return keys;
  }
  static std::vector<std::string> Keys(const resLock& dictionary) {
    std::vector<std::string> keys;
    for (u32 i = 0; i < dictionary.GetSize(); ++i)
      keys.push_back(KeyText(dictionary.DictKey(i).GetType(), dictionary.DictKey(i).AsString("")));
    return keys;
  }

  datatest::TempFiles mFiles{true};
  AssertCapture mAsserts;
  std::unique_ptr<game::CChannel> mApplication;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  std::vector<std::unique_ptr<res::CRes>> mFlat;
};

}  // namespace qoz::test
