#pragma once
// The purchase request the shop game module handles on "Application", its answer, and the query for
// the item a screen has selected.
#include "Profile/CCoinWallets.h"
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CShopDesc;

// Flags: bit 0 equip after buying, bit 2 free, bit 5 unlock ahead of the level (the player profile
// asks for its free items with 12); the answer goes to the reply channel, or to the channel of the
// request when there is none.
struct TMsgBuyRequest {
  s32 mItem = -1;
  u32 mFlags = 0;
  s32 mQuantity = -1;
  CChannel* mReplyChannel = nullptr;
};

// The request flags the answer carries back.
constexpr u32 kBuyFlagEquip = 0x01;
constexpr u32 kBuyFlagCheckOnly = 0x02;
constexpr u32 kBuyFlagFree = 0x04;
constexpr u32 kBuyFlagShopFunction = 0x08;
constexpr u32 kBuyFlagMarkShop = 0x10;
constexpr u32 kBuyFlagUnlock = 0x20;

// The answer's first word, which no receiver reads. A type of its own: an initialiser written for
// the older two-field record ({item, result}) does not compile instead of filling the wrong fields.
struct TBuyResponseHeader {
  TBuyResponseHeader() = default;
  u32 mWord = 0;
};

// A purchase ended; result 0 is a success. Quantity -1 or 0 stands for the item's own "amount". The
// withdrawals are the wallets that paid (null when none did), living while the answer is delivered.
// Restricted: only the unique parts of a bundle that are not consumed are granted. Restored: the
// item comes from restoring an earlier real-money purchase.
struct TMsgBuyResponse {
  TBuyResponseHeader mHeader;
  s32 mItemId = -1;
  s32 mResult = -1;
  s32 mQuantity = -1;
  const CCoinWallets::TWithdrawList* mWithdraws = nullptr;
  u8 mRestricted = 0;
  u32 mFlags = 0;
  u8 mRestored = 0;
};

// The best item to suggest buying at a buy-suggestion slot (0 to 6); -1 stays when there is none.
struct TMsgQueryBestBuySuggestion {
  s32 mSlot = 0;
  s32 mItemId = -1;
};

// The coin packs' lists are filled again from the catalogue.
struct TMsgUpdateBankItems {};

// Shows an item in the shop: the menu turns to its slot's page and the shop list selects it. The
// description, when given, names the item; otherwise the id does.
struct TMsgSelectShopItem {
  s32 mItem = -1;
  u8 mShowRentalOptions = 0;
  const CShopDesc* mDescription = nullptr;
};

// Asks the screen on show for its selected item: a handler writes mItemId when mKind is 0.
struct TMsgGetSelectedItem {
  s32 mKind = 0;
  s32 mItemId = -1;
};

}  // namespace qoz::game
