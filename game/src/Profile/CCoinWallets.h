#pragma once
// The coins of one coin type, split by where they came from: one wallet per coin source that ever
// received coins, and their total. Spending takes from the wallets in the sources' spending priority
// and reports which sources paid how much, so the shop and the metrics know whether bought or earned
// coins were spent. A player profile holds the Grind wallets, the user profile the Premium ones.
//
// Amounts are unsigned 32-bit: a credit that would take the total past its range is cut there, so
// the total always equals the sum of the wallets.
#include "Shop/CoinTypes.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CCoinWallets {
 public:
  // One source's share of a spending.
  struct TWalletWithdraw {
    ECoinSource mSource = COIN_SOURCE_NONE;
    u32 mAmount = 0;
  };
  using TWithdrawList = dtl::vector<TWalletWithdraw>;

  struct TData {
    struct TWallet {
      u32 mAmount = 0;
    };
    // Sorted by source.
    dtl::svector<dtl::pair<ECoinSource, TWallet>> mWallets;
    u32 mTotal = 0;
  };

  explicit CCoinWallets(ECoinType coinType);
  ~CCoinWallets();
  CCoinWallets(const CCoinWallets&) = delete;
  CCoinWallets& operator=(const CCoinWallets&) = delete;

  // Reads "coin_wallets" of the dictionary: the coin type and the total, and in the full form (full
  // = 1) the wallets, reconciled with the total (coins the wallets do not account for go to the
  // Unknown wallet; wallets holding more raise the total). False, with the wallets empty, without
  // "coin_wallets".
  bool Load(const resLock& parent, s32 full);
  // Adds "coin_wallets" to the dictionary: "coin_type", "total_money" and in the full form
  // "wallets". False only for an empty reference.
  bool Save(res::CEditResRef& parent, s32 full) const;

  // BuyItem credits nothing: it is where spent coins go, never where they come from.
  void AddCoins(u32 amount, ECoinSource source);
  // Spends by priority, appending each paying source's share to out; nothing at all when the total
  // does not cover the amount.
  void RemoveCoins(u32 amount, TWithdrawList* out);

  u32 GetTotal() const { return mData ? mData->mTotal : 0; }
  u32 GetWalletCount() const { return mData ? mData->mWallets.size() : 0; }
  // 0 for a source without a wallet.
  u32 GetWalletAmount(s32 source) const;
  // In source order; COIN_SOURCE_NONE past the end.
  ECoinSource GetWalletSource(u32 index) const;
  ECoinType GetCoinType() const { return mCoinType; }

 private:
  // The source's wallet, created empty in its place; null when it cannot be made.
  TData::TWallet* Wallet(ECoinSource source);
  void Empty();

  TData* mData;
  ECoinType mCoinType;
};

}  // namespace qoz::game
