#pragma once
// Questions the shop, its providers, the live events and the match configuration ask one another on
// "Application". A query is answered before its send returns; its out fields start at presets that
// read as no answer (no price text, not claimable, not recommended, no event), so a sender built
// before the module that answers it sees exactly that.
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class CEvent;

// The running event; stays null when there is none (or nobody answers).
struct TMsgQueryActiveEvent {
  CEvent* mEvent = nullptr;
};

// The store's localized price of a real-money item, asked by the shop's provider of the shop module.
// The price text is read only when the query was answered.
struct TMsgGetIAPPrice {
  const char* mProductName = nullptr;  // the catalogue name
  const char* mPriceText = nullptr;    // empty when the store knows no price
  s32 mAnswered = 0;
};

// Whether an item is a claimable prize of the live events.
struct TMsgQueryItemClaimable {
  qot::HashStringNS mEvent;  // empty: any event
  u32 mTier = 0;             // 0: any tier
  u32 mItem = 0;
  bool mCountWanted = false;
  s32 mAmount = -1;          // -1 once the claim has run out
  u32 mExpiration = 0;       // reference-clock seconds; 0xFFFFFFFF never
  bool mClaimable = false;
  u32 mCount = 0;            // with mCountWanted: claimable prizes of the item over every event and tier
  bool mExpired = false;     // in the current event's expired prizes
};

// Whether an item is one of the running event's recommended items.
struct TMsgQueryItemRecommended {
  u32 mItem = 0;
  bool mRecommended = false;
};

enum EClaimableItemResult : u32 {
  CLAIMABLE_ITEM_GRANTED = 0,          // a completed tier's prize became claimable
  CLAIMABLE_ITEM_STILL_CLAIMABLE = 1,  // a synchronised reference time found it still claimable
  CLAIMABLE_ITEM_EXPIRED = 2,
  CLAIMABLE_ITEM_CLAIMED = 3,          // claimed through the shop
};

// A claimable prize changed; a notice, nothing is answered.
struct TMsgClaimableItemResult {
  qot::HashStringNS mEvent;
  u32 mItem = 0;
  s32 mAmount = 0;
  u32 mTier = 0;
  u32 mResult = CLAIMABLE_ITEM_GRANTED;  // EClaimableItemResult
  u32 mTime = 0;                         // reference-clock seconds of the change
  u32 mExpiration = 0xFFFFFFFFu;
};

}  // namespace qoz::game
