// Coin wallets: crediting by source, spending by priority with the paying sources, the wallets node in
// both forms with its reconcile, and the active profile's coin handlers.
#include "App/AppMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Profile/CCoinWallets.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileMessages.h"
#include "ProfileFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;
using TWithdraws = CCoinWallets::TWithdrawList;

std::vector<std::pair<s32, u32>> Paid(const TWithdraws& out) {
  std::vector<std::pair<s32, u32>> paid;
  for (const auto& w : out) paid.emplace_back(w.mSource, w.mAmount);
  return paid;
}

TEST_F(ProfileTest, SpendingGoesByPriorityAndReportsThePayers) {
  using P = std::vector<std::pair<s32, u32>>;
  CCoinWallets w(COIN_TYPE_GRIND);
  w.AddCoins(50, COIN_SOURCE_BUY_ITEM);  // where coins go, never where they come from
  EXPECT_EQ(w.GetTotal(), 0u);
  EXPECT_EQ(w.GetWalletCount(), 0u);

  w.AddCoins(100, COIN_SOURCE_GAME_GRIND_MP);
  w.AddCoins(30, COIN_SOURCE_IAP_CASH_SMALL_PACK);
  TWithdraws out;
  w.RemoveCoins(50, &out);
  EXPECT_EQ(Paid(out), (P{{COIN_SOURCE_IAP_CASH_SMALL_PACK, 30}, {COIN_SOURCE_GAME_GRIND_MP, 20}}));
  EXPECT_EQ(w.GetWalletAmount(COIN_SOURCE_GAME_GRIND_MP), 80u);
  EXPECT_EQ(w.GetTotal(), 80u);

  // More than the total: nothing at all.
  out.clear();
  w.RemoveCoins(81, &out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(w.GetTotal(), 80u);
  w.RemoveCoins(0, &out);
  EXPECT_TRUE(out.empty());

  // Equal priorities: the lower source pays.
  CCoinWallets support(COIN_TYPE_GRIND);
  support.AddCoins(10, COIN_SOURCE_SUPPORT_PREMIUM);
  support.AddCoins(10, COIN_SOURCE_SUPPORT_CASH);
  support.RemoveCoins(5, &out);
  EXPECT_EQ(Paid(out), (P{{COIN_SOURCE_SUPPORT_CASH, 5}}));

  // A spending that empties several wallets, earned coins last and BuyItem never.
  CCoinWallets many(COIN_TYPE_GRIND);
  many.AddCoins(5, COIN_SOURCE_UNKNOWN);
  many.AddCoins(5, COIN_SOURCE_DAILY_REWARD);
  many.AddCoins(5, COIN_SOURCE_GAME_GRIND_SP);
  out.clear();
  many.RemoveCoins(15, &out);
  EXPECT_EQ(Paid(out), (P{{COIN_SOURCE_DAILY_REWARD, 5}, {COIN_SOURCE_GAME_GRIND_SP, 5}, {COIN_SOURCE_UNKNOWN, 5}}));
  EXPECT_EQ(many.GetTotal(), 0u);
}

TEST_F(ProfileTest, ACreditStopsAtTheTotalsRange) {
  CCoinWallets w(COIN_TYPE_PREMIUM);
  w.AddCoins(0xFFFFFFF0u, COIN_SOURCE_DEALS);
  w.AddCoins(100, COIN_SOURCE_GAME_PREMIUM);
  EXPECT_EQ(w.GetTotal(), 0xFFFFFFFFu);
  EXPECT_EQ(w.GetWalletAmount(COIN_SOURCE_GAME_PREMIUM), 15u);
  EXPECT_EQ(u64(w.GetWalletAmount(COIN_SOURCE_DEALS)) + w.GetWalletAmount(COIN_SOURCE_GAME_PREMIUM), u64(w.GetTotal()));
}

TEST_F(ProfileTest, TheWalletsNodeAndItsReconcile) {
  struct Case {
    const char* node;
    s32 full;
    bool result;
    s32 coinType;
    u32 total;
    u32 unknown;
    u32 wallets;
  } cases[] = {
      {"{ .coin_wallets { .coin_type \"Grind\" .total_money 500 .wallets { .GameGrindMP { .amount 300 } } } }", 1, true,
       COIN_TYPE_GRIND, 500, 200, 2},
      {"{ .coin_wallets { .coin_type \"premium\" .total_money 100 .wallets { .GameGrindMP { .amount 300 } } } }", 1,
       true, COIN_TYPE_PREMIUM, 300, 0, 1},
      // Names that are no sources are dropped; their coins come back through the total.
      {"{ .coin_wallets { .coin_type \"Grind\" .total_money 70 .wallets { .Lottery { .amount 70 } } } }", 1, true,
       COIN_TYPE_GRIND, 70, 70, 1},
      {"{ .coin_wallets { .coin_type \"Grind\" .total_money 500 .wallets { .GameGrindMP { .amount 300 } } } }", 0, true,
       COIN_TYPE_GRIND, 500, 0, 0},
      {"{ .coin_wallets { .total_money 5 } }", 1, true, COIN_TYPE_NONE, 5, 5, 1},
      // Without the node: false, empty, and the coin type the wallets had.
      {"{ .wallets { } }", 1, false, COIN_TYPE_PREMIUM, 0, 0, 0},
      // Wallets past the total's range are cut to it.
      {"{ .coin_wallets { .coin_type \"Grind\" .total_money 1 .wallets { .Deals { .amount 4294967295 } .Unknown "
       "{ .amount 4294967295 } } } }",
       1, true, COIN_TYPE_GRIND, 0xFFFFFFFFu, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    CCoinWallets w(COIN_TYPE_PREMIUM);
    w.AddCoins(9, COIN_SOURCE_DEALS);
    EXPECT_EQ(w.Load(Doc(c.node), c.full), c.result);
    EXPECT_EQ(w.GetCoinType(), c.coinType);
    EXPECT_EQ(w.GetTotal(), c.total);
    EXPECT_EQ(w.GetWalletAmount(COIN_SOURCE_UNKNOWN), c.unknown);
    EXPECT_EQ(w.GetWalletCount(), c.wallets);
  }
}

TEST_F(ProfileTest, TheWalletsNodeWrittenInBothForms) {
  CCoinWallets w(COIN_TYPE_GRIND);
  w.AddCoins(7, COIN_SOURCE_UNKNOWN);
  w.AddCoins(3, COIN_SOURCE_GAME_GRIND_SP);
  w.AddCoins(5, COIN_SOURCE_DEALS);
  res::EditRes full, reduced;
  res::CEditResRef fullRoot = full.GetRoot(), reducedRoot = reduced.GetRoot();
  ASSERT_TRUE(w.Save(fullRoot, 1));
  ASSERT_TRUE(w.Save(reducedRoot, 0));
  EXPECT_EQ(Keys(fullRoot("coin_wallets")), (std::vector<std::string>{"coin_type", "total_money", "wallets"}));
  EXPECT_EQ(Keys(fullRoot("coin_wallets")("wallets")), (std::vector<std::string>{"gamegrindsp", "deals", "unknown"}));
  EXPECT_EQ(Keys(reducedRoot("coin_wallets")), (std::vector<std::string>{"coin_type", "total_money"}));
  EXPECT_STREQ(fullRoot("coin_wallets")("coin_type").AsString(""), "Grind");
  EXPECT_EQ(fullRoot("coin_wallets")("total_money").AsUInt(0), 15u);

  CCoinWallets back(COIN_TYPE_PREMIUM);
  ASSERT_TRUE(back.Load(Flatten(full), 1));
  EXPECT_EQ(back.GetCoinType(), COIN_TYPE_GRIND);
  for (s32 source : {COIN_SOURCE_UNKNOWN, COIN_SOURCE_GAME_GRIND_SP, COIN_SOURCE_DEALS})
    EXPECT_EQ(back.GetWalletAmount(source), w.GetWalletAmount(source)) << source;

  CCoinWallets odd(ECoinType(9));
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  odd.Save(root, 1);
  EXPECT_STREQ(root("coin_wallets")("coin_type").AsString(""), "<Invalid coin type>");
}

class ProfileCoinsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    profile = std::make_unique<CPlayerProfile>("Vella");
    profile->SetActive(true, mApplication.get());
    mApplication->RegisterCallback<TMsgCoinsAdded>(&mListener, &TListener::OnCoinsAdded);
  }
  void TearDown() override {
    profile.reset();
    ProfileTest::TearDown();
  }
  struct TListener : CWeakRefTarget {
    std::vector<TMsgCoinsAdded> added;
    void OnCoinsAdded(const TMsgCoinsAdded* m) { added.push_back(*m); }
  } mListener;
  std::unique_ptr<CPlayerProfile> profile;
};

