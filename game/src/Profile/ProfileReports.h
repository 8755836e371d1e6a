#pragma once
// Where the active player profile reports its purchases and the levels it gains. The analytics
// collector sits above the profile, so it fills these while it runs and empties them when it stops;
// empty, nothing is reported. The finished match is not among them: the collector hears its results.
#include "Profile/CCoinWallets.h"

namespace qoz::game {

class CShopDesc;

struct TProfileReports {
  // free: the free flag of the purchase; unlock: bought ahead of the level; paid: the wallets that
  // paid, null when none did.
  void (*mItemBought)(const CShopDesc* item, bool free, const CCoinWallets::TWithdrawList* paid, bool unlock) = nullptr;
  void (*mLevelGained)() = nullptr;
  // A gadget's name and its owned count after it was added to.
  void (*mGadgetCount)(const char* name, float count) = nullptr;
};

const TProfileReports& ProfileReports();
void SetProfileReports(const TProfileReports& reports);

}  // namespace qoz::game
