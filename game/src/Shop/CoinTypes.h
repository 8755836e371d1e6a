#pragma once
// The game's currencies and the ways coins enter a wallet, by the names that shop records, saved
// wallets and metrics carry. Name lookups compare whole texts without regard to case; an unknown name
// is -1. Beside the names: the coin pack that credits a source, the order in which a wallet spends its
// sources (highest priority first, the lower source first among equals) and the two classes of
// sources that matter when Premium coins come in (boosted ones are doubled while the player's
// "premium_booster" lasts; in-match ones show the match's premium notice).
#include "qot/types.h"

namespace qoz::game {

enum ECoinType : s32 {
  COIN_TYPE_NONE = -1,
  COIN_TYPE_GRIND = 0,
  COIN_TYPE_PREMIUM = 1,
  COIN_TYPE_REAL_MONEY = 2,
  COIN_TYPE_GIFT = 3,
};
constexpr u32 kCoinTypeCount = 4;

enum ECoinSource : s32 {
  COIN_SOURCE_NONE = -1,
  COIN_SOURCE_GAME_GRIND_SP = 0,
  COIN_SOURCE_GAME_GRIND_MP,
  COIN_SOURCE_GAME_PREMIUM,
  COIN_SOURCE_ECTOPLASM_BODY_CONVERTER,
  COIN_SOURCE_SUPPORT_CASH,
  COIN_SOURCE_IAP_CASH_SMALL_PACK,
  COIN_SOURCE_IAP_CASH_MEDIUM_PACK,
  COIN_SOURCE_IAP_CASH_LARGE_PACK,
  COIN_SOURCE_IAP_CASH_EXTRA_LARGE_PACK,
  COIN_SOURCE_IAP_CASH_EXTRA_LARGE_PACK2,
  COIN_SOURCE_IAP_CASH_EXTRA_LARGE_PACK3,
  COIN_SOURCE_IAP_CASH_EXTRA_LARGE_PACK4,
  COIN_SOURCE_SUPPORT_PREMIUM,
  COIN_SOURCE_IAP_PREMIUM_SMALL_PACK,
  COIN_SOURCE_IAP_PREMIUM_MEDIUM_PACK,
  COIN_SOURCE_IAP_PREMIUM_LARGE_PACK,
  COIN_SOURCE_IAP_PREMIUM_EXTRA_LARGE_PACK,
  COIN_SOURCE_IAP_PREMIUM_EXTRA_LARGE_PACK2,
  COIN_SOURCE_IAP_PREMIUM_EXTRA_LARGE_PACK3,
  COIN_SOURCE_DEALS,
  COIN_SOURCE_TAPJOY,
  COIN_SOURCE_GIVE_FEEDBACK,
  COIN_SOURCE_DEVELOP_OPTION,
  COIN_SOURCE_DAILY_REWARD,
  COIN_SOURCE_MISSIONS_REWARD,
  COIN_SOURCE_BUY_ITEM,
  COIN_SOURCE_FACEBOOK_LOGIN,
  COIN_SOURCE_SOCIAL_NETWORK_LOGIN_REWARD,
  COIN_SOURCE_UNKNOWN,
};
constexpr u32 kCoinSourceCount = 29;

ECoinType CoinTypeFromName(const char* name);
// "<Invalid coin type>" outside the table.
const char* CoinTypeName(s32 coinType);
// The icon's image path (empty for "RealMoney" and "Gift"); "<Invalid coin type>" outside the table.
const char* CoinTypeIcon(s32 coinType);

ECoinSource CoinSourceFromName(const char* name);
// "INVALID_COIN_SOURCE" outside the table.
const char* CoinSourceName(s32 source);
// The source a bought coin pack credits, by the pack item's name; -1 for any other name.
ECoinSource CoinSourceFromPackName(const char* itemName);
bool CoinSourceHasPack(s32 source);
// -1 outside the table.
s32 CoinSourceSpendPriority(s32 source);
bool IsBoostedCoinSource(s32 source);
bool IsInMatchPremiumSource(s32 source);

}  // namespace qoz::game