TEST_F(ProfileCoinsTest, TheActiveProfileTakesGrindCoins) {
  TClock::sMs = 50000;
  mApplication->SendMessage(TMsgAddCoins{40, COIN_TYPE_GRIND, COIN_SOURCE_MISSIONS_REWARD, 0});
  EXPECT_EQ(profile->GetGrindWallets()->GetWalletAmount(COIN_SOURCE_MISSIONS_REWARD), 40u);
  ASSERT_EQ(mListener.added.size(), 1u);
  EXPECT_EQ(mListener.added[0].mAmount, 40);
  EXPECT_EQ(mListener.added[0].mSource, COIN_SOURCE_MISSIONS_REWARD);
  EXPECT_EQ(profile->GetUploadDue(), 0u);  // due at once already: a change never postpones it
  profile->ResetUploadTimer();
  mApplication->SendMessage(TMsgAddCoins{1, COIN_TYPE_GRIND, 99, 0});
  EXPECT_EQ(profile->GetUploadDue(), 51000u);  // class 4
  EXPECT_EQ(profile->GetGrindWallets()->GetWalletAmount(COIN_SOURCE_UNKNOWN), 1u);

  // Premium coins are the user profile's: nothing here, and no announcement.
  mApplication->SendMessage(TMsgAddCoins{500, COIN_TYPE_PREMIUM, COIN_SOURCE_GAME_PREMIUM, 0});
  EXPECT_EQ(profile->GetGrindWallets()->GetTotal(), 41u);
  EXPECT_EQ(mListener.added.size(), 2u);

  // Spending: only purchases (BuyItem) of Grind coins.
  TWithdraws paid;
  mApplication->SendMessage(TMsgRemoveCoins{10, COIN_TYPE_GRIND, COIN_SOURCE_DEALS, &paid});
  mApplication->SendMessage(TMsgRemoveCoins{10, COIN_TYPE_PREMIUM, COIN_SOURCE_BUY_ITEM, &paid});
  EXPECT_TRUE(paid.empty());
  mApplication->SendMessage(TMsgRemoveCoins{10, COIN_TYPE_GRIND, COIN_SOURCE_BUY_ITEM, &paid});
  EXPECT_EQ(Paid(paid), (std::vector<std::pair<s32, u32>>{{COIN_SOURCE_MISSIONS_REWARD, 10}}));

  // Detached, the profile hears nothing more.
  profile->SetActive(false, mApplication.get());
  mApplication->SendMessage(TMsgAddCoins{40, COIN_TYPE_GRIND, COIN_SOURCE_MISSIONS_REWARD, 0});
  EXPECT_EQ(profile->GetGrindWallets()->GetTotal(), 31u);
}

}  // namespace
}  // namespace qoz::test
