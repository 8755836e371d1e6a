#pragma once
// The records the player profile sends and handles: its activation notice, the missions data the
// mission game module stores in it, and the spending of coins. Crediting coins is TMsgAddCoins
// (App/AppMessages.h), announced back with TMsgCoinsAdded (Modules/Match/ScoreBoardMessages.h).
#include "Profile/CCoinWallets.h"
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CPlayerProfile;

// Sent on "Application" when the profiles module has read the profile stats of the file; the
// segments are a copy the receiver may keep.
struct TMsgProfileStatsChanged {
  u64 mRegisterDate = 0;
  dtl::svector<dtl::basic_string<char>> mSegments;
};

// Sent on the channel the profile is attached to when it becomes active (1) and when it stops (0).
struct TMsgPlayerProfileSet {
  u8 mActive = 0;
  CPlayerProfile* mProfile = nullptr;
};

// The missions state to keep in the active profile (copied; the tree stays the sender's).
struct TMsgSetMissionsData {
  res::CEditResRef* mData = nullptr;
};

// Answered with a lock on the stored missions state; left as it was when there is none.
struct TMsgQueryMissionsData {
  resLock mTree;
};

// The profile of a match player, answered by the profiles module on "Application": the active
// player profile for the local player, a registered one for another player; null when none.
struct TMsgQueryPlayerProfile {
  qotNetInt64 mPlayerId;
  const CPlayerProfile* mProfile = nullptr;  // out
};

// Registers the profile of a match player with the profiles module, or removes it, sent on
// "Application" by whoever owns it (the match for network players, the bot manager for its bots),
// which keeps it alive until it removes it. A removal takes away only the profile it names (any
// profile of the player when it names none), so an owner never removes another's registration.
struct TMsgSetPlayerProfile {
  qotNetInt64 mPlayerId;
  const CPlayerProfile* mProfile = nullptr;
  u8 mRemove = 0;
};

// The player made a new player profile (sent on "Application" by the player creation screen), now
// the active one.
struct TMsgPlayerProfileCreated {
  CPlayerProfile* mProfile = nullptr;
};

// Spends coins of the active profile's Grind wallets for a purchase (source BuyItem); the paying
// sources are appended to the caller's list.
struct TMsgRemoveCoins {
  u32 mAmount = 0;
  s32 mCoinType = COIN_TYPE_GRIND;
  s32 mSource = COIN_SOURCE_BUY_ITEM;
  CCoinWallets::TWithdrawList* mWithdraws = nullptr;
};

// A rental of the active profile started, was extended, still runs or ran out (expiry 0), judged
// at the reference time now (Unix seconds).
struct TMsgRentalItemEvent {
  enum EEvent : s32 { kStarted = 0, kExtended = 1, kRunning = 2, kExpired = 3 };
  s32 mEvent = kStarted;
  s32 mItemId = -1;
  u32 mNow = 0;
  u32 mExpiry = 0;
};

}  // namespace qoz::game

namespace qoz::game {

// Asks the active profile to wear, try on or stop trying on an item; answered with one
// TMsgEquipResponse per change on the channel it came on.
struct TMsgEquipRequest {
  enum EKind : s32 { kEquip = 0, kPreview = 1, kClearPreview = 2, kEquipAlone = 3 };
  s32 mItemId = -1;
  s32 mKind = kEquip;
  // A position of the slot type; for a skin slot type the id of the item the skin dresses.
  s32 mPosition = 0;
};

struct TMsgEquipResponse {
  enum EResult : s32 {
    kEquipped = 0,
    kAlreadyEquipped = 2,
    kNotOwned = 3,
    kTakenOff = 4,
    kPreviewShown = 5,
    kPreviewCleared = 6,
  };
  s32 mItemId = -1;
  s32 mPreviousItemId = -1;
  s32 mResult = kEquipped;
  s32 mSlot = -1;
  s32 mPosition = 0;
};

}  // namespace qoz::game
