#include "Shop/CoinTypes.h"

#include "sal/crt.h"

namespace qoz::game {

namespace {

struct TCoinType {
  const char* mName;
  const char* mIcon;
};
constexpr TCoinType kCoinTypes[kCoinTypeCount] = {
    {"Grind", "GUIAtlas/TS_shop_money_ICON"},
    {"Premium", "GUIAtlas/TS_shop_gold_ICON"},
    {"RealMoney", ""},
    {"Gift", ""},
};
constexpr const char* kInvalidCoinType = "<Invalid coin type>";

struct TCoinSource {
  const char* mName;
  const char* mPack;
  s32 mSpendPriority;
  bool mBoosted;
  bool mInMatchPremium;
};
constexpr TCoinSource kCoinSources[kCoinSourceCount] = {
    {"GameGrindSP", "", 20, true, false},
    {"GameGrindMP", "", 21, false, false},
    {"GamePremium", "", 22, true, true},
    {"EctoplasmBodyConverter", "", 23, true, true},
    {"SupportCash", "", 99, false, false},
    {"IAPCashSmallPack", "cash_small_pack", 100, false, false},
    {"IAPCashMediumPack", "cash_medium_pack", 101, false, false},
    {"IAPCashLargePack", "cash_large_pack", 102, false, false},
    {"IAPCashExtraLargePack", "cash_extra_large_pack", 103, false, false},
    {"IAPCashExtraLargePack2", "cash_extra_large2_pack", 104, false, false},
    {"IAPCashExtraLargePack3", "cash_extra_large3_pack", 105, false, false},
    {"IAPCashExtraLargePack4", "cash_extra_large4_pack", 106, false, false},
    {"SupportPremium", "", 99, false, false},
    {"IAPPremiumSmallPack", "premium_small_pack", 100, false, false},
    {"IAPPremiumMediumPack", "premium_medium_pack", 101, false, false},
    {"IAPPremiumLargePack", "premium_large_pack", 102, false, false},
    {"IAPPremiumExtraLargePack", "premium_extra_large_pack", 103, false, false},
    {"IAPPremiumExtraLargePack2", "premium_extra_large2_pack", 104, false, false},
    {"IAPPremiumExtraLargePack3", "premium_extra_large3_pack", 105, false, false},
    {"Deals", "", 100, false, false},
    {"Tapjoy", "", 40, false, false},
    {"GiveFeedback", "", 50, false, false},
    {"DevelopOption", "", 10, false, false},
    {"DailyReward", "", 30, false, false},
    {"MissionsReward", "", 31, true, false},
    {"BuyItem", "", 0, false, false},
    {"Facebook_Login", "", 35, false, false},
    {"SocialNetworkLoginReward", "", 36, false, false},
    {"Unknown", "", 15, false, false},
};

bool SameName(const char* a, const char* b) { return a && b && sal::StrICmp(a, b) == 0; }

}  // namespace

ECoinType CoinTypeFromName(const char* name) {
  for (u32 i = 0; i < kCoinTypeCount; ++i)
    if (SameName(kCoinTypes[i].mName, name)) return ECoinType(i);
  return COIN_TYPE_NONE;
}

const char* CoinTypeName(s32 coinType) {
  return u32(coinType) < kCoinTypeCount ? kCoinTypes[coinType].mName : kInvalidCoinType;
}

const char* CoinTypeIcon(s32 coinType) {
  return u32(coinType) < kCoinTypeCount ? kCoinTypes[coinType].mIcon : kInvalidCoinType;
}

ECoinSource CoinSourceFromName(const char* name) {
  for (u32 i = 0; i < kCoinSourceCount; ++i)
    if (SameName(kCoinSources[i].mName, name)) return ECoinSource(i);
  return COIN_SOURCE_NONE;
}

const char* CoinSourceName(s32 source) {
  return u32(source) < kCoinSourceCount ? kCoinSources[source].mName : "INVALID_COIN_SOURCE";
}

ECoinSource CoinSourceFromPackName(const char* itemName) {
  for (u32 i = 0; i < kCoinSourceCount; ++i)
    if (kCoinSources[i].mPack[0] && SameName(kCoinSources[i].mPack, itemName)) return ECoinSource(i);
  return COIN_SOURCE_NONE;
}

bool CoinSourceHasPack(s32 source) { return u32(source) < kCoinSourceCount && kCoinSources[source].mPack[0] != 0; }

s32 CoinSourceSpendPriority(s32 source) {
  return u32(source) < kCoinSourceCount ? kCoinSources[source].mSpendPriority : -1;
}

bool IsBoostedCoinSource(s32 source) { return u32(source) < kCoinSourceCount && kCoinSources[source].mBoosted; }

bool IsInMatchPremiumSource(s32 source) {
  return u32(source) < kCoinSourceCount && kCoinSources[source].mInMatchPremium;
}

}  // namespace qoz::game
