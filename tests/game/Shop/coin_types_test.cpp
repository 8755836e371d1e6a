// The currencies and coin sources by name, and the facts each source carries.
#include <gtest/gtest.h>

#include "Shop/CoinTypes.h"

namespace {
using namespace qoz;
using namespace qoz::game;

TEST(CoinTypes, NamesReadWholeAndWithoutRegardToCase) {
  const std::pair<const char*, s32> types[] = {{"Premium", 1}, {"pReMiUm", 1}, {"PREMIUM", 1}, {"Premium ", -1},
                                               {"grind", 0},   {"RealMoney", 2}, {"gift", 3}, {"", -1}, {nullptr, -1}};
  for (const auto& [name, want] : types) EXPECT_EQ(CoinTypeFromName(name), want) << (name ? name : "(null)");
  const std::pair<s32, const char*> names[] = {{0, "Grind"}, {3, "Gift"}, {4, "<Invalid coin type>"},
                                               {-1, "<Invalid coin type>"}};
  for (const auto& [type, want] : names) EXPECT_STREQ(CoinTypeName(type), want) << type;
  const std::pair<s32, const char*> icons[] = {{0, "GUIAtlas/TS_shop_money_ICON"}, {1, "GUIAtlas/TS_shop_gold_ICON"},
                                               {2, ""}, {3, ""}, {4, "<Invalid coin type>"}, {-1, "<Invalid coin type>"}};
  for (const auto& [type, want] : icons) EXPECT_STREQ(CoinTypeIcon(type), want) << type;
}

TEST(CoinTypes, SourcesTheirPacksPrioritiesAndClasses) {
  struct Row {
    s32 source;
    const char* name;
    bool pack;
    s32 priority;
    bool boosted, inMatch;
  };
  const Row rows[] = {
      {0, "GameGrindSP", false, 20, true, false},      {1, "GameGrindMP", false, 21, false, false},
      {2, "GamePremium", false, 22, true, true},       {3, "EctoplasmBodyConverter", false, 23, true, true},
      {11, "IAPCashExtraLargePack4", true, 106, false, false}, {13, "IAPPremiumSmallPack", true, 100, false, false},
      {19, "Deals", false, 100, false, false},         {24, "MissionsReward", false, 31, true, false},
      {25, "BuyItem", false, 0, false, false},         {28, "Unknown", false, 15, false, false},
      {29, "INVALID_COIN_SOURCE", false, -1, false, false}, {-1, "INVALID_COIN_SOURCE", false, -1, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    EXPECT_STREQ(CoinSourceName(r.source), r.name);
    EXPECT_EQ(CoinSourceHasPack(r.source), r.pack);
    EXPECT_EQ(CoinSourceSpendPriority(r.source), r.priority);
    EXPECT_EQ(IsBoostedCoinSource(r.source), r.boosted);
    EXPECT_EQ(IsInMatchPremiumSource(r.source), r.inMatch);
    if (r.source >= 0 && r.source < 29) EXPECT_EQ(CoinSourceFromName(r.name), r.source);
  }
  for (s32 source = 25; source < 40; ++source) EXPECT_FALSE(IsBoostedCoinSource(source)) << source;
  EXPECT_EQ(CoinSourceFromName("facebook_login"), 26);
  EXPECT_EQ(CoinSourceFromName("Unknown "), -1);
  // Pack names are not source names.
  EXPECT_EQ(CoinSourceFromPackName("premium_small_pack"), 13);
  EXPECT_EQ(CoinSourceFromPackName("PREMIUM_Small_Pack"), 13);
  EXPECT_EQ(CoinSourceFromPackName("cash_extra_large2_pack"), 9);
  EXPECT_EQ(CoinSourceFromPackName("IAPPremiumSmallPack"), -1);
  EXPECT_EQ(CoinSourceFromPackName(""), -1);
  EXPECT_EQ(CoinSourceFromPackName(nullptr), -1);
}

}  // namespace
