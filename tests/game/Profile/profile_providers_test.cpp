// The summary provider of a user profile: level, coins, stats, names and the last counted save's
// date, with and without an active player profile.
#include <memory>
#include <string>

#include "Profile/CUserProfile.h"
#include "Profile/CUserProfileProvider.h"
#include "ProfileFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TKey = gui::IInformationProvider::TKey;

class ProfileProvidersTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    UseProgression("{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 } ] .match_bonus { } }");
  }
};

TEST_F(ProfileProvidersTest, SummaryOfAUserProfile) {
  CUserProfileProvider provider(TKey("DeviceProfileProvider"));
  EXPECT_EQ(gui::IInformationProvider::Find(TKey("DeviceProfileProvider")), &provider);
  // Nothing shown: zeros and the keys' own texts.
  EXPECT_EQ(provider.GetValue(TKey("lvl")), 0.0f);
  EXPECT_EQ(provider.GetMaxValue(TKey("lvl")), 0.0f);
  EXPECT_STREQ(provider.GetText(TKey("player_name")), "player_name");

  CUserProfile user;
  user.SetUserStat(STAT_PREMIUM_COINS, 30.0f);
  user.SetUserStat(GetStatId("kills_total"), 12.0f);
  user.SetUserStat(GetStatId("kills_total_max"), 50.0f);
  const u32 stamp = provider.GetChangeStamp();
  provider.SetUserProfile(&user);
  EXPECT_NE(provider.GetChangeStamp(), stamp);
  // No active player: level 1, no name; "cash" is then read as a user stat.
  EXPECT_EQ(provider.GetValue(TKey("lvl")), 1.0f);
  EXPECT_STREQ(provider.GetText(TKey("player_name")), "");
  EXPECT_EQ(provider.GetValue(TKey("gold")), 30.0f);
  EXPECT_EQ(provider.GetValue(TKey("kills_total")), 12.0f);
  EXPECT_EQ(provider.GetMaxValue(TKey("kills_total")), 50.0f);
  EXPECT_STREQ(provider.GetText(TKey("other")), "other");
  // Never uploaded: no date.
  EXPECT_STREQ(provider.GetText(TKey("date")), "");

  user.AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada Q\" .body_type female"
                            "  .stats { .experience_points [ add 150 ] .grind_coins [ add 70 ] } }"));
  user.SetActivePlayerProfile(0);
  EXPECT_EQ(provider.GetValue(TKey("lvl")), 2.0f);
  EXPECT_EQ(provider.GetMaxValue(TKey("lvl")), 3.0f);
  EXPECT_STREQ(provider.GetText(TKey("player_name")), "Ada Q");
  // Wallets empty: the stats answer; with coins in the wallets, the wallets.
  EXPECT_EQ(provider.GetValue(TKey("cash")), 70.0f);
  user.GetActivePlayerProfile()->GetGrindWallets()->AddCoins(40, COIN_SOURCE_UNKNOWN);
  EXPECT_EQ(provider.GetValue(TKey("cash")), 40.0f);
  user.GetCoinWallets()->AddCoins(9, COIN_SOURCE_UNKNOWN);
  EXPECT_EQ(provider.GetValue(TKey("gold")), 9.0f);
  // At the last level the bar's end is that level.
  user.GetActivePlayerProfile()->SetStat(STAT_EXPERIENCE_POINTS, 5000.0f);
  EXPECT_EQ(provider.GetValue(TKey("lvl")), 3.0f);
  EXPECT_EQ(provider.GetMaxValue(TKey("lvl")), 3.0f);

  // Day and month in two digits, the year whole (no translation here: the default pattern).
  TClock::sDate = qot::TDateTime();
  TClock::sDate.Set(2026, 3, 5, 8, 0, 0);
  user.CountUpload(qot::HashStringCS("device"));
  EXPECT_STREQ(provider.GetText(TKey("date")), "2026-03-05");
  provider.SetUserProfile(nullptr);
  EXPECT_STREQ(provider.GetText(TKey("date")), "date");
}

TEST_F(ProfileProvidersTest, ADestroyedProviderLeavesTheRegistry) {
  {
    CUserProfileProvider provider(TKey("OnlineProfileProvider"));
    EXPECT_NE(gui::IInformationProvider::Find(TKey("OnlineProfileProvider")), nullptr);
  }
  EXPECT_EQ(gui::IInformationProvider::Find(TKey("OnlineProfileProvider")), nullptr);
}

}  // namespace
}  // namespace qoz::test
